#pragma once
// The texture slot table and the runtime texture entry.
//
// The slot table is the fixed list of the 32 texture channels that a runtime
// material can bind: each row has its slot name ("TM_TEXTURE_DIFFUSE") and a
// short lower-case name ("diffuse") by which property files name the channel.
//
// A tm_tmtexture_index_pair binds one shared texture to one slot. Every
// registered member goes through a getter and a setter: while an entry is
// written its getters first copy the bound texture's name, repeat flags and uv
// scaling into the entry (and the entry keeps them), and a channel read from a
// file is looked up in the slot table.

#include <cstdint>

#include "core/tm2typeinfo.h"
#include "core/tmslist.h"
#include "core/tmstring.h"
#include "models/tmtexturevalue.h"

// One row of the slot table.
class tmtexture_slot {
 public:
  // The short name is taken by value; its hash is computed from it before it
  // is kept.
  tmtexture_slot(int32_t row_index, const tmstring& row_slot_name, int32_t row_code_a, int32_t row_code_b,
                 tmstring row_short_name);

  int32_t index = 0;             // the row's position in the table
  tmstring slot_name;            // "TM_TEXTURE_" + the short name in upper case
  int32_t code_a = 0;            // carried with the row, read by nothing
  int32_t code_b = 0;            // carried with the row, read by nothing
  uint64_t short_name_hash = 0;  // hashed-literal hash of short_name
  tmstring short_name;           // the channel name files use
};

// The 32 rows, built once on first use (guarded static initialisation, so
// concurrent first readers wait for it) and never changed afterwards.
class tmtexture_slot_table {
 public:
  static constexpr uint32_t kRowCount = 32;

  static const tmslist<tmtexture_slot>& Get();
  // The first row whose short name has exactly the units of `short_name`
  // (case-sensitive); null when none has.
  static const tmtexture_slot* Find(const tmstring& short_name);
};

// A texture entry of a runtime material. It has no copy: it owns one strong
// reference to its texture, given up when the entry is destroyed.
class tm_tmtexture_index_pair {
 public:
  static constexpr tmliteral kTypeName{"tm_tmtexture_index_pair"};
  static void RegisterMembers(tm2typeinfo<tm_tmtexture_index_pair>& type);

  // No texture; the slot {0, "TM_TEXTURE_0", 0, 2, "uninitialized"} (a channel
  // that no table row has); uv scaling 1.0.
  tm_tmtexture_index_pair();
  // Takes the texture over (the source's becomes empty), moves the texts and
  // copies the rest.
  tm_tmtexture_index_pair(tm_tmtexture_index_pair&& other) noexcept = default;
  tm_tmtexture_index_pair& operator=(tm_tmtexture_index_pair&& other) = default;
  tm_tmtexture_index_pair(const tm_tmtexture_index_pair&) = delete;
  tm_tmtexture_index_pair& operator=(const tm_tmtexture_index_pair&) = delete;
  // Destroys the texts first, then releases the texture (it is the first member).
  ~tm_tmtexture_index_pair() = default;

  // The registered members. The getters refresh the entry from a bound texture.
  tmstring GetChannel();
  // Selects the table row whose short name is `channel`; an unknown name keeps
  // the slot and logs an error.
  void SetChannel(tmstring channel);
  tmstring GetName();
  void SetName(tmstring value);
  bool GetRepeatS();
  void SetRepeatS(bool value);
  bool GetRepeatT();
  void SetRepeatT(bool value);
  float GetUvScaling();
  void SetUvScaling(float value);

  tmtexture_ref texture;   // the bound texture, or none
  tmtexture_slot slot;     // the channel
  tmstring name;           // the texture's name as last reported
  bool repeat_s = false;   // repeat along s as last reported
  bool repeat_t = false;   // repeat along t as last reported
  float uvscaling = 1.0f;  // uv scaling as last reported
};
