#pragma once
// The working record of one polygon group of the object being converted.

#include <cstdint>

#include "core/tmslist.h"
#include "core/tmstring.h"
#include "project_plugin_cinema4d/source/c4d_orvex_host.h"

class tmxglmaterial_impexp;

// One texture tag given to a selection; layer k feeds texture coordinate set k.
struct c4d_orvex_layer {
  c4d_tag texture_tag;
  c4d_tag uvw_tag;
  bool both_present = false;
};

struct c4d_orvex_selection {
  tmslist<uint64_t> polygons;  // in the order the selection lists them
  tmslist<c4d_orvex_layer> layers;
  tmxglmaterial_impexp* material = nullptr;  // the selection's own copy, held by the scene's list
  tmstring name;                             // letters A to Z lowered when made
};
