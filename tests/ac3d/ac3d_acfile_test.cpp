// The stand-in modeller's ".ac" reader and writer, and its lists.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "hosts/ac3d/ac3d_standin.h"

namespace {

using ac3d_standin::ac_read_result;
using ac3d_standin::ReadAc;

// Uses at(), so an index past the children throws and the test fails instead of reading out of
// bounds.
ac_object* Child(const ac_object* parent, size_t i) { return parent->children.at(i); }

// ASSERT_LT leaves only this helper, so the calling test carries on after a bad index.
void ExpectVertex(const ac_object* object, size_t i, float x, float y, float z) {
  SCOPED_TRACE("vertex " + std::to_string(i));
  ASSERT_LT(i, object->vertices.size());
  EXPECT_NEAR(object->vertices[i]->x, x, 1e-5);
  EXPECT_NEAR(object->vertices[i]->y, y, 1e-5);
  EXPECT_NEAR(object->vertices[i]->z, z, 1e-5);
}

// What real models contain: CR LF, blank lines, a quoted name with blanks,
// an unknown keyword, a data text over two lines, a texture path with folders,
// a five-cornered polygon, a line and a closed line, an object without
// surfaces and display keywords of newer versions.
const char kWildModel[] =
    "AC3Db\r\n"
    "MATERIAL \"red paint\" rgb 1 0 0  amb 0.2 0.2 0.2  emis 0 0 0  spec 0.5 0.5 0.5  shi 10  trans 0\r\n"
    "\r\n"
    "OBJECT world\r\n"
    "kids 2\r\n"
    "OBJECT poly\r\n"
    "name \"left wing\"\r\n"
    "data 9\r\n"
    "abc\r\n"
    "defgh\r\n"
    "texture \"maps/wings/wing_color.png\"\r\n"
    "subdiv 0\r\n"
    "shininess_boost 3\r\n"
    "numvert 5\r\n"
    "0 0 0\r\n"
    "1 0 0\r\n"
    "1 1 0\r\n"
    "0.5 1.5 0\r\n"
    "0 1 0\r\n"
    "numsurf 3\r\n"
    "SURF 0x30\r\n"
    "mat 0\r\n"
    "refs 5\r\n"
    "0 0 0\r\n"
    "1 1 0\r\n"
    "2 1 1\r\n"
    "3 0.5 1\r\n"
    "4 0 1\r\n"
    "SURF 0x2\r\n"
    "refs 2\r\n"
    "0 0 0\r\n"
    "1 0 0\r\n"
    "SURF 0x1\r\n"
    "mat 0\r\n"
    "refs 3\r\n"
    "0 0 0\r\n"
    "1 0 0\r\n"
    "2 0 0\r\n"
    "kids 0\r\n"
    "OBJECT group\r\n"
    "name empty\r\n"
    "kids 0\r\n";

TEST(ac3d_acfile, ReadsWhatRealModelsHold) {
  ac_read_result read = ReadAc(kWildModel);
  ASSERT_TRUE(read.document) << read.error;
  const ac3d_standin::model& m = *read.document;
  ASSERT_EQ(m.palette.size(), 1u);
  EXPECT_EQ(m.palette[0]->name.value_or(""), "red paint");
  EXPECT_FLOAT_EQ(m.palette[0]->rgb[0], 1.0f);
  EXPECT_FALSE(m.palette[0]->data.has_value());

  ASSERT_EQ(m.world->children.size(), 2u);
  const ac_object* wing = Child(m.world, 0);
  EXPECT_EQ(wing->name.value_or(""), "left wing");
  EXPECT_EQ(wing->data.value_or(""), "abc\ndefgh");
  ASSERT_EQ(m.textures.size(), 1u);
  EXPECT_EQ(m.textures[0], "maps/wings/wing_color.png");
  // The wing's texture field is its index in the model's texture table.
  EXPECT_EQ(wing->texture, 0);
  ASSERT_EQ(wing->surfaces.size(), 3u);
  EXPECT_EQ(wing->surfaces[0]->corners.size(), 5u);
  EXPECT_TRUE(wing->surfaces[0]->smooth);
  EXPECT_TRUE(wing->surfaces[0]->twosided);
  EXPECT_EQ(wing->surfaces[1]->type, ac3d_standin::kLine);
  EXPECT_EQ(wing->surfaces[2]->type, ac3d_standin::kClosedLine);
  EXPECT_FLOAT_EQ(wing->surfaces[0]->corners[3].ref.u, 0.5f);
  // A corner refers to the object's own vertex, compared by pointer, not to a copy.
  EXPECT_EQ(wing->surfaces[0]->corners[3].ref.vertex, wing->vertices[3].get());

  const ac_object* empty = Child(m.world, 1);
  EXPECT_EQ(empty->kind, ac3d_standin::object_kind::group);
  EXPECT_EQ(empty->name.value_or(""), "empty");
  EXPECT_TRUE(empty->vertices.empty());

  ASSERT_EQ(read.notices.size(), 1u);
  EXPECT_EQ(read.notices[0], "line 13: unknown keyword 'shininess_boost' skipped");
}

TEST(ac3d_acfile, HierarchyIsHeldInWorldSpace) {
  // The group is moved by (10, 0, 0) and turned a quarter about y; its child
  // is moved by (0, 2, 0) in the group's frame.
  const char text[] =
      "AC3Db\n"
      "OBJECT world\n"
      "kids 1\n"
      "OBJECT group\n"
      "name \"g\"\n"
      "rot 0 0 1  0 1 0  -1 0 0\n"
      "loc 10 0 0\n"
      "numvert 1\n"
      "1 0 0\n"
      "kids 1\n"
      "OBJECT poly\n"
      "name \"c\"\n"
      "loc 0 2 0\n"
      "numvert 1\n"
      "1 0 0\n"
      "kids 0\n";
  ac_read_result read = ReadAc(text);
  ASSERT_TRUE(read.document) << read.error;
  const ac_object* group = Child(read.document->world, 0);
  const ac_object* child = Child(group, 0);
  // The group vertex (1, 0, 0), turned by the rows (0 0 1), (0 1 0), (-1 0 0), gives (0, 0, -1);
  // moved by (10, 0, 0) it becomes (10, 0, -1).
  ExpectVertex(group, 0, 10, 0, -1);
  // The child's vertex also turns to (0, 0, -1). Its loc (0, 2, 0) is unchanged by the turn, and
  // both are added to the group's (10, 0, 0), giving (10, 2, -1).
  ExpectVertex(child, 0, 10, 2, -1);
  // world_loc is the child's position after its parents are applied; only its y is checked.
  EXPECT_DOUBLE_EQ(child->world_loc[1], 2.0);
}

TEST(ac3d_acfile, RefusesDamagedFilesWithTheLine) {
  struct damaged {
    const char* text;
    const char* error;
  };
  // Each expected error gives the line where reading stopped and the reason. The first two cases
  // lack the AC3Db header line.
  const damaged cases[] = {
      {"", "line 1: not an AC3D file"},
      {"OBJECT world\nkids 0\n", "line 1: not an AC3D file"},
      // Cut inside an object's own records: refused even below a short kids list.
      {"AC3Db\nOBJECT world\nkids 2\nOBJECT poly\nname \"x\"\n", "line 5: 'kids' expected (the file ends early)"},
      {"AC3Db\nOBJECT world\nkids 1\nMATERIAL \"x\"\n", "line 4: OBJECT expected, found 'MATERIAL'"},
      {"AC3Db\nOBJECT poly\nnumvert 3\n0 0 0\n", "line 3: vertex count 3 is more than the file holds"},
      {"AC3Db\nOBJECT poly\nnumvert 2\n0 0 0\n1 zero 0\nkids 0\n", "line 5: 'zero' is not a number"},
      {"AC3Db\nOBJECT poly\nnumvert 1\n0 0\nkids 0\n", "line 4: a vertex needs three numbers"},
      {"AC3Db\nOBJECT poly\nnumvert 1\n0 0 0\nnumsurf 1\nSURF 0x0\nrefs 1\n1 0 0\nkids 0\n",
       "line 8: vertex index 1 out of range (the object has 1 vertices)"},
      {"AC3Db\nOBJECT poly\nnumsurf 1\nSURF 0x0\nmat 0\nkids 0\n", "line 6: 'refs' expected before 'kids'"},
      {"AC3Db\nOBJECT poly\nnumsurf 1\nrefs 0\nkids 0\n", "line 4: SURF expected, found 'refs'"},
      {"AC3Db\nOBJECT poly\nname \"open\nkids 0\n", "line 3: a quoted text has no closing '\"'"},
      {"AC3Db\nOBJECT poly\ndata 20\nshort\nkids 0\n", "line 5: data text of 20 characters (the file ends early)"},
      {"AC3Db\nOBJECT poly\nnumvert -1\nkids 0\n", "line 3: '-1' is not a valid vertex count"},
      {"AC3Db\nOBJECT poly\nloc 1 2\nkids 0\n", "line 3: 'loc' needs three numbers"},
      {"AC3Db\nOBJECT poly\nloc 1 2 nan\nkids 0\n", "line 3: 'nan' is not a number"},
      {"AC3Db\nOBJECT poly\nnumsurf 1\nSURF 0xZZ\n", "line 4: '0xZZ' is not a valid number"},
      {"AC3Db\nOBJECT poly\nname \"a\"\nOBJECT poly\n", "line 4: 'kids' expected before 'OBJECT'"},
      {"AC3Db\nMATERIAL \"m\" rgb 1 1\n", "line 2: material field 'rgb' needs 3 numbers"},
      {"AC3Db\nOBJECT poly\nnumvert 1\n", "line 3: vertex count 1 is more than the file holds"},
  };
  for (const damaged& c : cases) {
    SCOPED_TRACE(c.text);
    ac_read_result read = ReadAc(c.text);
    EXPECT_FALSE(read.document);
    // rfind with position 0 is a starts-with test, so the reader may add text after the expected
    // message.
    EXPECT_EQ(read.error.rfind(c.error, 0), 0u) << "got: " << read.error;
  }
}

// Files that end inside a kids list keep what they hold, with one notice for
// each object that declares more children than the file has.
TEST(ac3d_acfile, FileEndingInsideAKidsListKeepsWhatItHolds) {
  struct short_case {
    const char* what;
    const char* text;
    std::vector<std::string> notices;
    std::vector<std::string> names;  // depth-first below the world
  };
  const std::vector<short_case> cases = {
      {"no child at all", "AC3Db\nOBJECT world\nkids 1\n", {"line 3: object 'world' declares 1 children, 0 present"}, {}},
      {"blank lines after the last child",
       "AC3Db\nOBJECT world\nkids 2\nOBJECT poly\nname \"x\"\nkids 0\n\n  \n",
       {"line 8: object 'world' declares 2 children, 1 present"},
       {"x"}},
      {"short at two levels",
       "AC3Db\nOBJECT world\nkids 3\nOBJECT group\nname \"a\"\nkids 2\nOBJECT poly\nname \"b\"\nkids 0",
       {"line 9: object 'a' declares 2 children, 1 present", "line 9: object 'world' declares 3 children, 1 present"},
       {"a", "b"}},
      {"a count far past the file", "AC3Db\nOBJECT world\nkids 1000000\nOBJECT poly\nname \"x\"\nkids 0\n",
       {"line 6: object 'world' declares 1000000 children, 1 present"},
       {"x"}},
  };
  for (const short_case& c : cases) {
    SCOPED_TRACE(c.what);
    ac_read_result read = ReadAc(c.text);
    ASSERT_TRUE(read.document) << read.error;
    EXPECT_EQ(read.notices, c.notices);
    std::vector<std::string> names;
    // Follows only the first child at each level, which is enough because every object in these
    // cases has at most one child.
    for (const ac_object* o = read.document->world; !o->children.empty(); o = o->children[0])
      names.push_back(o->children[0]->name.value_or(""));
    EXPECT_EQ(names, c.names);
  }
}

// Notices are listed up to a limit and then only counted, so a file full of
// unknown keywords cannot make an endless report.
TEST(ac3d_acfile, NoticesPastTheLimitAreCounted) {
  std::string text = "AC3Db\n";
  for (int i = 0; i < 250; ++i) text += "unknown" + std::to_string(i) + "\n";
  text += "OBJECT world\nkids 0\n";
  ac_read_result read = ReadAc(text);
  ASSERT_TRUE(read.document) << read.error;
  ASSERT_EQ(read.notices.size(), 101u);
  EXPECT_EQ(read.notices[0], "line 2: unknown keyword 'unknown0' skipped");
  EXPECT_EQ(read.notices[99], "line 101: unknown keyword 'unknown99' skipped");
  EXPECT_EQ(read.notices[100], "150 more notices not listed");
}

// Objects that name one texture path share its entry in the texture table.
TEST(ac3d_acfile, TexturePathsAreEntriedOnce) {
  std::string text = "AC3Db\nOBJECT world\nkids 4\n";
  // Table indexes follow first appearance: a.png 0, b.png 1, a.png again 0, c.png 2.
  for (const char* path : {"a.png", "b.png", "a.png", "c.png"}) {
    text += std::string("OBJECT poly\ntexture \"") + path + "\"\nkids 0\n";
  }
  ac_read_result read = ReadAc(text);
  ASSERT_TRUE(read.document) << read.error;
  EXPECT_EQ(read.document->textures, (std::vector<std::string>{"a.png", "b.png", "c.png"}));
  std::vector<int> ids;
  for (const ac_object* o : read.document->world->children) ids.push_back(o->texture);
  EXPECT_EQ(ids, (std::vector<int>{0, 1, 0, 2}));
}

TEST(ac3d_acfile, RefusesNestingDeeperThanItsLimit) {
  std::string text = "AC3Db\n";
  // Builds 1000 groups, each with one child, then the innermost poly. Only the wording of the
  // error is checked, not the depth at which reading stops.
  for (int i = 0; i < 1000; ++i) text += "OBJECT group\nkids 1\n";
  text += "OBJECT poly\nkids 0\n";
  ac_read_result read = ReadAc(text);
  EXPECT_FALSE(read.document);
  EXPECT_NE(read.error.find("nested deeper"), std::string::npos) << read.error;
}

TEST(ac3d_acfile, SavedModelReadsBackTheSame) {
  const char text[] =
      "AC3Db\n"
      "MATERIAL \"m\" rgb 0.5 0.25 1  amb 0.2 0.2 0.2  emis 0 0 0  spec 0.5 0.5 0.5  shi 10  trans 0\n"
      "OBJECT world\n"
      "kids 1\n"
      "OBJECT group\n"
      "name \"outer\"\n"
      "loc 1 2 3\n"
      "kids 1\n"
      "OBJECT poly\n"
      "name \"inner part\"\n"
      "data 3\n"
      "xyz\n"
      "texture \"t/a.png\"\n"
      "url \"45\"\n"
      "crease 30\n"
      "loc 0 0 -1\n"
      "numvert 3\n"
      "0 0 0\n"
      "1 0 0\n"
      "0 1 0\n"
      "numsurf 1\n"
      "SURF 0x20\n"
      "mat 0\n"
      "refs 3\n"
      "0 0 0\n"
      "1 1 0\n"
      "2 0 1\n"
      "kids 0\n";
  // The sample covers every object field checked after saving: name, data, texture, url, crease,
  // loc and a two-sided surface.
  ac_read_result first = ReadAc(text);
  ASSERT_TRUE(first.document) << first.error;
  const std::string saved = ac3d_standin::WriteAc(*first.document);
  // loc relative to the parent, vertices relative to their object.
  EXPECT_NE(saved.find("name \"outer\"\nloc 1 2 3\n"), std::string::npos) << saved;
  // In the saved text, loc directly follows the inner object's texture line, so url and crease are
  // not written between them.
  EXPECT_NE(saved.find("name \"inner part\"\ndata 3\nxyz\ntexture \"t/a.png\"\nloc 0 0 -1\n"), std::string::npos)
      << saved;
  ac_read_result second = ReadAc(saved);
  ASSERT_TRUE(second.document) << second.error;
  // Writing what was read back gives the same text, so the writer's output is stable.
  EXPECT_EQ(ac3d_standin::WriteAc(*second.document), saved);
  const ac_object* inner = Child(Child(second.document->world, 0), 0);
  // Inner's world offset is (1, 2, 3) plus (0, 0, -1) = (1, 2, 2), so its vertex (1, 0, 0) lands
  // at (2, 2, 2).
  ExpectVertex(inner, 1, 2, 2, 2);
  EXPECT_EQ(inner->url.value_or(""), "45");
  EXPECT_FLOAT_EQ(inner->crease.value_or(0), 30.0f);
  EXPECT_TRUE(inner->surfaces[0]->twosided);
  EXPECT_FLOAT_EQ(second.document->palette[0]->rgb[1], 0.25f);
}

TEST(ac3d_acfile, ExampleModelLoads) {
  // Reads an example model from the source tree and expects no notices.
  ac_read_result read = ac3d_standin::ReadAcFile(std::string(ORVEX_SOURCE_DIR) + "/examples/ac3d/hangar.ac");
  ASSERT_TRUE(read.document) << read.error;
  EXPECT_TRUE(read.notices.empty());
  const ac_object* hangar = Child(read.document->world, 0);
  ASSERT_EQ(hangar->children.size(), 3u);
  int textured = 0;
  // A part counts as textured when its texture index is 0 or more.
  for (const ac_object* part : hangar->children) textured += part->texture >= 0 ? 1 : 0;
  EXPECT_EQ(textured, 2);
  EXPECT_EQ(Child(hangar, 2)->name.value_or(""), "Door_Virtual");
  // Texture paths are taken beside the model.
  EXPECT_EQ(read.document->textures[0], std::string(ORVEX_SOURCE_DIR) + "/examples/ac3d/textures/hangar_wall_color.png");
}

}  // namespace

