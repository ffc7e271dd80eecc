#pragma once
// Texture descriptions and the process-wide registry of shared textures.
//
// A tmtexturevalue describes one texture image. Materials share texture values:
// every texture entry holds a strong reference (tmtexture_ref) to one shared
// texture, and the registry holds a weak reference to every shared texture that
// is alive, so that a texture can be found again by its file while the entries
// alone decide how long it lives. A value leaves the registry when its last
// strong reference is released.
//
// A shared texture is one block: a use count, a weak count (every weak
// reference, plus one for all strong references together) and the value.

#include <cstdint>

#include "core/tm2typeinfo.h"
#include "core/tmslist.h"
#include "core/tmstring.h"

class tmtexturevalue;
struct tmtexture_shared;

// Something a texture value owns and deletes with itself; nothing in the
// models sets or reads it.
class tmtexturevalue_owned {
 public:
  virtual ~tmtexturevalue_owned() = default;
};

// A strong reference {value, shared block}; empty when both are null. Copying
// adds one use; destroying releases the reference through
// tmtexturevalue::ReleaseShared, so a holder that forgets to release cannot
// leak the texture or leave a stale registry entry.
class tmtexture_ref {
 public:
  tmtexture_ref() noexcept = default;
  tmtexture_ref(const tmtexture_ref& other) noexcept;
  tmtexture_ref(tmtexture_ref&& other) noexcept;
  tmtexture_ref& operator=(const tmtexture_ref& other);
  tmtexture_ref& operator=(tmtexture_ref&& other);
  ~tmtexture_ref();

  bool IsEmpty() const { return value_ == nullptr; }
  explicit operator bool() const { return value_ != nullptr; }
  tmtexturevalue* Get() const { return value_; }
  tmtexturevalue* operator->() const { return value_; }
  tmtexturevalue& operator*() const { return *value_; }
  // Both references refer to the same shared texture (or are both empty).
  bool SameAs(const tmtexture_ref& other) const { return shared_ == other.shared_; }
  void Swap(tmtexture_ref& other) noexcept;

  // Counts of the shared texture; 0 for an empty reference.
  int32_t UseCount() const;
  int32_t WeakCount() const;

 private:
  friend class tmtexturevalue;
  friend struct tmtexture_weakref;
  friend class tmtexture_registry;
  tmtexture_ref(tmtexturevalue* value, tmtexture_shared* shared) noexcept : value_(value), shared_(shared) {}

  tmtexturevalue* value_ = nullptr;
  tmtexture_shared* shared_ = nullptr;
};

// A weak reference: the same pair, counted in the weak count. Only the
// registry holds these.
struct tmtexture_weakref {
  tmtexturevalue* value = nullptr;
  tmtexture_shared* shared = nullptr;

  // A strong reference when the texture is still alive (use count raised from
  // n to n + 1 while n is not 0), else an empty one.
  tmtexture_ref Lock() const;
};

class tmtexturevalue {
 public:
  static constexpr tmliteral kTypeName{"tmtexturevalue"};
  static void RegisterMembers(tm2typeinfo<tmtexturevalue>& type);

  // Target and pixel type codes: 0..kTargetCount-1 and 0..kTypeCount-1.
  static constexpr int32_t kTargetCount = 6;
  static constexpr int32_t kTypeCount = 27;
  static constexpr int32_t kTypeRgba = 2;

  // The default object: pixel type "type_rgba", target "target_2d", clamped
  // along s and t, uv scaling 1.0, no names.
  tmtexturevalue();
  // The first and fifth arguments are ignored, except that the Cinema 4D build
  // keeps the first in spare_int2. The names are copied.
  tmtexturevalue(int32_t first, int32_t clamp_s_value, int32_t clamp_t_value, float uvscaling_value,
                 int32_t ignored, float spare_float_value, const tmstring& source_name_value,
                 const tmstring& texture_name_value);
  // Takes the texts, the pixel data and the owned object over (the source's
  // become empty and null) and copies everything else.
  tmtexturevalue(tmtexturevalue&& other) noexcept;
  tmtexturevalue(const tmtexturevalue&) = delete;
  tmtexturevalue& operator=(const tmtexturevalue&) = delete;
  tmtexturevalue& operator=(tmtexturevalue&&) = delete;
  ~tmtexturevalue();

