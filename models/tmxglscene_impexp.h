#pragma once
// The exchange scene: the model that every exporter fills and that the
// geometry file holds. The registered names, their order and their types below
// are the geometry file format; unregistered fields never reach a file.
//
// Ownership: the scene owns its geometry, reference and virtual records (they
// live inside its lists); it only points at its materials, which belong to the
// code that made them. Geometries and patches hold large buffers and are moved,
// never copied: their copy operations are deleted so that a shallow copy that
// would share (and later free twice) a buffer cannot compile.

#include <cstddef>
#include <cstdint>

#include "core/tm2propertyinfo.h"
#include "core/tm2typeinfo.h"
#include "core/tmmath.h"
#include "core/tmslist.h"
#include "core/tmstring.h"
#include "models/tmtexturevalue.h"

class tmxglmaterial_impexp;

// One texture entry of a material. An entry that holds a texture keeps name,
// repeat flags and uv scaling equal to the texture's (they are copied when the
// texture is bound); a file holds only the five registered members.
class tm_tmtexture_index_pair_impexp {
 public:
  static constexpr tmliteral kTypeName{"tm_tmtexture_index_pair_impexp"};
  static void RegisterMembers(tm2typeinfo<tm_tmtexture_index_pair_impexp>& type);

  tm_tmtexture_index_pair_impexp() = default;
  // Copies the registered members and shares the texture (one more use).
  tm_tmtexture_index_pair_impexp(const tm_tmtexture_index_pair_impexp&) = default;
  tm_tmtexture_index_pair_impexp(tm_tmtexture_index_pair_impexp&&) noexcept = default;
  tm_tmtexture_index_pair_impexp& operator=(const tm_tmtexture_index_pair_impexp&) = default;
  tm_tmtexture_index_pair_impexp& operator=(tm_tmtexture_index_pair_impexp&&) = default;
  // Releases the texture first (the reference is the last member), then the texts.
  ~tm_tmtexture_index_pair_impexp() = default;

  tmstring channel;
  tmstring name;
  bool repeat_s = false;
  bool repeat_t = false;
  float uvscaling = 1.0f;
  tmtexture_ref texture;
};

// A named list of float values of a material.
class tm_shader_fixed_uniform_impexp {
 public:
  static constexpr tmliteral kTypeName{"tm_shader_fixed_uniform_impexp"};
  static void RegisterMembers(tm2typeinfo<tm_shader_fixed_uniform_impexp>& type);

  tmstring uniform_name;
  tmslist<float> value_list;
};

class tmxglmaterial_impexp {
 public:
  static constexpr tmliteral kTypeName{"tmxglmaterial_impexp"};
  static void RegisterMembers(tm2typeinfo<tmxglmaterial_impexp>& type);

  tmxglmaterial_impexp() = default;
  explicit tmxglmaterial_impexp(tmstring material_name) : name(static_cast<tmstring&&>(material_name)) {}

  // True when the two would look the same in the simulator: shader hint,
  // uniforms (exact float comparison) and, entry by entry in order, the
  // textures' clamping, file name and uv scaling with the entries' channels.
  // The material names are not compared.
  bool IsEqual(const tmxglmaterial_impexp& other) const;

  // Binds texture to channel: replaces the texture of the first entry with that
  // channel, or appends a new entry. When the entry's texture is replaced the
  // two references are exchanged, so `texture` then holds the entry's previous
  // texture (or none) and its holder releases it. An empty reference is
  // refused with an error line.
  void SetTexture(const tmstring& channel, tmtexture_ref& texture);

  // The first entry whose channel equals `channel` (same length, same units),
  // or null. Used by the AC3D importer, whose sources define it.
  const tm_tmtexture_index_pair_impexp* FindTexture(const tmstring& channel) const;

  // Appends an entry for channel that takes `texture` over (left empty);
  // returns the entry, or null for an empty reference (logged).
  static tm_tmtexture_index_pair_impexp* AppendTexture(tmslist<tm_tmtexture_index_pair_impexp>& texture_list,
                                                       const tmstring& channel, tmtexture_ref& texture);

  tmstring name;
  tmstring shader_hint;
  tmslist<tm_tmtexture_index_pair_impexp> texture_list;
  tmslist<tm_shader_fixed_uniform_impexp> uniform_list;
};

// One triangle corner as the mesh converters write it for the patch builder:
// a reserved word, then 8 attribute slots of 4 doubles each (0 position,
// 1 normal, 2 and 3 caller-defined, 4 to 7 texture coordinate sets 0 to 3).
// Words of a slot beyond the slot's width are ignored.
struct tmxglpatch_corner {
  static constexpr int kSlotCount = 8;
  static constexpr int kSlotWords = 4;

  double reserved = 0.0;
  double slot[kSlotCount][kSlotWords] = {};
};
static_assert(sizeof(tmxglpatch_corner) == 33 * sizeof(double), "a corner is 33 doubles");

