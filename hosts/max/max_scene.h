// An in-memory 3ds Max scene served through the IGame interface: nodes in a
// tree, objects of every kind the exporter knows (shared between instance
// nodes), meshes with normals, map channels, colours, alpha and skins,
// materials with property containers and texture maps, transforms as a
// function of the tick, and the selected-only view.
//
// Queries out of range answer zeros, null or false and are recorded as
// contract violations (Violations()); tests assert that there are none.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sdk/max/igame.h"

class max_scene;
class max_scene_node;

// One text in both host forms: 16-bit and 8-bit ISO 8859-1 (units above 255
// become '?').
class max_text {
 public:
  max_text() = default;
  explicit max_text(std::u16string text) { Set(std::move(text)); }
  void Set(std::u16string text);
  const std::u16string& Wide() const { return wide_; }
  const char16_t* Data16() const { return wide_.c_str(); }
  const char* Data8() const { return narrow_.c_str(); }

  static std::u16string FromUtf8(const std::string& utf8);
  static std::string ToUtf8(const std::u16string& text);

 private:
  std::u16string wide_;
  std::string narrow_;
};

// A transform sampled at key ticks: scale, then rotation, then translation;
// linear between keys (spherical for the rotation), held before the first and
// after the last.
struct max_transform_key {
  int tick = 0;
  Point3 translation;
  Quat rotation;
  Point3 scale{1, 1, 1};
};

class max_scene_property final : public igame_property {
 public:
  max_scene_property(std::u16string name, int type_code, std::u16string text)
      : name_(std::move(name)), type_code_(type_code), text_(std::move(text)) {}

  const char16_t* GetName16() override { return name_.Data16(); }
  const char* GetName8() override { return name_.Data8(); }
  int GetTypeCode() override { return type_code_; }
  const char16_t* GetText16(int tick) override { return text_.Data16(); }
  const char* GetText8(int tick) override { return text_.Data8(); }

 private:
  max_text name_;
  int type_code_;
  max_text text_;
};

class max_scene_texture_map final : public igame_texture_map,
                                    public host_texture_map,
                                    public host_coordinate_object {
 public:
  explicit max_scene_texture_map(max_scene* scene) : scene_(scene) {}

  // Builder.
  max_scene_texture_map& SetSlot(int slot);
  max_scene_texture_map& SetBitmap(const std::u16string& file_name);  // makes it a bitmap map
  max_scene_texture_map& SetName(const std::u16string& name);
  max_scene_texture_map& SetTiling(uint32_t tiling);
  max_scene_texture_map& SetClassId(uint32_t first, uint32_t second);
  max_scene_texture_map& SetCoordinateFloat(float value);  // absent until set
  max_scene_texture_map& AddSubMap(max_scene_texture_map* sub);

  int PrepareCalls() const { return prepare_calls_; }

  // igame_texture_map
  int GetSlot() override { return slot_; }
  bool IsBitmap() override { return is_bitmap_; }
  const char16_t* GetBitmapFileName16() override { return file_.Data16(); }
  const char* GetBitmapFileName8() override { return file_.Data8(); }
  const char16_t* GetName16() override { return name_.Data16(); }
  const char* GetName8() override { return name_.Data8(); }
  host_texture_map* GetHostMap() override { return this; }
  host_coordinate_object* GetCoordinateObject() override { return this; }
  // host_texture_map
  uint32_t GetTiling() override { return tiling_; }
  void GetClassId(uint32_t& first, uint32_t& second) override;
  int GetSubMapCount() override { return static_cast<int>(subs_.size()); }
  host_texture_map* GetSubMap(int index) override;
  void PrepareA() override { ++prepare_calls_; }
  void PrepareB() override { ++prepare_calls_; }
  // host_coordinate_object
  bool GetFloat(int tick, float& out) override;

  using igame_texture_map::GetBitmapFileName;
  using igame_texture_map::GetName;

 private:
  max_scene* scene_;
  int slot_ = igame_slot_diffuse;
  bool is_bitmap_ = false;
  max_text file_;
  max_text name_;
  uint32_t tiling_ = 1;
  uint32_t class_first_ = 0;
  uint32_t class_second_ = 0;
  bool has_coordinate_ = false;
  float coordinate_ = 1;
  std::vector<max_scene_texture_map*> subs_;
  int prepare_calls_ = 0;
};

class max_scene_material final : public igame_material, public igame_property_container {
 public:
  max_scene_material(max_scene* scene, std::u16string name, std::u16string class_name, int id);

