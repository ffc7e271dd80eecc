#pragma once
// The plug-in's start and its five scene savers. The host creates saver objects
// through each class's allocation function (host memory, recorded with this
// header's name and the class's line) and calls SaveDocument for every save.

#include <cstdint>

#include "core/tmstring.h"
#include "sdk/c4d/c4d_framework.h"

struct c4d_orvex_plugin {
  // The source name given with every saver allocation.
  static constexpr const char* kClassHeader = "c4d_orvex_plugin.h";

  // c4d_main's work, behind its failure boundary.
  static int32_t Main(int32_t action, void* a1, void* a2, void* a3);
  // Once per process the log set-up, its header and the plug-in folder; at
  // every start the registration of the five savers. False when a
  // registration is refused or no plug-in folder is known.
  static bool Start();
  // The plug-in's folder followed by a backslash; empty before the first start.
  static const tmstring& Folder();
};

// The common shape of the savers: no data of their own.
class c4d_orvex_saver : public c4d_scene_saver {
 protected:
  static int32_t SaveGeometry(c4dhost_filename name, c4dhost_document document, int32_t flags, double scale);
  static int32_t SavePlace(c4dhost_filename name, c4dhost_document document, int32_t flags);
};

class c4d_orvex_saver_scenery_qsd : public c4d_orvex_saver {
 public:
  static void* Alloc() { return Allocate<c4d_orvex_saver_scenery_qsd>(137, c4d_orvex_plugin::kClassHeader); }
  int32_t SaveDocument(c4dhost_filename name, c4dhost_document document, int32_t flags) override {
    return SavePlace(name, document, flags);
  }
};

// Also the save operation of c4d_orvex_saver_qgd_1to1.
class c4d_orvex_saver_scenery_qgd : public c4d_orvex_saver {
 public:
  static void* Alloc() { return Allocate<c4d_orvex_saver_scenery_qgd>(102, c4d_orvex_plugin::kClassHeader); }
  int32_t SaveDocument(c4dhost_filename name, c4dhost_document document, int32_t flags) override {
    return SaveGeometry(name, document, flags, 1.0);
  }
};

class c4d_orvex_saver_qgd_1to1 : public c4d_orvex_saver_scenery_qgd {
 public:
  static void* Alloc() { return Allocate<c4d_orvex_saver_qgd_1to1>(109, c4d_orvex_plugin::kClassHeader); }
};

class c4d_orvex_saver_qgd_1cm : public c4d_orvex_saver {
 public:
  static void* Alloc() { return Allocate<c4d_orvex_saver_qgd_1cm>(116, c4d_orvex_plugin::kClassHeader); }
  int32_t SaveDocument(c4dhost_filename name, c4dhost_document document, int32_t flags) override {
    return SaveGeometry(name, document, flags, 0.01);
  }
};

class c4d_orvex_saver_qgd_1mm : public c4d_orvex_saver {
 public:
  static void* Alloc() { return Allocate<c4d_orvex_saver_qgd_1mm>(123, c4d_orvex_plugin::kClassHeader); }
  int32_t SaveDocument(c4dhost_filename name, c4dhost_document document, int32_t flags) override {
    return SaveGeometry(name, document, flags, 0.001);
  }
};
