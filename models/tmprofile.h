#pragma once
// The host build that the shared models serve. The exporters differ in a few
// small rules inside the models (the patch builder's vertex format, one texture
// constructor argument, the list of registered types); instead of compiling the
// models once per host, each plug-in sets its profile first thing at load
// (through its start-up function in models/tmmodels_startup.h), and one test
// binary can run all three.
//
// Until a profile is set it is unset: the first use then logs an error and the
// 3ds Max rules apply, so a deliverable that forgot its start-up shows it in
// its log instead of silently writing another host's files.

#include <cstdint>

enum class tmhost_profile : int32_t {
  unset = -1,  // no start-up function has run
  max = 0,     // 3ds Max exporter
  c4d = 1,     // Cinema 4D exporter
  ac3d = 2,    // AC3D exporter and importer
};

struct tmprofile {
  static void Set(tmhost_profile profile);
  // The profile in use; while unset, logs the error once and answers max.
  static tmhost_profile Get();
  // The profile as set, unset included; logs nothing.
  static tmhost_profile Peek();
  // Back to unset, so that the next Get logs again (tests).
  static void Reset();
};