  // Builder. The entity class name follows the class name until set itself.
  max_scene_material& SetClass(const std::u16string& class_name);
  max_scene_material& SetEntityClass(const std::u16string& class_name);
  max_scene_material& SetMulti(bool multi);
  max_scene_material& SetSubObject(bool sub_object);
  // A null sub-material is kept as an empty entry.
  max_scene_material& AddSubMaterial(max_scene_material* sub);
  max_scene_texture_map& AddTextureMap(int slot);
  max_scene_material& AddProperty(const std::u16string& name, int type_code, const std::u16string& text);

  const std::u16string& Name() const { return name_.Wide(); }
  bool Multi() const { return multi_; }
  const std::vector<max_scene_material*>& Subs() const { return subs_; }

  // igame_material
  const char16_t* GetName16() override { return name_.Data16(); }
  const char* GetName8() override { return name_.Data8(); }
  const char16_t* GetMaterialClass16() override { return class_.Data16(); }
  const char* GetMaterialClass8() override { return class_.Data8(); }
  const char16_t* GetEntityClassName16() override { return (entity_set_ ? entity_ : class_).Data16(); }
  const char* GetEntityClassName8() override { return (entity_set_ ? entity_ : class_).Data8(); }
  int GetSubMaterialCount() override { return static_cast<int>(subs_.size()); }
  igame_material* GetSubMaterial(int index) override;
  int GetTextureMapCount() override { return static_cast<int>(maps_.size()); }
  igame_texture_map* GetTextureMap(int index) override;
  igame_property_container* GetPropertyContainer() override { return this; }
  int GetId() override { return id_; }
  bool IsMulti() override { return multi_; }
  bool IsSubObject() override { return sub_object_; }
  // igame_property_container
  int GetPropertyCount() override { return static_cast<int>(properties_.size()); }
  igame_property* GetProperty(int index) override;

  using igame_material::GetName;

 private:
  max_scene* scene_;
  max_text name_;
  max_text class_;
  max_text entity_;
  bool entity_set_ = false;
  int id_;
  bool multi_ = false;
  bool sub_object_ = false;
  std::vector<max_scene_material*> subs_;
  std::vector<max_scene_texture_map*> maps_;
  std::vector<std::unique_ptr<max_scene_property>> properties_;
};

// Per map channel: its vertices and one index triple per face.
struct max_map_channel {
  std::vector<Point3> vertices;
  std::vector<std::array<uint32_t, 3>> faces;
};

// A bone's influence on one vertex.
struct max_skin_weight {
  uint32_t node_id = 0;
  float weight = 0;
};

class max_scene_skin final : public IGameSkin {
 public:
  explicit max_scene_skin(max_scene* scene) : scene_(scene) {}

  // Builder. A null bone stands for a bone whose node is gone.
  max_scene_skin& AddBone(max_scene_node* bone);
  // The influences of one vertex, in the host's order.
  max_scene_skin& SetVertex(int vertex, std::vector<max_skin_weight> weights);


  int GetBoneCount() override { return static_cast<int>(bones_.size()); }
  int GetSkinnedVertexCount() override;
  igame_node* GetBoneNode(int bone) override;
  int GetVertexBoneCount(int vertex) override;
  uint32_t GetVertexBoneNodeId(int vertex, int bone) override;
  float GetVertexWeight(int vertex, int bone) override;

 private:
  const max_skin_weight* Weight(const char* query, int vertex, int bone);

  max_scene* scene_;
  std::vector<max_scene_node*> bones_;
  std::vector<std::vector<max_skin_weight>> vertices_;
};

// The data of a mesh object, in object space.
struct max_mesh_data {
  std::vector<Point3> vertices;
  std::vector<Point3> normals;
  std::vector<Point2> tex_vertices;
  std::vector<Point3> colours;
  std::vector<float> alphas;
  std::vector<igame_face> faces;  // mesh_face_index is set by the scene
  // Channel number -> data; channel 1 is the first texture channel.
  std::vector<std::pair<int, max_map_channel>> channels;
  bool initialize_result = true;

  max_map_channel* Channel(int channel);
  const max_map_channel* Channel(int channel) const;
  max_map_channel& AddChannel(int channel);
};

// A host object shared by every node that shows it: its kind, its mesh data
// and skin, and its dependents (those nodes, in the order they took it).
class max_scene_object final : public host_object, public ReferenceTarget {
 public:
  max_scene_object(max_scene* scene, int kind) : scene_(scene), kind_(kind) {}

