#pragma once
// Host materials as exchange materials: one record per converted material,
// merged when equal, marked when a patch uses it, listed into the scene.

#include <cstdint>

#include "core/tmslist.h"
#include "models/tmexport_rules.h"
#include "models/tmxglscene_impexp.h"
#include "sdk/max/igame.h"

struct orvexexp_material_record {
  igame_material* host_material = nullptr;       // borrowed
  tmxglmaterial_impexp* material = nullptr;      // owned by the record list's owner
  bool in_use = false;
  uint64_t index = 0;        // record count when the enclosing class dispatch began
  int64_t replaced_by = -1;  // index of the earlier equal record standing in; -1 none
};

// The records of one geometry export and the exchange materials they own.
struct orvexexp_material_records {
  tmslist<orvexexp_material_record> list;
  tmxglmaterial_owner owner;

  // Merges every record into the first earlier record with an equal material
  // (logged), then logs the counts. Returns the number replaced.
  uint64_t Merge();

  // The record whose material a patch of host_material uses (its stand-in
  // when it was merged), marked in use; null when there is none.
  orvexexp_material_record* Mark(const igame_material* host_material);

  // Appends the materials in use to list in record order (logged); returns
  // how many.
  uint64_t ListInUse(tmslist<tmxglmaterial_impexp*>& materials) const;
};
