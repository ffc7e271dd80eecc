#pragma once
// The system timer that gives the log its time base, and the random generator whose
// seed the 3ds Max exporter logs at start-up.

#include <cstdint>

#include "core/tmmodule.h"
#include "core/tmstring.h"

class tmsystimer {
 public:
  // Counts per second of the performance counter.
  static int64_t GetFrequency();
  // The performance counter now.
  static int64_t GetCounter();
  // Reads the frequency and restarts the time base at the counter's current value.
  static void Start();
  // Seconds since the last Start; 0 before the first one.
  static double GetSeconds();

  // Replaces the platform counter (a null function restores it). Lets tests put
  // exact times into log prefixes.
  static void SetCounterSource(int64_t (*counter)(), int64_t frequency);

  // Notice under the tag "tmsystimer" with one signed argument.
  static void LogInt(const tmliteral& format, int64_t value);
};

// Fixes the log's time base; priority 1. Every library registers it.
class module_tmsystimer : public tmmodule {
 public:
  int32_t Init() override;
  const char* GetName() const override { return "tmsystimer"; }
  int32_t GetPriority() const override { return 1; }
};

// Marsaglia's multiply-with-carry generator (multipliers 5115, 1776, 1492,
// 2111111111), seeded once at library load.
class tmrandom {
 public:
  struct state {
    uint32_t x[4];
    uint32_t carry;
  };

  // Seeds from the low 32 bits of the processor's time-stamp counter.
  static void Seed();
  static void Seed(uint32_t seed);
  static uint32_t GetSeed();
  static state GetState();
  // One generator step; returns the new x0.
  static uint32_t Next();

  // Notice under the tag "tmrandom" with one unsigned argument.
  static void LogUInt(const tmliteral& format, uint64_t value);
};

// Logs the seed at start-up; priority 5. Only the 3ds Max exporter library has one:
// it defines the instance in its own sources, whose construction seeds the generator
// and registers the module.
class module_tmrandom : public tmmodule {
 public:
  module_tmrandom();
  int32_t Init() override;
  const char* GetName() const override { return "tmrandom"; }
  int32_t GetPriority() const override { return 5; }
};
