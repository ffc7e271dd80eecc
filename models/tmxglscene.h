#pragma once
// The runtime scene: a second family of scene types beside the exchange scene,
// with the members a runtime representation carries (texture entries bound to
// named slots, bounding data, strip indices, single-precision vertices). The
// types are registered at load so that property files of them can be written
// and read; no exporter builds or writes one.
//
// The registered names, their order and their types below are a file format;
// the unregistered fields never reach a file and are only given their defaults
// and carried along by copies and moves.
//
// Ownership: pointer lists hold objects that their list's append made. Clearing
// such a list (as a file read does before it fills the list) deletes nothing;
// the owner deletes what its lists still point at when it is destroyed.

#include <cfloat>
#include <cstdint>
#include <string>

#include "core/tm2propertyinfo.h"
#include "core/tm2typeinfo.h"
#include "core/tmmath.h"
#include "core/tmslist.h"
#include "core/tmstring.h"
#include "models/tmtexture_slot.h"

// An empty bounding box: minimum above maximum on every axis.
constexpr tmvector3t<double> kTmxglEmptyBoundsMin{DBL_MAX, DBL_MAX, DBL_MAX};
constexpr tmvector3t<double> kTmxglEmptyBoundsMax{-DBL_MAX, -DBL_MAX, -DBL_MAX};

// A named list of float values of a material.
class tm_shader_fixed_uniform {
 public:
  static constexpr tmliteral kTypeName{"tm_shader_fixed_uniform"};
  static void RegisterMembers(tm2typeinfo<tm_shader_fixed_uniform>& type);

  tmstring uniform_name;
  tmslist<float> value_list;
};

class tmxglmaterial {
 public:
  static constexpr tmliteral kTypeName{"tmxglmaterial"};
  static void RegisterMembers(tm2typeinfo<tmxglmaterial>& type);

  tmxglmaterial() = default;
  // The texture entries own texture references and have no copy.
  tmxglmaterial(const tmxglmaterial&) = delete;
  tmxglmaterial& operator=(const tmxglmaterial&) = delete;
  tmxglmaterial(tmxglmaterial&&) noexcept = default;
  tmxglmaterial& operator=(tmxglmaterial&&) = default;
  ~tmxglmaterial() = default;

  tmstring name;
  tmstring shader_hint;
  uint64_t spare_words0[3] = {};
  tmslist<tm_tmtexture_index_pair> texture_list;
  tmslist<tm_shader_fixed_uniform> uniform_list;
  uint64_t spare_words1[4] = {};
};

// A collision or display mesh of a geometry.
class tmxglmesh {
 public:
  static constexpr tmliteral kTypeName{"tmxglmesh"};
  static void RegisterMembers(tm2typeinfo<tmxglmesh>& type);

  tmslist<tmvector3t<float>> point_list;
  tmslist<uint32_t> face_index_list;
  uint64_t spare_words[3] = {};
  double radius = -1.0;
  tmvector3t<double> bounds_min = kTmxglEmptyBoundsMin;
  tmvector3t<double> bounds_max = kTmxglEmptyBoundsMax;
};

// One patch of triangles with one material and one interleaved vertex format.
// Every slot of a new patch is absent: size 0, offset -1.
class tmxglpatch {
 public:
  static constexpr tmliteral kTypeName{"tmxglpatch"};
  static void RegisterMembers(tm2typeinfo<tmxglpatch>& type);
  static constexpr int kSlotCount = 8;

  tmxglpatch() : tmxglpatch(tmstring()) {}
  // The text is kept in an unregistered field.
  explicit tmxglpatch(tmstring patch_name);

  uint32_t num_vertices = 0;
  uint32_t num_faces = 0;
  tmslist<float> vertices;
  tmslist<uint32_t> index_list;
  tmslist<uint32_t> strip_index_list;
  bool spare_flag = false;
  tmstring spare_name;
  int32_t material_id = 0;
  int32_t spare_int = 0;
  void* spare_pointer = nullptr;  // not owned
  int32_t vf_size = 0;
  tmarray<int32_t, 8> vertex_attrib_size;
  tmarray<int32_t, 8> vertex_attrib_offset;
  uint32_t spare_count0 = 0;
  uint32_t spare_count1 = 0;
  tmslist<uint32_t> spare_list;
  double radius = -1.0;
  tmvector3t<double> bounds_min = kTmxglEmptyBoundsMin;
  tmvector3t<double> bounds_max = kTmxglEmptyBoundsMax;
  std::string spare_text;
  uint64_t spare_words[2] = {};
};

// One geometry with its patches and optional display and collision meshes.
class tmxglgeometry {
 public:
  static constexpr tmliteral kTypeName{"tmxglgeometry"};
  static void RegisterMembers(tm2typeinfo<tmxglgeometry>& type);

  // No name, the identity matrix, no patches.
  tmxglgeometry();
  // Copies the name and the matrix and takes the patches over (the given list
  // is left empty).
  tmxglgeometry(tmstring geometry_name, const tmmatrix4t<double>& geometry_matrix,
                tmslist<tmxglpatch*>& patches);
  tmxglgeometry(const tmxglgeometry&) = delete;
  tmxglgeometry& operator=(const tmxglgeometry&) = delete;
  // Deletes the patches it still points at.
  ~tmxglgeometry();

  int32_t id = -1;
  tmstring name;
  tmmatrix4t<double> matrix;
  tmslist<tmxglpatch*> patch_list;
  uint64_t spare_words[3] = {};
  double radius = -1.0;
  tmvector3t<double> bounds_min = kTmxglEmptyBoundsMin;
  tmvector3t<double> bounds_max = kTmxglEmptyBoundsMax;
  tmpointer<tmxglmesh> mesh;
  tmpointer<tmxglmesh> mesh_collision;
};

// A placed instance of another geometry of the scene.
class tmxglgeometry_reference {
 public:
  static constexpr tmliteral kTypeName{"tmxglgeometry_reference"};
  static void RegisterMembers(tm2typeinfo<tmxglgeometry_reference>& type);

  tmstring name;
  tmmatrix4t<double> matrix;
  int32_t ref_id = 0;
  tmstring ref_name;
  void* spare_pointer = nullptr;  // not owned
};

// A named transform without geometry.
class tmxglgeometry_virtual {
 public:
  static constexpr tmliteral kTypeName{"tmxglgeometry_virtual"};
  static void RegisterMembers(tm2typeinfo<tmxglgeometry_virtual>& type);

  tmstring name;
  tmmatrix4t<double> matrix;
  uint64_t spare_word = 0;
};

// The runtime scene. In files the materials come first, although the
// geometries are first in memory.
class tmxglscene {
 public:
  static constexpr tmliteral kTypeName{"tmxglscene"};
  static void RegisterMembers(tm2typeinfo<tmxglscene>& type);

  tmxglscene() = default;
  tmxglscene(const tmxglscene&) = delete;
  tmxglscene& operator=(const tmxglscene&) = delete;
  // Deletes the geometries and materials it still points at.
  ~tmxglscene();

  tmslist<tmxglgeometry*> geometry_list;
  tmslist<tmxglmaterial*> material_list;
  tmslist<tmxglgeometry_reference> reference_geometry_list;
  tmslist<tmxglgeometry_virtual> virtual_geometry_list;
};

// Registers the runtime scene types in start-up order: scene, material,
// texture entry, uniform, mesh, patch, geometry, reference, virtual.
void tmxglscene_register_types();
