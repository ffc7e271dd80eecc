// The IGame view of a 3ds Max scene, as the exporter reads it: the scene with its
// animation range and root materials, nodes with their objects and transforms,
// meshes with faces, map channels, colours and skins, materials with property
// containers and texture maps.
//
// Every query is answerable safely: an index out of range answers zeros, null
// or false, never a crash (the host installing a scene records such queries).
// Texts come in the build's host text form (MCHAR: 16-bit from the 2013 build
// on, 8-bit ISO 8859-1 before); each text query has both forms in the
// interface, so one host serves every build (MCHAR: sdk/max/maxtypes.h).
#pragma once

#include <cstdint>

#include "sdk/max/maxmath.h"
#include "sdk/max/maxref.h"
#include "sdk/max/maxtypes.h"


class IGameObject;
class IGameSkin;
class igame_material;
class igame_node;

// Declares the two forms of one text query and the build's accessor `Name`.
#define ORVEX_IGAME_TEXT_QUERY(Name)                                  \
  virtual const char16_t* Name##16() = 0;                             \
  virtual const char* Name##8() = 0;                                  \
  const MCHAR* Name() {                                               \
    if constexpr (sizeof(MCHAR) == 2) {                               \
      return reinterpret_cast<const MCHAR*>(Name##16());              \
    } else {                                                          \
      return reinterpret_cast<const MCHAR*>(Name##8());               \
    }                                                                 \
  }

// The ids a node, an object or a material gives.
enum igame_object_kind : int {
  igame_kind_other = 0,
  igame_kind_light = 1,
  igame_kind_mesh = 2,
  igame_kind_camera = 4,
  igame_kind_helper = 5,
  igame_kind_bone = 6,
  igame_kind_xref = 8,
};

// 4800 ticks are one second.
constexpr int igame_ticks_per_second = 4800;

// The host's own node behind an IGame node; in the dependents walk it answers
// the kind query with REF_KIND_SCENE_NODE.
class host_node : public ReferenceTarget {
 public:
  ORVEX_IGAME_TEXT_QUERY(GetName)
  // The node transform at a tick (4800 a second).
  virtual Matrix3 GetNodeTM(int tick) = 0;
};

// The host's own object behind an IGame object: the scene element whose
// dependents are the nodes that show it (instances and references share it).
class host_object {
 public:
  // The object in the dependents walk (DoEnumDependents visits the object,
  // then its nodes); null when it takes no part in it.
  virtual ReferenceTarget* GetReferenceTarget() = 0;

 protected:
  ~host_object() = default;
};

class igame_node {
 public:
  // The node's object; null when it has none. Asking twice gives the same
  // object; ReleaseIGameObject only counts (the host owns the object).
  virtual IGameObject* GetIGameObject() = 0;
  virtual void ReleaseIGameObject() = 0;
  ORVEX_IGAME_TEXT_QUERY(GetName)
  virtual uint32_t GetNodeId() = 0;
  // The nearest ancestor in the current view; null at the top.
  virtual igame_node* GetParent() = 0;
  virtual int GetChildCount() = 0;
  virtual igame_node* GetChild(int index) = 0;
  virtual bool IsAnimated() = 0;
  // True when the node's own object is to be left out (a target node).
  virtual bool IsExcluded() = 0;
  // The node's world transform at a tick.
  virtual GMatrix GetWorldTM(int tick) = 0;
  virtual host_node* GetHostNode() = 0;

 protected:
  ~igame_node() = default;
};

class IGameObject {
 public:
  virtual int GetKind() = 0;
  // The object's world transform (node transform with the object offset) at
  // the scene's static frame.
  virtual GMatrix GetIGameObjectTM() = 0;
  virtual host_object* GetMaxObject() = 0;
  // Null when the object has no skin.
  virtual IGameSkin* GetIGameSkin() = 0;

 protected:
  ~IGameObject() = default;
};

// One triangle of a mesh: index triples into the mesh's vertex, normal,
// texture-vertex, colour and alpha lists, the 32-bit group word and the
// face's index in the mesh.
struct igame_face {
  uint32_t vert[3] = {0, 0, 0};
  uint32_t norm[3] = {0, 0, 0};
  uint32_t tex_coord[3] = {0, 0, 0};
  uint32_t colour[3] = {0, 0, 0};
  uint32_t alpha[3] = {0, 0, 0};
  uint32_t group_word = 0;
  int material_id = 0;
  int mesh_face_index = 0;
};

// The faces of one material id, in face order; `faces` is null and `count` 0
// when the mesh has no face of that id.
struct igame_face_list {
  igame_face* const* faces = nullptr;
  int count = 0;
};

// The ids in use, ascending.
struct igame_int_list {
  const int* values = nullptr;
  int count = 0;
};

// An IGameObject whose kind is igame_kind_mesh.
class igame_mesh : public IGameObject {
 public:
  // The preparatory call before InitializeData.
  virtual void Prepare() = 0;
  // False for an object the host cannot turn into a mesh.
  virtual bool InitializeData() = 0;

  virtual int GetVertexCount() = 0;
  virtual int GetFaceCount() = 0;
  virtual int GetTexVertexCount() = 0;
  virtual int GetNormalCount() = 0;
  virtual int GetColourVertexCount() = 0;
  virtual int GetAlphaVertexCount() = 0;

  virtual igame_int_list GetActiveMaterialIds() = 0;
  virtual igame_face_list GetFacesOfId(int material_id) = 0;
  // The material a face shows (a sub-material of a multi material); null when
  // the node has none.
  virtual igame_material* GetFaceMaterial(const igame_face* face) = 0;
  // Channel numbers with data, ascending (0 is the colour channel, 1 the
  // first texture channel).
  virtual igame_int_list GetActiveMapChannels() = 0;
  // The map-vertex indices of one face in one channel; false (zeros) when the
  // channel or face is unknown.
  virtual bool GetMapFaceIndices(int channel, int mesh_face_index, uint32_t out[3]) = 0;

  // World space unless object_space; the world form is the object-space
  // value through the object transform.
  virtual Point3 GetVertex(int index, bool object_space) = 0;
  virtual Point3 GetNormal(int index, bool object_space) = 0;
  virtual Point2 GetTexVertex(int index) = 0;
  virtual Point3 GetMapVertex(int channel, int index) = 0;
  // False (out zeroed) when the vertex does not exist.
  virtual bool GetColourVertex(int index, Point3& out) = 0;
  virtual bool GetAlphaVertex(int index, float& out) = 0;

 protected:
  ~igame_mesh() = default;
};

class IGameSkin {
 public:
  virtual int GetBoneCount() = 0;
  virtual int GetSkinnedVertexCount() = 0;
  // Null when the bone's node is gone.
  virtual igame_node* GetBoneNode(int bone) = 0;
  virtual int GetVertexBoneCount(int vertex) = 0;
  virtual uint32_t GetVertexBoneNodeId(int vertex, int bone) = 0;
  virtual float GetVertexWeight(int vertex, int bone) = 0;

 protected:
  ~IGameSkin() = default;
};

// Type codes of a property.
enum igame_property_type : int {
  igame_property_float = 1,
  igame_property_int = 2,
  igame_property_point3 = 3,
  igame_property_string = 4,
};

class igame_property {
 public:
  ORVEX_IGAME_TEXT_QUERY(GetName)
  virtual int GetTypeCode() = 0;
  // The text value at a tick (any int, the host's "no time" value included);
  // empty for a property that holds no text.
  virtual const char16_t* GetText16(int tick) = 0;
  virtual const char* GetText8(int tick) = 0;
  const MCHAR* GetText(int tick) {
    if constexpr (sizeof(MCHAR) == 2) {
      return reinterpret_cast<const MCHAR*>(GetText16(tick));
    } else {
      return reinterpret_cast<const MCHAR*>(GetText8(tick));
    }
  }

 protected:
  ~igame_property() = default;
};

class igame_property_container {
 public:
  virtual int GetPropertyCount() = 0;
  virtual igame_property* GetProperty(int index) = 0;

 protected:
  ~igame_property_container() = default;
};

// The host's own texture map behind an IGame texture map.
class host_texture_map {
 public:
  // Bit 0 set: the map repeats (in u and v); clear: it is clamped.
  virtual uint32_t GetTiling() = 0;
  virtual void GetClassId(uint32_t& first, uint32_t& second) = 0;
  virtual int GetSubMapCount() = 0;
  virtual host_texture_map* GetSubMap(int index) = 0;
  // The two preparatory calls before a sub-map's file name is read.
  virtual void PrepareA() = 0;
  virtual void PrepareB() = 0;
  // Empty for a map that is not a bitmap.
  ORVEX_IGAME_TEXT_QUERY(GetBitmapFileName)

 protected:
  ~host_texture_map() = default;
};

// Class id of a bitmap map (first word) and of a normal-bump map.
constexpr uint32_t host_bitmap_class_first = 0x240;
constexpr uint32_t host_normal_bump_class_first = 0x243E22C6;
constexpr uint32_t host_normal_bump_class_second = 0x63F6A014;

// The mapping coordinates of a texture map.
class host_coordinate_object {
 public:
  // The tiling factor at a tick; false (out untouched) when it cannot be read.
  virtual bool GetFloat(int tick, float& out) = 0;

 protected:
  ~host_coordinate_object() = default;
};

// Map slots of a standard material.
enum igame_map_slot : int {
  igame_slot_ambient = 0,
  igame_slot_diffuse = 1,
  igame_slot_specular = 2,
  igame_slot_specular_level = 3,
  igame_slot_glossiness = 4,
  igame_slot_self_illumination = 5,
  igame_slot_opacity = 6,
  igame_slot_filter = 7,
  igame_slot_bump = 8,
  igame_slot_reflection = 9,
  igame_slot_refraction = 10,
  igame_slot_displacement = 11,
};

class igame_texture_map {
 public:
  virtual int GetSlot() = 0;
  virtual bool IsBitmap() = 0;
  ORVEX_IGAME_TEXT_QUERY(GetBitmapFileName)
  ORVEX_IGAME_TEXT_QUERY(GetName)
  virtual host_texture_map* GetHostMap() = 0;
  // Null when the map has no coordinates.
  virtual host_coordinate_object* GetCoordinateObject() = 0;

 protected:
  ~igame_texture_map() = default;
};

class igame_material {
 public:
  ORVEX_IGAME_TEXT_QUERY(GetName)
  // The material's class ("Standard", "Multi/Sub-Object", "Composite", ...).
  ORVEX_IGAME_TEXT_QUERY(GetMaterialClass)
  // The class name of the entity behind the material; usually the same.
  ORVEX_IGAME_TEXT_QUERY(GetEntityClassName)
  virtual int GetSubMaterialCount() = 0;
  virtual igame_material* GetSubMaterial(int index) = 0;
  virtual int GetTextureMapCount() = 0;
  virtual igame_texture_map* GetTextureMap(int index) = 0;
  virtual igame_property_container* GetPropertyContainer() = 0;
  virtual int GetId() = 0;
  virtual bool IsMulti() = 0;
  virtual bool IsSubObject() = 0;

 protected:
  ~igame_material() = default;
};

class IGameScene {
 public:
  // Builds the view: every node, or only the selected ones.
  virtual bool Initialise(bool selected_only) = 0;
  // The frame at which object transforms are taken.
  virtual void SetStaticFrame(int frame) = 0;
  virtual int GetStartTick() = 0;
  virtual int GetEndTick() = 0;
  virtual int GetTicksPerFrame() = 0;
  virtual int GetTopLevelNodeCount() = 0;
  virtual igame_node* GetTopLevelNode(int index) = 0;
  virtual int GetRootMaterialCount() = 0;
  virtual igame_material* GetRootMaterial(int index) = 0;

 protected:
  ~IGameScene() = default;
};

// The scene of the host; null while none is installed.
MAX_STANDIN_API IGameScene* GetIGameInterface();
// The host installs its scene before it calls an exporter, and null after.
MAX_STANDIN_API void SetIGameInterface(IGameScene* scene);
