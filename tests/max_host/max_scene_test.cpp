// The in-memory IGame scene: what the exporter can rely on, through the IGame
// interface only, and the contract checks.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "hosts/max/max_scene.h"
#include "sdk/max/maxref.h"

namespace {

// Converts the node's 16-bit name to UTF-8; a null node prints as "(null)", so View can show a
// missing node or parent without dereferencing it.
std::string Name(igame_node* node) { return node == nullptr ? "(null)" : max_text::ToUtf8(node->GetName16()); }

// A pure translation with identity rotation and unit scale, used by the tests whose local
// transforms are functions of the tick.
GMatrix Moved(float x, float y, float z) { return GMatrix::Compose(Point3{x, y, z}, Quat(), Point3{1, 1, 1}); }

// Compares each axis on its own, so a failure names the axis that is off.
void ExpectNear(const Point3& a, const Point3& b, float tolerance = 1e-5f) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

// Host tree: A (B (C, D), E); F.
struct tree {
  // The scene is declared first, so it exists before the member initialisers below call AddNode;
  // each later node passes an already-created node as its parent.
  max_scene scene;
  max_scene_node* a = scene.AddNode(u"A");
  max_scene_node* b = scene.AddNode(u"B", a);
  max_scene_node* c = scene.AddNode(u"C", b);
  max_scene_node* d = scene.AddNode(u"D", b);
  max_scene_node* e = scene.AddNode(u"E", a);
  max_scene_node* f = scene.AddNode(u"F");
};

// Every visible node: "name<parent" in depth-first view order.
std::string View(IGameScene& scene) {
  std::string out;
  std::vector<igame_node*> stack;
  // Top-level nodes are pushed in reverse so that popping from the back visits index 0 first.
  for (int i = scene.GetTopLevelNodeCount() - 1; i >= 0; --i) stack.push_back(scene.GetTopLevelNode(i));
  while (!stack.empty()) {
    igame_node* n = stack.back();
    stack.pop_back();
    // A top-level node prints an empty parent, as in "A< ".
    out += Name(n) + "<" + (n->GetParent() == nullptr ? "" : Name(n->GetParent())) + " ";
    // Children are pushed in reverse as well: A pushes E, then B, so B and its subtree print
    // before E, giving "A< B<A C<B D<B E<A".
    for (int i = n->GetChildCount() - 1; i >= 0; --i) stack.push_back(n->GetChild(i));
  }
  return out;
}

TEST(max_scene, selected_only_view_keeps_nearest_visible_ancestors_in_host_order) {
  struct view_case {
    const char* unselected;  // names of the nodes left unselected
    bool selected_only;
    const char* view;
  };
  // Without selected_only the selection is ignored. With it, an unselected node drops out and its
  // children hang from the nearest visible ancestor: leaving out B gives "C<A D<A", and leaving
  // out A makes B and E top level.
  const view_case cases[] = {
      {"", false, "A< B<A C<B D<B E<A F< "},
      {"BCDEF", false, "A< B<A C<B D<B E<A F< "},
      {"", true, "A< B<A C<B D<B E<A F< "},
      {"B", true, "A< C<A D<A E<A F< "},
      {"A", true, "B< C<B D<B E< F< "},
      {"ABE", true, "C< D< F< "},
      {"ABCDEF", true, ""},
  };
  for (const view_case& c : cases) {
    SCOPED_TRACE(std::string(c.unselected) + (c.selected_only ? " selected only" : ""));
    tree t;
    // Each character is a one-letter node name. Selection is set before Initialise is called with
    // selected_only.
    for (const char* n = c.unselected; *n != 0; ++n) t.scene.FindNode(std::u16string(1, *n))->SetSelected(false);
    t.scene.Initialise(c.selected_only);
    EXPECT_EQ(View(t.scene), c.view);
    EXPECT_TRUE(t.scene.Violations().empty());
  }
}

TEST(max_scene, installed_scene_is_what_the_exporter_gets) {
  // With no installation in scope, the exporter gets null.
  EXPECT_EQ(GetIGameInterface(), nullptr);
  {
    max_scene scene;
    // The installation object's lifetime decides what GetIGameInterface answers: the scene while
    // it lives, and null again once it is destroyed.
    max_scene_installation installed(&scene);
    EXPECT_EQ(GetIGameInterface(), &scene);
  }
  EXPECT_EQ(GetIGameInterface(), nullptr);
}

TEST(max_scene, queries_out_of_range_answer_zeros_and_are_recorded) {
  max_scene scene;
  max_scene_material* material = scene.AddMaterial(u"M");
  max_scene_texture_map& map = material->AddTextureMap(igame_slot_diffuse);
  max_scene_object* mesh = scene.AddObject(igame_kind_mesh);
  // The mesh has one vertex and one default face, so vertex 1 and face 2 are out of range.
  mesh->Mesh().vertices = {{1, 2, 3}};
  mesh->Mesh().faces.push_back(igame_face{});
  max_scene_skin& skin = mesh->AddSkin();
  // Vertex 0 gets a single bone entry, so bone index 1 on it is out of range.
  skin.SetVertex(0, {{1, 0.5f}});
  max_scene_object* helper = scene.AddObject(igame_kind_helper);
  max_scene_node* node = scene.AddNode(u"N", nullptr, mesh);
  max_scene_node* other = scene.AddNode(u"H", nullptr, helper);
  // The scene has one root material, so root material 1 is out of range.
  scene.AddRootMaterial(material);
  scene.Initialise(false);
  auto* m = static_cast<igame_mesh*>(node->GetIGameObject());
  // The helper's object is cast as a mesh, which is what makes the "mesh query on a helper" case a
  // contract breach.
  auto* h = static_cast<igame_mesh*>(other->GetIGameObject());

  struct query_case {
    const char* what;
    std::function<bool()> answers_zero;
  };
  const std::vector<query_case> cases = {
      {"top-level node", [&] { return scene.GetTopLevelNode(2) == nullptr && scene.GetTopLevelNode(-1) == nullptr; }},
      {"root material", [&] { return scene.GetRootMaterial(1) == nullptr; }},
      {"child", [&] { return node->GetChild(0) == nullptr; }},
      {"sub-material", [&] { return material->GetSubMaterial(0) == nullptr; }},
      {"texture map", [&] { return material->GetTextureMap(1) == nullptr; }},
      {"property", [&] { return material->GetPropertyContainer()->GetProperty(0) == nullptr; }},
      {"sub-map", [&] { return map.GetHostMap()->GetSubMap(0) == nullptr; }},
      {"vertex", [&] { return m->GetVertex(1, true) == Point3{} && m->GetVertex(-1, false) == Point3{}; }},
      {"normal", [&] { return m->GetNormal(0, true) == Point3{}; }},
      {"texture vertex", [&] { return m->GetTexVertex(0).x == 0 && m->GetTexVertex(0).y == 0; }},
      {"map vertex", [&] { return m->GetMapVertex(1, 0) == Point3{}; }},
      {"map face", [&] {
         // The output is preset to 7 to prove that the failing call also zeroes it.
         uint32_t out[3] = {7, 7, 7};
         return !m->GetMapFaceIndices(2, 0, out) && out[0] == 0 && out[1] == 0 && out[2] == 0;
       }},
      {"face material of null", [&] { return m->GetFaceMaterial(nullptr) == nullptr; }},
      {"bone node", [&] { return skin.GetBoneNode(0) == nullptr; }},
      {"vertex bone", [&] { return skin.GetVertexBoneNodeId(0, 1) == 0 && skin.GetVertexWeight(3, 0) == 0; }},
      {"mesh query on a helper", [&] { return h->GetVertexCount() == 0 && !h->InitializeData(); }},
  };
  for (const query_case& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t before = scene.Violations().size();
    EXPECT_TRUE(c.answers_zero());
    // The violation count must grow for every case, so each bad query records at least one
    // violation.
    EXPECT_GT(scene.Violations().size(), before);
  }

  // Asking for colours and alpha that a mesh does not have is an ordinary
  // question with the answer false.
  const size_t before = scene.Violations().size();
  // Both outputs are preset to 5 to show that a false answer still zeroes them.
  Point3 colour{5, 5, 5};
  float alpha = 5;
  EXPECT_FALSE(m->GetColourVertex(0, colour));
  EXPECT_FALSE(m->GetAlphaVertex(0, alpha));
  EXPECT_EQ(colour, Point3{});
  EXPECT_EQ(alpha, 0);
  // The bone count of a vertex without bones is 0 and, unlike the bone queries above, records no
  // violation.
  EXPECT_EQ(skin.GetVertexBoneCount(9), 0);
  EXPECT_EQ(scene.Violations().size(), before);
}

TEST(max_scene, world_transforms_follow_parents_keys_and_functions_over_the_ticks) {
  max_scene scene;
  scene.SetRange(0, 4800);
  max_scene_node* parent = scene.AddNode(u"P");
  max_scene_node* child = scene.AddNode(u"C", parent);
  // The parent's translation moves along x from 0 to 10 over ticks 0 to 4800, with identity
  // rotation and unit scale.
  parent->SetLocalKeys({{0, {0, 0, 0}, Quat(), {1, 1, 1}}, {4800, {10, 0, 0}, Quat(), {1, 1, 1}}});
  // The child sits one unit up y and turns 90 degrees about z, since (0, 0, sqrt(0.5), sqrt(0.5))
  // is a half-angle quaternion.
  child->SetLocalTM(GMatrix::Compose(Point3{0, 1, 0}, Quat(0, 0, std::sqrt(0.5f), std::sqrt(0.5f)), Point3{1, 1, 1}));
  scene.Initialise(false);
  igame_node* c = scene.GetTopLevelNode(0)->GetChild(0);

  ExpectNear(c->GetWorldTM(0).Translation(), Point3{0, 1, 0});
  // At tick 2400, halfway, the parent is at x 5; adding the child's (0, 1, 0) gives (5, 1, 0).
  ExpectNear(c->GetWorldTM(2400).Translation(), Point3{5, 1, 0});
  ExpectNear(c->GetWorldTM(-100).Translation(), Point3{0, 1, 0});   // held before the first key
  ExpectNear(c->GetWorldTM(9600).Translation(), Point3{10, 1, 0});  // and after the last
  // The child's 90-degree turn takes x to y.
  ExpectNear(c->GetWorldTM(2400).VectorTransform(Point3{1, 0, 0}), Point3{0, 1, 0});
  EXPECT_TRUE(parent->IsAnimated());
  EXPECT_FALSE(child->IsAnimated());
  // The host node's transform agrees with the IGame world transform at the last key.
  ExpectNear(Point3{c->GetHostNode()->GetNodeTM(4800).GetTrans()}, Point3{10, 1, 0});

  // Rotation keys turn the shortest way; a function answers for any tick.
  child->SetLocalKeys({{0, {}, Quat(), {1, 1, 1}}, {4800, {}, Quat(0, 0, 1, 0), {1, 1, 1}}});
  // The keys run from identity to (0, 0, 1, 0), which is 180 degrees about z. Halfway along the
  // shortest path is 90 degrees, which takes x to y.
  ExpectNear(c->GetWorldTM(2400).VectorTransform(Point3{1, 0, 0}), Point3{0, 1, 0});
  child->SetLocalFunction([](int tick) { return Moved(static_cast<float>(tick), 0, 0); });
  EXPECT_TRUE(child->IsAnimated());
  // At tick 480 the parent is at x 10 * 480 / 4800 = 1, and the child's function adds 480.
  ExpectNear(c->GetWorldTM(480).Translation(), Point3{481, 0, 0});  // 480 + the parent's 1
  EXPECT_TRUE(scene.Violations().empty());
}

TEST(max_scene, each_world_transform_is_computed_once_per_node_and_tick_until_a_transform_changes) {
  // A chain of 50 nodes, each one unit up from its parent at tick 0 and two
  // units at tick 1; every evaluation of a local transform is counted.
  max_scene scene;
  int evaluations = 0;
  std::vector<max_scene_node*> chain;
  for (int i = 0; i < 50; ++i) {
    // Each node's parent is the node added just before it, so node i has i ancestors.
    chain.push_back(scene.AddNode(u"n", chain.empty() ? nullptr : chain.back()));
    chain.back()->SetLocalFunction([&evaluations](int tick) {
      ++evaluations;
      return GMatrix::Compose({0, 0, tick == 0 ? 1.0f : 2.0f}, Quat(), {1, 1, 1});
    });
  }
  for (int tick : {0, 1}) {
    evaluations = 0;
    // Nodes are visited from the top down. Without caching, each node would re-evaluate all its
    // ancestors, costing 1 + 2 + ... + 50 = 1275 evaluations; exactly 50 means one per node per
    // tick.
    for (max_scene_node* node : chain) node->GetWorldTM(tick);
    EXPECT_EQ(evaluations, 50) << tick;
    // The deepest node's z is 50 * 1 at tick 0 and 50 * 2 at tick 1.
    EXPECT_FLOAT_EQ(chain.back()->GetWorldTM(tick).Translation().z, tick == 0 ? 50.0f : 100.0f);
  }
  // A changed transform is seen below it.
  chain.front()->SetLocalTM(GMatrix::Compose({0, 0, 10}, Quat(), {1, 1, 1}));
  // The head's z becomes 10, and the 49 nodes below add 1 each, so 10 + 49 = 59. This holds only
  // if the cached tick-0 results below the head are dropped.
  EXPECT_FLOAT_EQ(chain.back()->GetWorldTM(0).Translation().z, 59.0f);
}

TEST(max_scene, object_transform_is_offset_then_node_at_the_static_frame) {
  max_scene scene;
  scene.SetRange(0, 4800, 160);
  max_scene_object* mesh = scene.AddObject(igame_kind_mesh);
  mesh->Mesh().vertices = {{1, 0, 0}};
  mesh->Mesh().normals = {{0, 0, 1}};
  max_scene_node* node = scene.AddNode(u"N", nullptr, mesh);
  node->SetLocalFunction([](int tick) { return Moved(0, 0, static_cast<float>(tick)); });
  node->SetObjectOffset(Moved(0, 2, 0));
  scene.Initialise(false);
  // Frame 3 at 160 ticks per frame is tick 480, where the node's function puts it at z 480.
  scene.SetStaticFrame(3);
  auto* m = static_cast<igame_mesh*>(node->GetIGameObject());
  // The offset (0, 2, 0) is applied and then the node's (0, 0, 480), giving (0, 2, 480).
  ExpectNear(m->GetIGameObjectTM().Translation(), Point3{0, 2, 480});
  ExpectNear(m->GetVertex(0, true), Point3{1, 0, 0});
  // The world vertex is (1, 0, 0) moved by the object transform: (1, 2, 480).
  ExpectNear(m->GetVertex(0, false), Point3{1, 2, 480});

  // World normals go through the inverse transpose: a squashed, mirrored
  // node keeps them unit length and perpendicular to the surface.
  node->SetLocalTM(GMatrix::Compose(Point3{}, Quat(), Point3{1, 1, -4}));
  node->SetObjectOffset(GMatrix());
  // Inverse transpose of scale (1, 1, -4) maps (0, 0, 1) to (0, 0, -0.25), which normalises to (0,
  // 0, -1).
  ExpectNear(m->GetNormal(0, false), Point3{0, 0, -1});
  ExpectNear(m->GetNormal(0, true), Point3{0, 0, 1});
  EXPECT_EQ(node->GetIGameObject(), m);  // the same object every time
  EXPECT_TRUE(scene.Violations().empty());
}

TEST(max_scene, faces_group_by_material_id_and_show_the_node_material) {
  max_scene scene;
  max_scene_material* red = scene.AddMaterial(u"Red");
  max_scene_material* blue = scene.AddMaterial(u"Blue");
  max_scene_material* multi = scene.AddMaterial(u"Multi", u"Multi/Sub-Object");
  multi->SetMulti(true).AddSubMaterial(red).AddSubMaterial(blue);
  max_scene_object* mesh = scene.AddObject(igame_kind_mesh);
  // Face indices 0 to 4 carry material ids 3, 0, 3, 1, 0.
  for (int id : {3, 0, 3, 1, 0}) {
    igame_face f;
    f.material_id = id;
    mesh->Mesh().faces.push_back(f);
  }
  // Channels are added as 3, then 1; the active list below comes back ascending as 1, 3.
  mesh->Mesh().AddChannel(3);
  mesh->Mesh().AddChannel(1);
  max_scene_node* with_multi = scene.AddNode(u"M", nullptr, mesh);
  max_scene_node* instance = scene.AddNode(u"I", nullptr, mesh);
  max_scene_node* bare = scene.AddNode(u"B", nullptr, mesh);
  with_multi->SetMaterial(multi);
  instance->SetMaterial(red);
  scene.Initialise(false);

  auto* m = static_cast<igame_mesh*>(with_multi->GetIGameObject());
  ASSERT_TRUE(m->InitializeData());
  const igame_int_list ids = m->GetActiveMaterialIds();
  ASSERT_EQ(ids.count, 3);
  // The active ids are unique and ascending: 3, 0, 3, 1, 0 becomes 0, 1, 3.
  EXPECT_EQ(std::vector<int>(ids.values, ids.values + 3), (std::vector<int>{0, 1, 3}));
  const igame_face_list threes = m->GetFacesOfId(3);
  ASSERT_EQ(threes.count, 2);
  // Faces with id 3 are the ones at indices 0 and 2, in mesh order.
  EXPECT_EQ(threes.faces[0]->mesh_face_index, 0);
  EXPECT_EQ(threes.faces[1]->mesh_face_index, 2);
  EXPECT_EQ(m->GetFacesOfId(2).count, 0);
  // An id no face uses gives an empty list with a null array.
  EXPECT_EQ(m->GetFacesOfId(2).faces, nullptr);
  EXPECT_EQ(m->GetFaceMaterial(threes.faces[0]), blue);  // id 3 of two subs
  // This agrees with wrapping the id by the sub-material count: 3 % 2 = 1 picks blue, and 0 picks
  // red.
  EXPECT_EQ(m->GetFaceMaterial(m->GetFacesOfId(0).faces[0]), red);
  const igame_int_list channels = m->GetActiveMapChannels();
  EXPECT_EQ(std::vector<int>(channels.values, channels.values + channels.count), (std::vector<int>{1, 3}));

  auto* i = static_cast<igame_mesh*>(instance->GetIGameObject());
  // A node with a plain material shows that material on every face, whatever the face's id.
  EXPECT_EQ(i->GetFaceMaterial(i->GetFacesOfId(3).faces[0]), red);
  auto* b = static_cast<igame_mesh*>(bare->GetIGameObject());
  // A node without a material shows null for its faces.
  EXPECT_EQ(b->GetFaceMaterial(b->GetFacesOfId(0).faces[0]), nullptr);
  EXPECT_TRUE(scene.Violations().empty());
}

// Collects the scene nodes among the dependents, as the exporter's walk does.
struct collect_nodes final : DependentEnumProc {
  std::vector<ReferenceTarget*> nodes;
  int VisitDependent(ReferenceTarget* dependent) override {
    // Null entries and non-node dependents are passed over, and the walk continues into what they
    // lead to.
    if (dependent == nullptr || dependent->GetKindQuery() != REF_KIND_SCENE_NODE) return DEP_ENUM_CONTINUE;
    nodes.push_back(dependent);
    // A node is recorded once, and SKIP keeps the walk from going through its own dependents.
    return DEP_ENUM_SKIP;
  }
};

TEST(max_scene, an_object_lists_the_nodes_that_show_it_in_creation_order) {
  max_scene scene;
  max_scene_object* shared = scene.AddObject(igame_kind_mesh);
  max_scene_object* own = scene.AddObject(igame_kind_mesh);
  max_scene_node* first = scene.AddNode(u"first", nullptr, shared);
  // The node with its own object is created between the two sharers to show that it is left out
  // and that order follows creation.
  scene.AddNode(u"other", nullptr, own);
  max_scene_node* second = scene.AddNode(u"second", nullptr, shared);
  scene.Initialise(false);

  host_object* object = static_cast<igame_node*>(second)->GetIGameObject()->GetMaxObject();
  ASSERT_NE(object, nullptr);
  ReferenceTarget* target = object->GetReferenceTarget();
  ASSERT_NE(target, nullptr);
  collect_nodes proc;
  target->DoEnumDependents(&proc);
  ASSERT_EQ(proc.nodes.size(), 2u);
  EXPECT_EQ(proc.nodes[0], static_cast<ReferenceTarget*>(first));
  EXPECT_EQ(proc.nodes[1], static_cast<ReferenceTarget*>(second));
  // The node's name is reached from the dependent.
  EXPECT_EQ(max_text::ToUtf8(static_cast<host_node*>(proc.nodes[1])->GetName16()), "second");

  // After this call, the host object answers a null reference target.
  shared->SetNoReferenceTarget();
  EXPECT_EQ(object->GetReferenceTarget(), nullptr);
}

TEST(max_scene, texts_come_in_both_host_forms) {
  max_scene scene;
  max_scene_node* node = scene.AddNode(u"Fl\u00fcgel \u2192 links");
  EXPECT_EQ(std::u16string(node->GetName16()), u"Fl\u00fcgel \u2192 links");
  // The 8-bit form keeps U+00FC as the byte 0xFC and replaces the arrow, which has no 8-bit unit,
  // with '?'.
  EXPECT_EQ(std::string(node->GetName8()), "Fl\xfcgel ? links");
  // A four-byte UTF-8 sequence becomes a surrogate pair.
  EXPECT_EQ(max_text::FromUtf8("Fl\xc3\xbcgel \xe2\x86\x92 \xf0\x9f\x9b\xa9"), u"Fl\u00fcgel \u2192 \U0001F6E9");
  EXPECT_EQ(max_text::ToUtf8(u"Fl\u00fcgel \U0001F6E9"), "Fl\xc3\xbcgel \xf0\x9f\x9b\xa9");
  // Damaged UTF-8 (a cut sequence, a lone continuation byte) becomes U+FFFD.
  EXPECT_EQ(max_text::FromUtf8("a\xc3" "b\x80"), u"a\uFFFDb\uFFFD");
}

}  // namespace