namespace {

// Walks the next pointers from this node to the end; every node's data must point to an int.
std::vector<int> Items(ac_list* list) {
  std::vector<int> items;
  for (; list != nullptr; list = list->next) items.push_back(*static_cast<int*>(list->data));
  return items;
}

}  // namespace

// The host's lists remember their ends: appends to lists built side by side,
// to a list whose nodes were freed and made again, and through a later node of
// a list, all land at that list's end.
TEST(ac3d_host_lists, AppendsLandAtTheEndOfTheirOwnList) {
  ac3d_standin::Reset();
  int n[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  ac_list* a = nullptr;
  ac_list* b = nullptr;
  // a and b grow in turn, one node each, so every append comes right after one to the other list.
  for (int i = 0; i < 3; ++i) {
    list_add_item(&a, &n[i]);
    list_add_item(&b, &n[9 - i]);
  }
  EXPECT_EQ(Items(a), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(Items(b), (std::vector<int>{9, 8, 7}));

  // New nodes may take the freed nodes' addresses; they belong to the new list.
  list_free(&a);
  EXPECT_EQ(a, nullptr);
  ac_list* c = nullptr;
  for (int i = 3; i < 6; ++i) list_add_item(&c, &n[i]);
  // b is appended to after c was built, possibly from nodes that reuse a's freed addresses, and
  // must still end with 6.
  list_add_item(&b, &n[6]);
  EXPECT_EQ(Items(c), (std::vector<int>{3, 4, 5}));
  EXPECT_EQ(Items(b), (std::vector<int>{9, 8, 7, 6}));

  // Through a later node: the same chain grows at its end.
  ac_list* middle = b->next;
  list_add_item(&middle, &n[0]);
  list_add_item(&b, &n[1]);
  EXPECT_EQ(Items(b), (std::vector<int>{9, 8, 7, 6, 0, 1}));
  // list_count agrees with the six items walked above.
  EXPECT_EQ(list_count(b), 6);

  list_free(&b);
  list_free(&c);
  // After both frees, no violations are recorded and no list nodes remain with the host.
  EXPECT_TRUE(ac3d_standin::standin().violations.empty());
  EXPECT_TRUE(ac3d_standin::standin().list_nodes.empty());
  ac3d_standin::Reset();
}