// One patch of triangles with one material and one interleaved vertex format.
class tmxglpatch_impexp {
 public:
  static constexpr tmliteral kTypeName{"tmxglpatch_impexp"};
  static void RegisterMembers(tm2typeinfo<tmxglpatch_impexp>& type);
  static constexpr int kSlotCount = 8;

  // All zero (sizes and offsets 0, no material): what a file read starts from.
  tmxglpatch_impexp() = default;
  // Takes the three lists over (the source's are left empty) and copies the rest.
  tmxglpatch_impexp(tmxglpatch_impexp&& other) noexcept;
  tmxglpatch_impexp& operator=(tmxglpatch_impexp&& other) noexcept;
  tmxglpatch_impexp(const tmxglpatch_impexp&) = delete;
  tmxglpatch_impexp& operator=(const tmxglpatch_impexp&) = delete;
  ~tmxglpatch_impexp() = default;

  // Fills patch from the corner list (three corners per triangle): the vertex
  // format from the flags, the interleaved vertices, the index list 0..n-1, the
  // face attributes copied and the material (may be null). Adds the triangle
  // and corner counts to face_total and vertex_total. Returns patch.
  static tmxglpatch_impexp& BuildFromCorners(tmxglpatch_impexp& patch,
                                             const tmslist<tmxglpatch_corner>& corners,
                                             const tmslist<uint32_t>& face_attribs,
                                             tmxglmaterial_impexp* material, bool has_normals,
                                             int32_t uv_set_bits, int32_t slot2_width, int32_t slot3_width,
                                             size_t& face_total, size_t& vertex_total);

  // Packs the corners into vertex_list, format_size doubles per corner, slot s
  // at offsets[s] with sizes[s] doubles (at most 4 of them copied; the rest 0).
  static void InterleaveVertices(const tmslist<tmxglpatch_corner>& corners, int32_t format_size,
                                 const tmarray<int32_t, 8>& sizes, const tmarray<int32_t, 8>& offsets,
                                 tmslist<double>& vertex_list);

  // Whether the patch can be used as it stands: a format that holds a position
  // and fits inside it, lists long enough for the counts and every used index
  // below num_vertices. On failure `reason` names the first problem.
  bool IsConsistent(const char** reason = nullptr) const;

  // The one rule for patches read from files. A patch is usable when its
  // format holds a position (vertex_format_size >= 3 and
  // 0 <= vertex_attrib_offset[0] <= vertex_format_size - 3); then its vertex
  // count is min(num_vertices, vertex_list / format size), its face count
  // min(num_faces, index_list / 3), and of those faces the ones with an index
  // at or past the vertex count are bad. Nothing is changed.
  struct extent {
    bool usable = false;
    const char* reason = nullptr;  // why the patch is not usable
    uint64_t vertex_count = 0;
    uint64_t face_count = 0;
    uint64_t bad_faces = 0;
    // Texture coordinate set 0 (slot 4) holds u and v inside the format.
    bool has_uv0 = false;
  };
  extent MeasureForUse() const;
  // Face `face` (below the extent's face_count) has every index below vertex_count.
  bool FaceInRange(uint64_t face, uint64_t vertex_count) const {
    const uint32_t* corners = index_list.Data() + 3 * face;
    return corners[0] < vertex_count && corners[1] < vertex_count && corners[2] < vertex_count;
  }
  // Applies the rule in place: counts cut to what the lists hold, bad faces
  // removed (with their face attributes), attribute slots that do not fit the
  // format removed. The patch is consistent afterwards. An unusable patch is
  // left as it is and gives false. `measured` receives the extent before the
  // repair.
  bool Salvage(extent* measured = nullptr);

  uint32_t num_vertices = 0;
  uint32_t num_faces = 0;
  tmslist<double> vertex_list;
  tmslist<uint32_t> index_list;
  tmslist<uint32_t> face_attrib_list;
  int32_t material_id = 0;
  tmxglmaterial_impexp* material = nullptr;  // not owned
  int32_t vertex_format_size = 0;
  tmarray<int32_t, 8> vertex_attrib_size;
  tmarray<int32_t, 8> vertex_attrib_offset;
};

// One geometry (a converted mesh) with its patches.
class tmxglgeometry_impexp {
 public:
  static constexpr tmliteral kTypeName{"tmxglgeometry_impexp"};
  static void RegisterMembers(tm2typeinfo<tmxglgeometry_impexp>& type);

  tmxglgeometry_impexp() = default;
  // Copies id, matrices and skinned, moves the name, takes the patch list over.
  tmxglgeometry_impexp(tmxglgeometry_impexp&& other) noexcept;
  tmxglgeometry_impexp& operator=(tmxglgeometry_impexp&& other) noexcept;
  tmxglgeometry_impexp(const tmxglgeometry_impexp&) = delete;
  tmxglgeometry_impexp& operator=(const tmxglgeometry_impexp&) = delete;
  ~tmxglgeometry_impexp() = default;

  // Appends a patch by move (the source's lists are left empty) and returns
  // the new element.
  tmxglpatch_impexp* AppendPatch(tmxglpatch_impexp&& patch) {
    return patch_list.PushBackMove(static_cast<tmxglpatch_impexp&&>(patch));
  }

