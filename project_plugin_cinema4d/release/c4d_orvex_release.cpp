// Compiled once per deliverable with ORVEX_C4D_RELEASE set to 17, 18 or 19.
#include "project_plugin_cinema4d/source/c4d_orvex_release.h"

#ifndef ORVEX_C4D_RELEASE
#error "ORVEX_C4D_RELEASE must be 17, 18 or 19"
#endif

#if ORVEX_C4D_RELEASE == 19
// Only one of these branches compiles, chosen by ORVEX_C4D_RELEASE, so each deliverable answers
// for exactly one release with fixed values.
int32_t c4d_orvex_release::ApiNumber() { return 19024; }
const char* c4d_orvex_release::OptionsFileName() { return "/orvex-c4d-r19-to-qgd.cfg"; }
bool c4d_orvex_release::HasVertexColors() { return true; }
#elif ORVEX_C4D_RELEASE == 18
int32_t c4d_orvex_release::ApiNumber() { return 18000; }
const char* c4d_orvex_release::OptionsFileName() { return "/orvex-c4d-r18-to-qgd.cfg"; }
bool c4d_orvex_release::HasVertexColors() { return true; }
#elif ORVEX_C4D_RELEASE == 17
int32_t c4d_orvex_release::ApiNumber() { return 17039; }
const char* c4d_orvex_release::OptionsFileName() { return "/orvex-c4d-r17-to-qgd.cfg"; }
// Release 17 is the one branch that reports no vertex colors.
bool c4d_orvex_release::HasVertexColors() { return false; }
#else
#error "ORVEX_C4D_RELEASE must be 17, 18 or 19"
#endif

// Every branch shares this function; it returns the macro itself, which the #error checks keep to
// 17, 18 or 19.
int32_t c4d_orvex_release::Release() { return ORVEX_C4D_RELEASE; }