  int Kind() const { return kind_; }
  max_mesh_data& Mesh() { return mesh_; }
  const max_mesh_data& Mesh() const { return mesh_; }
  max_scene_skin& AddSkin();
  max_scene_skin* Skin() { return skin_.get(); }
  // The object answers null for its reference target (no dependents walk).
  void SetNoReferenceTarget() { has_reference_target_ = false; }

  ReferenceTarget* GetReferenceTarget() override { return has_reference_target_ ? this : nullptr; }

 private:
  max_scene* scene_;
  int kind_;
  max_mesh_data mesh_;
  std::unique_ptr<max_scene_skin> skin_;
  bool has_reference_target_ = true;
};

// A node's IGame object: the shared host object seen through this node
// (its transform, its material).
class max_scene_node_object final : public igame_mesh {
 public:
  max_scene_node_object(max_scene_node* node, max_scene_object* object);

  int GetKind() override;
  GMatrix GetIGameObjectTM() override;
  host_object* GetMaxObject() override { return object_; }
  IGameSkin* GetIGameSkin() override { return object_->Skin(); }

  void Prepare() override { ++prepare_calls_; }
  bool InitializeData() override;
  int GetVertexCount() override;
  int GetFaceCount() override;
  int GetTexVertexCount() override;
  int GetNormalCount() override;
  int GetColourVertexCount() override;
  int GetAlphaVertexCount() override;
  igame_int_list GetActiveMaterialIds() override;
  igame_face_list GetFacesOfId(int material_id) override;
  igame_material* GetFaceMaterial(const igame_face* face) override;
  igame_int_list GetActiveMapChannels() override;
  bool GetMapFaceIndices(int channel, int mesh_face_index, uint32_t out[3]) override;
  Point3 GetVertex(int index, bool object_space) override;
  Point3 GetNormal(int index, bool object_space) override;
  Point2 GetTexVertex(int index) override;
  Point3 GetMapVertex(int channel, int index) override;
  bool GetColourVertex(int index, Point3& out) override;
  bool GetAlphaVertex(int index, float& out) override;

  int PrepareCalls() const { return prepare_calls_; }

 private:
  const max_mesh_data* MeshData(const char* query);
  void BuildIndexes();

  max_scene_node* node_;
  max_scene_object* object_;
  int prepare_calls_ = 0;
  bool indexed_ = false;
  std::vector<int> material_ids_;
  std::vector<std::vector<igame_face*>> faces_of_id_;
  std::vector<int> channels_;
};

class max_scene_node final : public igame_node, public host_node {
 public:
  max_scene_node(max_scene* scene, std::u16string name, uint32_t id, max_scene_node* parent);

  // Builder.
  max_scene_node& SetObject(max_scene_object* object);
  max_scene_node& SetMaterial(max_scene_material* material);
  max_scene_node& SetSelected(bool selected);
  max_scene_node& SetExcluded(bool excluded);
  // Overrides the animated answer (otherwise: more than one transform key or a
  // transform function).
  max_scene_node& SetAnimated(bool animated);
  // The transform relative to the host parent; the world transform is this
  // followed by the parent's world transform.
  max_scene_node& SetLocalTM(const GMatrix& tm);
  max_scene_node& SetLocalKeys(std::vector<max_transform_key> keys);
  max_scene_node& SetLocalFunction(std::function<GMatrix(int tick)> tm);
  // A fixed transform applied after the node's own (keys and function
  // included): a parent the scene does not keep as a node.
  max_scene_node& SetOuterTM(const GMatrix& tm);
  // Applied before the node transform to give the object transform.
  max_scene_node& SetObjectOffset(const GMatrix& offset);

  const std::u16string& Name() const { return name_.Wide(); }
  max_scene_object* Object() const { return object_; }
  max_scene_material* Material() const { return material_; }
  GMatrix LocalTM(int tick) const;
  GMatrix WorldTM(int tick) const;
  const GMatrix& ObjectOffset() const { return offset_; }
  max_scene* Scene() const { return scene_; }

  // igame_node
  IGameObject* GetIGameObject() override;
  void ReleaseIGameObject() override {}
  const char16_t* GetName16() override { return name_.Data16(); }
  const char* GetName8() override { return name_.Data8(); }
  uint32_t GetNodeId() override { return id_; }
  igame_node* GetParent() override { return view_parent_; }
  int GetChildCount() override { return static_cast<int>(view_children_.size()); }
  igame_node* GetChild(int index) override;
  bool IsAnimated() override;
  bool IsExcluded() override { return excluded_; }
  GMatrix GetWorldTM(int tick) override { return WorldTM(tick); }
  host_node* GetHostNode() override { return this; }
  // host_node
  Matrix3 GetNodeTM(int tick) override { return WorldTM(tick).ExtractMatrix3(); }
  // ReferenceTarget
  int GetKindQuery() const override { return REF_KIND_SCENE_NODE; }

