// The order of the object walk: objects, reference files, children and
// siblings are visited depth-first in the host's order (an object, then the
// objects of its reference file, then its children, then its next sibling),
// and the walk's log lines and nodes come in that order.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "project_plugin_cinema4d/source/c4d_orvex_walk.h"
#include "tests/c4d_export/c4d_export_fixture.h"
#include "tests/c4d_export/c4d_export_walk_support.h"

namespace c4d_export_test {
namespace {

class walk_test : public save_test {
 protected:
  // The walk as the drivers run it; answers the nodes as "name<parent" lines.
  std::string Walk() {
    c4d_orvex_export_context context;
    c4d_orvex_node root(tmstring("top"), nullptr, tmmatrix4d());
    orvex_test::WalkDocument(context, Handle(*doc_), true, root);
    std::string nodes;
    for (c4d_orvex_node* node : context.nodes) {
      const c4d_orvex_node* parent = &root;
      bool found = false;
      for (c4d_orvex_node* candidate : context.nodes) {
        for (c4d_orvex_node* child : candidate->children) found = found || child == node;
        if (found) {
          parent = candidate;
          break;
        }
      }
      bool under_root = false;
      for (c4d_orvex_node* child : root.children) under_root = under_root || child == node;
      nodes += orvex_test::Narrow(node->name) + "<" +
               (found ? orvex_test::Narrow(parent->name) : (under_root ? "top" : "none")) +
               (node->object == nullptr ? " copy" : "") + "\n";
    }
    errors_ = Texts(context.errors);
    return nodes;
  }

  // The walk's log without the line prefixes: every OBJECT, XREF and ERROR
  // line with its indent. Each OBJECT line must be followed by its two matrix
  // lines with the same indent.
  std::string WalkLog() {
    std::istringstream lines(History());
    std::vector<std::string> all;
    for (std::string line; std::getline(lines, line);) all.push_back(line.size() > 32 ? line.substr(32) : "");
    std::string out;
    for (size_t i = 0; i < all.size(); ++i) {
      const std::string& line = all[i];
      const size_t object = line.find("OBJECT '");
      if (object != std::string::npos) {
        const std::string indent = line.substr(0, object - 4);
        EXPECT_TRUE(i + 2 < all.size() && all[i + 1].rfind(indent + "      matg = ", 0) == 0 &&
                    all[i + 2].rfind(indent + "      matl = ", 0) == 0)
            << line;
        out += line.substr(0, line.find("  pointer=")) + "\n";
      } else if (line.find("XREF FILENAME") != std::string::npos || line.find("ERROR") != std::string::npos) {
        out += line + "\n";
      }
    }
    return out;
  }
};

TEST_F(walk_test, objects_reference_files_children_and_siblings_in_host_order) {
  object& a = doc_->AddObject(u"A", kNull);
  object& a1 = AddChildQuad(a, u"A1");
  a1.AddChild(u"A11", kNull);
  object& ref = a.AddChild(u"RefX", kReference);
  ref.data.SetFilename(1000, u"x.c4d");
  ref.AddChild(u"RefKid", kNull);
  a.AddChild(u"A2", kNull);
  doc_->AddObject(u"Inst", kInstance).data.SetLink(1001, &a);
  object& b = doc_->AddObject(u"B", kNull);
  b.AddChild(u"Dup", kReference).data.SetFilename(1000, u"x.c4d");
  b.AddChild(u"B_dummy_virtual", kNull).AddChild(u"B2", kNull);
  host_->RegisterFile(u"x.c4d", [](document& d) {
    object& x0 = d.AddObject(u"X0", kNull);
    x0.AddChild(u"RefY", kReference).data.SetFilename(1000, u"y.c4d");
    x0.AddChild(u"X2", kNull);
    d.AddObject(u"X3", kNull);
  });
  host_->RegisterFile(u"y.c4d", [](document& d) { d.AddObject(u"Y0", kNull).AddChild(u"Y1", kNull); });

  EXPECT_EQ(Walk(),
            "A<top\nA1<A\nA11<A1\nX0<A\nY0<X0\nY1<Y0\nX2<X0\nX3<A\nRefKid<A\nA2<A\n"
            "Inst<top copy\nA1<Inst copy\nA11<A1 copy\nX0<Inst copy\nY0<X0 copy\nY1<Y0 copy\nX2<X0 copy\n"
            "X3<Inst copy\nRefKid<Inst copy\nA2<Inst copy\n"
            "B<top\nB2<B\n");
  EXPECT_EQ(errors_, (std::vector<std::string>{"ERROR:  duplicate xref found. please use instance's to clone xref's.\n"}));
  EXPECT_EQ(WalkLog(),
            "    OBJECT 'A': type=5140('Null')\n"
            "        OBJECT 'A1': type=5100('Polygon')\n"
            "            OBJECT 'A11': type=5140('Null')\n"
            "        OBJECT 'RefX': type=200000118('Reference')\n"
            "      XREF FILENAME = 'x.c4d'\n"
            "            OBJECT 'X0': type=5140('Null')\n"
            "                OBJECT 'RefY': type=200000118('Reference')\n"
            "      XREF FILENAME = 'y.c4d'\n"
            "                    OBJECT 'Y0': type=5140('Null')\n"
            "                        OBJECT 'Y1': type=5140('Null')\n"
            "                OBJECT 'X2': type=5140('Null')\n"
            "            OBJECT 'X3': type=5140('Null')\n"
            "            OBJECT 'RefKid': type=5140('Null')\n"
            "        OBJECT 'A2': type=5140('Null')\n"
            "    OBJECT 'Inst': type=5126('Instance')\n"
            "    OBJECT 'B': type=5140('Null')\n"
            "        OBJECT 'Dup': type=200000118('Reference')\n"
            "ERROR:  duplicate xref found. please use instance's to clone xref's.\n"
            "        OBJECT 'B_dummy_virtual': type=5140('Null')\n"
            "            OBJECT 'B2': type=5140('Null')\n");
}

// A selected child of an unselected parent: its subtree with it, the parent
// and its other children not, and the child's node under no parent.
TEST_F(walk_test, selection_exports_the_selected_subtrees_only) {
  object& p = doc_->AddObject(u"P", kNull);
  object& c = p.AddChild(u"C", kNull);
  c.AddChild(u"CC", kNull);
  p.AddChild(u"D", kNull);
  object& e = doc_->AddObject(u"E", kNull);
  e.AddChild(u"EC", kNull);
  doc_->selection = {&c, &e};
  EXPECT_EQ(Walk(), "C<none\nCC<C\nE<top\nEC<E\n");
  EXPECT_EQ(WalkLog(),
            "        OBJECT 'C': type=5140('Null')\n"
            "            OBJECT 'CC': type=5140('Null')\n"
            "    OBJECT 'E': type=5140('Null')\n"
            "        OBJECT 'EC': type=5140('Null')\n");
}

}  // namespace
}  // namespace c4d_export_test