  int32_t id = 0;
  tmstring name;
  tmmatrix4t<double> matrix;
  tmmatrix4t<double> matrix_local;
  tmslist<tmxglpatch_impexp> patch_list;
  bool skinned = false;  // not in files
};

// A placed instance of a geometry of the scene.
class tmxglgeometry_reference_impexp {
 public:
  static constexpr tmliteral kTypeName{"tmxglgeometry_reference_impexp"};
  static void RegisterMembers(tm2typeinfo<tmxglgeometry_reference_impexp>& type);

  tmstring name;
  tmmatrix4t<double> matrix;
  int32_t ref_id = 0;
  tmstring ref_name;
};

// A named transform without geometry.
class tmxglgeometry_virtual_impexp {
 public:
  static constexpr tmliteral kTypeName{"tmxglgeometry_virtual_impexp"};
  static void RegisterMembers(tm2typeinfo<tmxglgeometry_virtual_impexp>& type);

  tmstring name;
  tmmatrix4t<double> matrix;
};

// The exchange scene, root of the geometry file. In the file the materials
// come first, although they are last in memory.
class tmxglscene_impexp {
 public:
  static constexpr tmliteral kTypeName{"tmxglscene_impexp"};
  static void RegisterMembers(tm2typeinfo<tmxglscene_impexp>& type);

  tmxglscene_impexp() = default;
  tmxglscene_impexp(const tmxglscene_impexp&) = delete;
  tmxglscene_impexp& operator=(const tmxglscene_impexp&) = delete;
  // Takes the four lists over; the source is left empty.
  tmxglscene_impexp(tmxglscene_impexp&&) noexcept = default;
  tmxglscene_impexp& operator=(tmxglscene_impexp&&) noexcept = default;
  // Destroys the records; the materials are not touched.
  ~tmxglscene_impexp() = default;

  // Appends by move; the source records are left empty.
  tmxglgeometry_impexp* AppendGeometry(tmxglgeometry_impexp&& geometry) {
    return geometry_list.PushBackMove(static_cast<tmxglgeometry_impexp&&>(geometry));
  }
  tmxglgeometry_reference_impexp* AppendReference(tmxglgeometry_reference_impexp&& reference) {
    return reference_geometry_list.PushBackMove(static_cast<tmxglgeometry_reference_impexp&&>(reference));
  }
  tmxglgeometry_virtual_impexp* AppendVirtual(tmxglgeometry_virtual_impexp&& record) {
    return virtual_geometry_list.PushBackMove(static_cast<tmxglgeometry_virtual_impexp&&>(record));
  }

  // Sets every patch's material_id to the first index of its material pointer
  // in material_list (-1 for none or not listed): pointers are compared, not
  // contents. Takes time in proportion to materials plus patches.
  void ResolveMaterialIds();

  // Resolves the material indices, writes the geometry file at path
  // (compressed, or plain binary when compression gains too little), then,
  // only when that succeeded, the text form to text_path when it is not
  // empty. Returns the result of the geometry file write; every failed write
  // is logged with its path. Once the geometry file is written, a twin that
  // is not written beside it is removed, so that no twin describes another
  // geometry file than the one beside it: a failed one, or without text_path
  // the one of the usual name (path followed by ".txt"). A failed geometry
  // write leaves both earlier files as they were. When text_written is given
  // it tells whether the text twin, if asked for, was written.
  bool Save(tmstring path, tmstring text_path, bool* text_written = nullptr);

  // Empties every list; the materials stay with their owner.
  void Clear();

  // Reads a geometry file (any property file form) and links what a file
  // cannot hold: every texture entry gets the shared texture of its descriptor
  // file, when there is one, and every patch its material. A file that does not
  // load is logged and gives an empty scene; the materials it made are deleted.
  // The materials of a loaded scene belong to the caller. Only the AC3D
  // plug-in reads geometry files, so this is defined in its sources.
  static tmxglscene_impexp Load(tmstring path);

  // Salvages every patch (tmxglpatch_impexp::Salvage): an unusable one is
  // dropped with an error line naming its geometry, one that lost faces or
  // vertices gets an error line with the count of faces dropped. Returns the
  // number of patches dropped. Run on a scene read from a file before
  // anything uses its patches.
  uint64_t DropInconsistentPatches();

  // Points every patch at material_list[material_id] (null when the index is
  // outside the list): a file carries only the index, so a scene read from a
  // file needs this before the pointers are used or the scene is written again.
  void BindPatchMaterials();

  tmslist<tmxglgeometry_impexp> geometry_list;
  tmslist<tmxglgeometry_reference_impexp> reference_geometry_list;
  tmslist<tmxglgeometry_virtual_impexp> virtual_geometry_list;
  tmslist<tmxglmaterial_impexp*> material_list;  // not owned
};

// Registers the eight exchange types in their start-up order: scene, material,
// texture entry, uniform, patch, geometry, reference, virtual record.
void tmxglscene_impexp_register_types();
