#pragma once
// What differs between the plug-in's builds for the host releases. One source
// serves R17, R18 and R19; each deliverable links its own definition
// (project_plugin_cinema4d/release/c4d_orvex_release.cpp).

#include <cstdint>

struct c4d_orvex_release {
  // The host API number: the lowest host version the build accepts and the
  // number passed with every registration (19024, 18000, 17039).
  static int32_t ApiNumber();
  // The release's number (17, 18, 19).
  static int32_t Release();
  // The options file's name after the plug-in folder, "/orvex-c4d-r19-to-qgd.cfg".
  static const char* OptionsFileName();
  // The host's vertex colour tags exist from R18 on.
  static bool HasVertexColors();
};