  using igame_node::GetName;

 private:
  friend class max_scene;
  // The world transform last computed: valid while the scene's transforms
  // are unchanged (generation), at `tick` or, when neither the node nor an
  // ancestor moves, at every tick.
  struct world_cache {
    uint64_t generation = 0;
    int tick = 0;
    bool fixed = false;
    GMatrix tm;
  };
  bool WorldCached(int tick) const;

  max_scene* scene_;
  mutable world_cache world_;
  max_text name_;
  uint32_t id_;
  max_scene_node* parent_;
  std::vector<max_scene_node*> children_;
  max_scene_object* object_ = nullptr;
  std::unique_ptr<max_scene_node_object> igame_object_;
  max_scene_material* material_ = nullptr;
  bool selected_ = true;
  bool excluded_ = false;
  int animated_override_ = -1;
  GMatrix local_;
  GMatrix outer_;
  std::vector<max_transform_key> keys_;
  std::function<GMatrix(int)> function_;
  GMatrix offset_;
  // The current view.
  max_scene_node* view_parent_ = nullptr;
  std::vector<max_scene_node*> view_children_;
};

class max_scene final : public IGameScene {
 public:
  max_scene();
  ~max_scene();
  max_scene(const max_scene&) = delete;
  max_scene& operator=(const max_scene&) = delete;

  // Builder. Node ids count from 1 in creation order.
  max_scene& SetRange(int start_tick, int end_tick, int ticks_per_frame = 160);
  max_scene_object* AddObject(int kind);
  max_scene_node* AddNode(const std::u16string& name, max_scene_node* parent = nullptr,
                          max_scene_object* object = nullptr);
  max_scene_material* AddMaterial(const std::u16string& name, const std::u16string& class_name = u"Standard");
  max_scene_texture_map* AddTextureMapOnly();
  max_scene& AddRootMaterial(max_scene_material* material);

  const std::vector<std::unique_ptr<max_scene_node>>& Nodes() const { return nodes_; }
  const std::vector<max_scene_material*>& RootMaterials() const { return root_materials_; }
  max_scene_node* FindNode(const std::u16string& name) const;
  int StaticTick() const { return static_tick_; }
  bool SelectedOnly() const { return selected_only_; }

  // Counts changes of any node's transform or place in the tree; cached
  // world transforms of an older count are stale.
  uint64_t Generation() const { return generation_; }
  void Changed() { ++generation_; }

  // Contract violations seen so far, one line each.
  const std::vector<std::string>& Violations() const { return violations_; }
  void Violation(const std::string& what);

  // IGameScene
  bool Initialise(bool selected_only) override;
  void SetStaticFrame(int frame) override;
  int GetStartTick() override { return start_; }
  int GetEndTick() override { return end_; }
  int GetTicksPerFrame() override { return ticks_per_frame_; }
  int GetTopLevelNodeCount() override { return static_cast<int>(view_roots_.size()); }
  igame_node* GetTopLevelNode(int index) override;
  int GetRootMaterialCount() override { return static_cast<int>(root_materials_.size()); }
  igame_material* GetRootMaterial(int index) override;

 private:
  void BuildView(max_scene_node* top);

  int start_ = 0;
  int end_ = 0;
  int ticks_per_frame_ = 160;
  int static_tick_ = 0;
  bool selected_only_ = false;
  bool initialised_ = false;
  uint32_t next_id_ = 1;
  uint64_t generation_ = 1;
  std::vector<std::unique_ptr<max_scene_node>> nodes_;
  std::vector<max_scene_node*> host_roots_;
  std::vector<max_scene_node*> view_roots_;
  std::vector<std::unique_ptr<max_scene_object>> objects_;
  std::vector<std::unique_ptr<max_scene_material>> materials_;
  std::vector<std::unique_ptr<max_scene_texture_map>> maps_;
  std::vector<max_scene_material*> root_materials_;
  std::vector<std::string> violations_;

  friend class max_scene_material;
};

// Installs a scene as the one GetIGameInterface answers for the lifetime of
// this object.
class max_scene_installation {
 public:
  explicit max_scene_installation(max_scene* scene) { SetIGameInterface(scene); }
  ~max_scene_installation() { SetIGameInterface(nullptr); }
  max_scene_installation(const max_scene_installation&) = delete;
  max_scene_installation& operator=(const max_scene_installation&) = delete;
};