  // Sets `target` from target_code, then `type` from type_code; a code outside
  // its table leaves that text as it was.
  void UpdateTypeNames();

  // The table texts; null for a code outside the table.
  static const char* TargetText(int32_t code);
  static const char* TypeText(int32_t code);

  // Moves value into a new shared texture, enters it in the registry and
  // returns the first strong reference. The caller still destroys its
  // moved-from value.
  static tmtexture_ref CreateShared(tmtexturevalue& value);
  // Gives one strong reference up; the last one takes the texture out of the
  // registry and destroys the value. The reference is empty afterwards. An
  // empty reference takes no lock.
  static void ReleaseShared(tmtexture_ref& ref);

  // Texture descriptor files (".ttx"): only the AC3D plug-in reads them back,
  // so these are defined in its sources (ac3d/), not in the models.
  //
  // Sets target_code and type_code from the `target` and `type` texts: the
  // current names, then the names of earlier tools ("type_rgb" also widens the
  // pixel data to four bytes a pixel). An unknown type is logged and stays 2.
  static void ParseTypeNames(tmtexturevalue& value);
  // The descriptor path of a texture name: its last three units become "ttx"
  // (".ttx" is appended first when the fourth unit from the end is no '.').
  // True when that file exists with a size above 0; otherwise descriptor_path
  // is the name again (or untouched for a name of 4 units or fewer).
  static bool FindDescriptorFile(const tmstring& name, tmstring& descriptor_path);
  // The shared texture of a texture path: found in the registry by its
  // descriptor path (letter case ignored), or loaded from the descriptor and
  // entered. Empty, with an error line, when there is none.
  static tmtexture_ref GetShared(const tmstring& path, int32_t clamp_s, int32_t clamp_t, float uvscaling);
  // Fills value's registered members from the descriptor file; true when it
  // loaded with a width and height above 0 (then the names and codes are set).
  static bool LoadDescriptor(const tmstring& descriptor_path, tmtexturevalue& value);

  int32_t type_code = kTypeRgba;
  int32_t target_code = 0;
  tmstring type;
  tmstring target;
  int32_t width = 0;
  int32_t height = 0;
  int32_t depth = 0;
  int32_t spare_int0 = 0;
  int32_t spare_int1 = 0;
  int32_t spare_int2 = 0;
  // Non-zero: not repeated along s (t); an entry's repeat_s is the negation.
  int32_t clamp_s = 1;
  int32_t clamp_t = 1;
  int32_t spare_int3 = 0;
  float uvscaling = 1.0f;
  float spare_float = 0.0f;
  bool spare_flag = true;
  int32_t nummipmap = 0;
  tmstring source_name;
  tmstring texture_name;
  tmslist<uint8_t> data;
  int32_t spare_int4 = 0;
  tmtexturevalue_owned* owned_object = nullptr;
};

// The process-wide list of weak references to shared textures, in the order
// they were made, under one plain mutex. Its state is constant-initialised and
// never destroyed, so a holder released during unload, after Shutdown, still
// finds a working (empty) registry.
class tmtexture_registry {
 public:
  // Registers the shutdown action for library unload (once).
  static void Startup();
  // Releases every weak reference left and frees the list.
  static void Shutdown();

  // The first entry, in creation order, whose texture is alive and for which
  // match(value) is true, as a strong reference taken under the lock; empty
  // when none matches. match runs under the registry lock: it must not make or
  // release shared textures.
  template <class Match>
  static tmtexture_ref Find(const Match& match) {
    return FindWith([](const tmtexturevalue& value,
                       void* context) -> bool { return (*static_cast<const Match*>(context))(value); },
                    const_cast<Match*>(&match));
  }

  // Number of entries, dead ones included.
  static uint64_t GetCount();
  // The value address of every entry in order (for inspection only: an entry
  // whose texture is gone points at a destroyed value).
  static tmslist<const tmtexturevalue*> GetEntryValues();

 private:
  friend class tmtexturevalue;
  static tmtexture_ref FindWith(bool (*match)(const tmtexturevalue&, void*), void* context);
};
