/*
 * Keeps a time base for the log and a process-wide random generator. tmsystimer reads a counter,
 * the monotonic clock in nanoseconds unless SetCounterSource has installed another; Start records
 * its frequency, the length of one tick and the counter's current value, and GetSeconds measures
 * from those, giving 0 until Start has run. module_tmsystimer::Init runs Start and logs the
 * frequency. tmrandom keeps one multiply-with-carry state in g_random: Seed fills it, Next steps
 * it, and module_tmrandom seeds at construction and logs the seed in Init.
 */
#include "core/tmtimer.h"

#include <atomic>
#include <chrono>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

#include "core/tmlog.h"

namespace {

// The performance counter here is the monotonic clock in nanoseconds.
int64_t PlatformCounter() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
// Counts per second of PlatformCounter, which counts nanoseconds.
constexpr int64_t kPlatformFrequency = 1000000000;

// Null means the platform counter; the pointer is loaded on each call, so a replacement takes
// effect at once.
std::atomic<int64_t (*)()> g_counter{nullptr};
std::atomic<int64_t> g_counter_frequency{0};

// The log reads these from any thread while the host's thread restarts the clock.
std::atomic<int64_t> g_frequency{0};
// Stored as 1/frequency so GetSeconds multiplies rather than divides; 0 marks that Start has not
// run or the frequency was not positive.
std::atomic<double> g_tick_length{0.0};
std::atomic<int64_t> g_start_count{0};

uint32_t TimeStampCounter() {
#if defined(__x86_64__) || defined(__i386__)
  // Only the low 32 bits are kept, the width that Seed takes.
  return static_cast<uint32_t>(__rdtsc());
#else
  return static_cast<uint32_t>(PlatformCounter());
#endif
}

struct random_state {
  uint32_t seed = 0;
  uint32_t x[4] = {};
  uint32_t carry = 0;
};
random_state g_random;

}  // namespace

// Lives in the same unit as the clock the log reads, so any library that logs
// carries this module even where the linker drops unreferenced objects.
static module_tmsystimer g_module_tmsystimer;

int64_t tmsystimer::GetFrequency() {
  // The function is loaded first: SetCounterSource stores the frequency before the function, so a
  // caller that sees the new function also sees its frequency.
  return g_counter.load() ? g_counter_frequency.load() : kPlatformFrequency;
}

int64_t tmsystimer::GetCounter() {
  int64_t (*counter)() = g_counter.load();
  return counter ? counter() : PlatformCounter();
}

void tmsystimer::Start() {
  const int64_t frequency = GetFrequency();
  g_frequency.store(frequency);
  // A frequency of 1000000000 gives a tick of 1e-9 seconds.
  g_tick_length.store(frequency > 0 ? 1.0 / static_cast<double>(frequency) : 0.0);
  g_start_count.store(GetCounter());
}

double tmsystimer::GetSeconds() {
  const double tick = g_tick_length.load();
  if (tick == 0.0) return 0.0;
  // The counter difference is taken in integers before conversion, so a large start value costs no
  // precision: 1500000000 ticks at 1e-9 give 1.5 seconds.
  return static_cast<double>(GetCounter() - g_start_count.load()) * tick;
}

void tmsystimer::SetCounterSource(int64_t (*counter)(), int64_t frequency) {
  // The frequency goes first so that GetFrequency never pairs the new function with the old
  // frequency.
  g_counter_frequency.store(frequency);
  g_counter.store(counter);
}

void tmsystimer::LogInt(const tmliteral& format, int64_t value) {
  static constexpr tmliteral tag("tmsystimer");
  tmlog_argument_list args;
  args.AddInt64(value);
  tmlog::Write(false, tag, format, args);
}

int32_t module_tmsystimer::Init() {
  // The opening goes out before the counter is read, on the still open module line.
  tmmodule::Log(tmliteral("(tmsystimer="));
  tmsystimer::Start();
  // Logs the frequency that Start has just stored.
  tmsystimer::LogInt(tmliteral("f=%u) "), g_frequency.load());
  return 1;
}

void tmrandom::Seed() { Seed(TimeStampCounter()); }

void tmrandom::Seed(uint32_t seed) {
  g_random.seed = seed;
  uint32_t s = seed;
  uint32_t words[5];
  for (uint32_t& w : words) {
    // Each step multiplies the running value and subtracts one, wrapping modulo 2^32; the five
    // results give x[0..3] and the carry.
    s = s * 29943829u - 1u;
    w = s;
  }
  for (int i = 0; i < 4; ++i) g_random.x[i] = words[i];
  g_random.carry = words[4];
  // 19 steps are run and discarded before the first value is handed out.
  for (int i = 0; i < 19; ++i) Next();
}

uint32_t tmrandom::GetSeed() { return g_random.seed; }

tmrandom::state tmrandom::GetState() {
  state out;
  for (int i = 0; i < 4; ++i) out.x[i] = g_random.x[i];
  out.carry = g_random.carry;
  return out;
}

uint32_t tmrandom::Next() {
  uint32_t* x = g_random.x;
  // The sum fits 64 bits: the largest term is about 2111111111 × 4294967295 ≈ 9.07e18, and the
  // others add under 4e13, below 1.8e19.
  const uint64_t sum =
      2111111111ull * x[3] + 1492ull * x[2] + 1776ull * x[1] + 5115ull * x[0] + g_random.carry;
  x[3] = x[2];
  x[2] = x[1];
  x[1] = x[0];
  // The high half becomes the next carry and the low half the new x0, after the older words have
  // shifted down one place.
  g_random.carry = static_cast<uint32_t>(sum >> 32);
  x[0] = static_cast<uint32_t>(sum);
  return x[0];
}

void tmrandom::LogUInt(const tmliteral& format, uint64_t value) {
  static constexpr tmliteral tag("tmrandom");
  tmlog_argument_list args;
  args.AddUInt64(value);
  tmlog::Write(false, tag, format, args);
}

// Seeding at construction gives the generator its seed before this module's Init logs it.
module_tmrandom::module_tmrandom() { tmrandom::Seed(); }

int32_t module_tmrandom::Init() {
  tmrandom::LogUInt(tmliteral("(tmrandom=%u) "), tmrandom::GetSeed());
  return 1;
}
