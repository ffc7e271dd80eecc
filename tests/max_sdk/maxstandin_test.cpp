// The 3ds Max stand-in runtime: host heap, host tables and strings, the host
// interface and the dependents walk.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/max_sdk/max_sdk_test_support.h"

using namespace max_sdk_test;

namespace {

// Counts blocks across alloc, realloc and free. Freeing null is accepted, while freeing a foreign
// pointer and a second free are each recorded.
TEST(host_heap, counts_live_blocks_and_refuses_foreign_frees) {
  size_t before = max_heap_live_blocks();
  void* a = max_heap_alloc(16);
  // A zero-byte request still yields a non-null block that counts as live.
  void* b = max_heap_alloc(0);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(max_heap_live_blocks(), before + 2);
  // Realloc replaces the block rather than adding one, so the count stays at two.
  a = max_heap_realloc(a, 4096);
  EXPECT_EQ(max_heap_live_blocks(), before + 2);
  max_heap_free(a);
  max_heap_free(b);
  max_heap_free(nullptr);
  EXPECT_EQ(max_heap_live_blocks(), before);
  // Freeing null added no violation.
  EXPECT_TRUE(winstandin::Journal().violations.empty());

  int local = 0;
  max_heap_free(&local);  // not the host heap's: recorded, not freed
  max_heap_free(b);       // freed twice: the same
  EXPECT_EQ(winstandin::Journal().violations.size(), 2u);
}

// Deriving from MaxHeapOperators sends new and delete of the type through the host heap, one block
// per object.
struct counted : MaxHeapOperators {
  int value = 5;
};

TEST(host_heap, objects_with_host_heap_operators_live_on_it) {
  size_t before = max_heap_live_blocks();
  auto* object = new counted();
  EXPECT_EQ(max_heap_live_blocks(), before + 1);
  delete object;
  EXPECT_EQ(max_heap_live_blocks(), before);
}

TEST(host_tables, insert_copy_count_and_delete) {
  size_t before = max_heap_live_blocks();
  {
    Tab<int> table;
    EXPECT_EQ(table.Count(), 0);
    const int values[] = {1, 2, 3};
    // Append returns the index of the first appended element: 0 in an empty table.
    EXPECT_EQ(table.Append(3, values), 0);
    const int middle[] = {9, 8};
    // Insert returns the index it inserted at. {1,2,3} becomes {1,9,8,2,3}.
    EXPECT_EQ(table.Insert(1, 2, middle), 1);
    EXPECT_EQ(table.Count(), 5);
    std::vector<int> seen;
    for (int i = 0; i < table.Count(); ++i) seen.push_back(table[i]);
    EXPECT_EQ(seen, (std::vector<int>{1, 9, 8, 2, 3}));
    // Delete(1, 3) removes 9, 8 and 2, leaving {1,3}, and returns the start index 1.
    EXPECT_EQ(table.Delete(1, 3), 2);
    EXPECT_EQ(table[1], 3);
    // SetCount(4) grows {1,3} to four elements and returns the new count.
    EXPECT_EQ(table.SetCount(4), 4);
    EXPECT_EQ(table[3], 0);  // new elements are zeroed
    // The whole table is one host-heap block, however many elements it holds.
    EXPECT_EQ(max_heap_live_blocks(), before + 1);  // one block, on the host heap
    table.ZeroCount();
    EXPECT_EQ(table.Count(), 0);
    EXPECT_TRUE(winstandin::Journal().violations.empty());
  }
  EXPECT_EQ(max_heap_live_blocks(), before);  // freed with the table
}

// Out-of-range requests answer -1, null or 0, and the table keeps its two elements and their
// values.
TEST(host_tables, answer_requests_out_of_range_without_touching_memory) {
  Tab<int> table;
  const int values[] = {1, 2};
  table.Append(2, values);
  // Index 3 lies past the end of a two-element table.
  EXPECT_EQ(table.Insert(3, 1, values), -1);
  EXPECT_EQ(table.Insert(-1, 1, values), -1);
  // Deleting 2 elements from index 1 would run one past the end.
  EXPECT_EQ(table.Delete(1, 2), -1);
  EXPECT_EQ(table.Delete(-1, 1), -1);
  EXPECT_EQ(table.SetCount(-1), -1);
  EXPECT_EQ(table.Addr(2), nullptr);
  table[7] = 42;  // lands in a spare element
  // Reading out of range answers 0.
  EXPECT_EQ(table[-1], 0);
  EXPECT_EQ(table.Count(), 2);
  // The sum 1 + 2 shows that the write at [7] touched neither real element.
  EXPECT_EQ(table[0] + table[1], 3);
  EXPECT_EQ(winstandin::Journal().violations.size(), 7u);
  char* block = nullptr;
  // Copying into a null block at index 0 creates the block, and TBCount reads its element count of
  // 2 back.
  EXPECT_EQ(TBCopy(&block, 0, 2, values, sizeof(int)), 0);
  EXPECT_EQ(TBCount(block), 2);
  // Index 3 lies beyond the block's count of 2.
  EXPECT_EQ(TBCopy(&block, 3, 1, values, sizeof(int)), -1);
  // zfree frees the block and also nulls the caller's pointer.
  zfree(reinterpret_cast<void**>(&block));
  EXPECT_EQ(block, nullptr);
}

TEST(host_strings, keep_their_text_on_the_host_heap) {
  size_t before = max_heap_live_blocks();
  {
    WStr wide(u"Objects   = 3");
    // The byte after caf is a single character, so the length is 4.
    CStr narrow("caf\xe9");
    // Each string holds one host-heap block for its text.
    EXPECT_EQ(max_heap_live_blocks(), before + 2);
    EXPECT_EQ(std::u16string(wide.data()), u"Objects   = 3");
    EXPECT_EQ(wide.Length(), 13);
    EXPECT_EQ(narrow.Length(), 4);
    WStr copy = wide;
    // Assigning empty text leaves a readable empty string of length 0.
    copy = u"";
    EXPECT_EQ(copy.Length(), 0);
    EXPECT_EQ(std::u16string(copy.data()), u"");
    // A null source also gives a readable empty string.
    WStr empty(nullptr);
    EXPECT_EQ(std::u16string(empty.data()), u"");
    auto* line = new WStr(u"line");  // a summary line: object and text on the host heap
    EXPECT_EQ(max_heap_live_blocks(), before + 4);
    delete line;
  }
  EXPECT_EQ(max_heap_live_blocks(), before);
}

// Only APP_PLUGCFG_DIR answers the configured folder. Other ids, such as 8 and -1, answer empty
// strings.
TEST(host_interface, answers_the_main_window_folder_9_and_nothing_else) {
  Interface* host = GetCOREInterface();
  ASSERT_NE(host, nullptr);
  HWND window = winstandin::CreateHostWindow(u"3ds Max");
  maxstandin::SetMainWindow(window);
  maxstandin::SetConfigFolder(u"/tmp/plugcfg\u00e9");
  EXPECT_EQ(host->GetMAXHWnd(), window);
  EXPECT_EQ(std::u16string(host->GetDirW(APP_PLUGCFG_DIR)), u"/tmp/plugcfg\u00e9");
  // The narrow form gives the folder with its last character as one Latin-1 byte.
  EXPECT_EQ(std::string(host->GetDirA(APP_PLUGCFG_DIR)), "/tmp/plugcfg\xe9");
  EXPECT_EQ(std::u16string(host->GetDirW(8)), u"");
  EXPECT_EQ(std::string(host->GetDirA(-1)), "");

  // A start, one update and an end form one journal entry. It keeps the narrow title as wide text
  // and the update values in order.
  host->ProgressStartA("Exporting file...", TRUE, nullptr, nullptr);
  host->ProgressUpdateW(75, TRUE, nullptr);
  host->ProgressEnd();
  ASSERT_EQ(winstandin::Journal().progress.size(), 1u);
  EXPECT_EQ(winstandin::Journal().progress[0].title, u"Exporting file...");
  EXPECT_EQ(winstandin::Journal().progress[0].updates, std::vector<int>{75});
}

// A reference target that reports itself as a scene node.
struct node : ReferenceTarget {
  int GetKindQuery() const override { return REF_KIND_SCENE_NODE; }
};

// Collects scene nodes and does not look past them.
struct find_nodes : DependentEnumProc {
  // Every dependent handed to the procedure, in call order.
  std::vector<ReferenceTarget*> visited;
  std::vector<ReferenceTarget*> nodes;
  // Reaching this dependent halts the walk; null matches no real dependent.
  ReferenceTarget* halt_at = nullptr;
  int VisitDependent(ReferenceTarget* dependent) override {
    visited.push_back(dependent);
    // Checked before the node test, so halting works on nodes too.
    if (dependent == halt_at) return DEP_ENUM_HALT;
    if (dependent != nullptr && dependent->GetKindQuery() == REF_KIND_SCENE_NODE) {
      nodes.push_back(dependent);
      // Skip: the walk does not descend into the node's own dependents.
      return DEP_ENUM_SKIP;
    }
    return DEP_ENUM_CONTINUE;
  }
};

// The walk starts at object itself and visits each target once. The skip at first hides
// behind_node, and the cycle back to object is not followed.
TEST(dependents_walk, visits_each_once_depth_first_with_skip_and_halt) {
  ReferenceTarget object;
  ReferenceTarget modifier;
  node first;
  node second;
  node behind_node;
  object.AddDependent(&first);
  object.AddDependent(&modifier);
  modifier.AddDependent(&second);
  modifier.AddDependent(&object);  // a cycle
  first.AddDependent(&behind_node);
  object.AddDependent(nullptr);    // refused

  find_nodes walk;
  // 0 for a walk that ran to its end.
  EXPECT_EQ(object.DoEnumDependents(&walk), 0);
  EXPECT_EQ(walk.visited, (std::vector<ReferenceTarget*>{&object, &first, &modifier, &second}));
  EXPECT_EQ(walk.nodes, (std::vector<ReferenceTarget*>{&first, &second}));

  find_nodes halted;
  halted.halt_at = &first;
  // Halting at first answers 1 after two visits, to object and then first.
  EXPECT_EQ(object.DoEnumDependents(&halted), 1);
  EXPECT_EQ(halted.visited.size(), 2u);
  // A null procedure answers 0 without walking.
  EXPECT_EQ(object.DoEnumDependents(nullptr), 0);
  EXPECT_EQ(winstandin::Journal().violations.size(), 2u);
}

}  // namespace
