#include "project_plugin_cinema4d/source/c4d_orvex_walk.h"

#include <cmath>
#include <vector>

#include "core/tmmodule.h"
#include "models/tmsimulator_place.h"
#include "project_plugin_cinema4d/source/c4d_orvex_export_context.h"
#include "project_plugin_cinema4d/source/c4d_orvex_material.h"
#include "project_plugin_cinema4d/source/c4d_orvex_text.h"

namespace {

using c4d_orvex_text::Join;

constexpr int32_t kInstanceLink = 1001;
constexpr int32_t kReferenceFile = 1000;
constexpr int32_t kLoadObjectsAndMaterials = 3;

// The log's indent of a walk depth: four blanks a level, written with the
// line it belongs to (one log record, not one a level).
tmstring Indent(uint32_t depth) {
  tmstring indent;
  for (uint32_t i = 0; i < depth; ++i) indent.AppendLiteral("    ");
  return indent;
}

// One matrix line: the indent and the first six values, then the last six.
void LogMatrixLine(const tmstring& indent, const tmliteral& first_format, const tmliteral& second_format,
                   const double values[12]) {
  tmlog_argument_list first;
  first.AddString(&indent);
  for (int i = 0; i < 6; ++i) first.AddFloat64(values[i]);
  c4d_orvex_text::Log(first_format, first);
  tmlog_argument_list second;
  for (int i = 6; i < 12; ++i) second.AddFloat64(values[i]);
  c4d_orvex_text::Log(second_format, second);
}

// The host's matrices as they are, values in the order o, a1, a2, a3.
void LogMatrices(const tmstring& indent, const double global[12], const double local[12]) {
  LogMatrixLine(indent, "%s      matg = %f %f %f   %f %f %f", "  %f %f %f  %f %f %f\n", global);
  LogMatrixLine(indent, "%s      matl = %f %f %f   %f %f %f", "  %f %f %f  %f %f %f\n\n", local);
}

void NonFiniteMatrix(c4d_orvex_export_context& context, const tmstring& name) {
  c4d_orvex_export::AddError(context, Join("ERROR:  object '", name, "' has a matrix that is not finite, not exported\n"),
                             true);
}

// G, or G x R inside a reference file (R applied after the object's own).
tmmatrix4d PlacedMatrix(const tmmatrix4d& global, const tmmatrix4d* reference) {
  return reference != nullptr ? reference->Multiply(global) : global;
}

c4d_orvex_node* MakeNode(c4d_orvex_export_context& context, const tmstring& name, c4dhost_object object,
                         const tmmatrix4d& matrix, c4d_orvex_node* reference, c4d_orvex_node* parent) {
  // No node without its place in the list; the room grows by half, so that
  // many nodes cost linear time.
  if (context.nodes.Count() == context.nodes.Capacity()) context.nodes.Reserve(context.nodes.Count() * 3 / 2 + 16);
  c4d_orvex_node* node = new c4d_orvex_node(name, object, matrix);
  context.nodes.PushBack(node);
  node->reference = reference;
  if (parent != nullptr) parent->children.PushBack(node);
  return node;
}

void AddVirtual(c4d_orvex_export_context& context, const tmstring& name, const tmmatrix4d& matrix,
                const c4d_object& object) {
  c4d_orvex_virtual_record record;
  record.name = name;
  record.matrix = matrix;
  record.object = object.Get();
  context.virtual_records.PushBackMove(static_cast<c4d_orvex_virtual_record&&>(record));
}

// A node of the subtree to copy, with the number of children it had when the
// instance was reached. Children lists only grow, so the first `children`
// entries are the subtree as it stood: an instance placed inside the subtree
// it copies must not copy its own copies again.
struct frozen_node {
  c4d_orvex_node* node;
  uint64_t children;
};

// The subtree of `source` depth-first, parents before their children. Without
// recursion: a subtree can span a chain of reference files thousands of levels
// deep, and the host's stack is not ours to size.
void Freeze(c4d_orvex_node* source, std::vector<frozen_node>& out) {
  struct pending {
    uint64_t entry;  // in out
    uint64_t next_child;
  };
  std::vector<pending> stack;
  out.push_back(frozen_node{source, source->children.Count()});
  stack.push_back(pending{0, 0});
  while (!stack.empty()) {
    pending& top = stack.back();
    const frozen_node entry = out[top.entry];
    if (top.next_child == entry.children) {
      stack.pop_back();
      continue;
    }
    c4d_orvex_node* child = entry.node->children[top.next_child++];
    out.push_back(frozen_node{child, child->children.Count()});
    stack.push_back(pending{out.size() - 1, 0});
  }
}

// Copies the frozen subtree in its order: the first copy takes the instance's
// name and goes under `parent`, every other one the name of the node it copies
// and goes under the copy of that node's parent.
void Expand(c4d_orvex_export_context& context, const tmstring& name, const std::vector<frozen_node>& frozen,
            c4d_orvex_node* parent, const tmmatrix4d& inverse_link, const tmmatrix4d& instance_world) {
  struct open_copy {
    c4d_orvex_node* copy;
    uint64_t children_left;
  };
  std::vector<open_copy> open;
  for (const frozen_node& entry : frozen) {
    while (!open.empty() && open.back().children_left == 0) open.pop_back();
    c4d_orvex_node* copy_parent = parent;
    if (!open.empty()) {
      copy_parent = open.back().copy;
      --open.back().children_left;
    }
    c4d_orvex_node* stands_for = entry.node;
    while (stands_for->reference != nullptr) stands_for = stands_for->reference;
    // W = S x L^-1 x I: the source's matrix, then the inverse link, then the instance.
    const tmmatrix4d world = instance_world.Multiply(inverse_link.Multiply(entry.node->matrix));
    const tmstring& copy_name = &entry == &frozen.front() ? name : entry.node->name;
    c4d_orvex_node* copy = MakeNode(context, copy_name, nullptr, world, stands_for, copy_parent);
    if (entry.children > 0) open.push_back(open_copy{copy, entry.children});
  }
}

void WalkInstance(c4d_orvex_export_context& context, const c4d_object& object, const tmstring& name,
                  c4d_orvex_node* parent, const tmmatrix4d* reference_matrix) {
  const c4d_container data = object.GetData();
  c4dhost_base linked = nullptr;
  for (uint64_t i = 0; i < context.documents.Count() && linked == nullptr; ++i) {
    linked = data.GetLink(kInstanceLink, context.documents[i], C4DHOST_CHECK_BASEOBJECT);
  }
  if (linked == nullptr) {
    c4d_orvex_export::AddError(context, Join("ERROR:  instance for '", name, "' not found\n"), true);
    return;
  }
  double global[12];
  object.GetGlobalMatrix(global);
  const tmmatrix4d instance_world = PlacedMatrix(c4d_orvex_export::ConvertMatrix(global), reference_matrix);
  if (!c4d_orvex_export::IsFinite(instance_world)) {
    NonFiniteMatrix(context, name);
    return;
  }
  if (c4d_orvex_text::EndsWith(name, "_virtual")) {
    AddVirtual(context, name, instance_world, object);
    return;
  }
  const c4d_object link(reinterpret_cast<c4dhost_object>(linked));
  for (const c4d_orvex_object_record& record : context.object_table) {
    if (reinterpret_cast<c4dhost_base>(record.object) != linked &&
        reinterpret_cast<c4dhost_base>(record.reference_object) != linked) {
      continue;
    }
    double link_global[12];
    link.GetGlobalMatrix(link_global);
    const tmmatrix4d link_world = PlacedMatrix(c4d_orvex_export::ConvertMatrix(link_global), reference_matrix);
    if (!c4d_orvex_export::IsFinite(link_world)) {
      NonFiniteMatrix(context, name);
      return;
    }
    c4d_orvex_export::ExpandInstance(context, name, record.node, parent, instance_world, link_world, 0);
    return;
  }
  c4d_orvex_export::AddError(
      context, Join("ERROR:  unable to resolve instance ='", c4d_orvex_host::Name(link), "'\n"), true);
}

bool FileAlreadyLoaded(const c4d_orvex_export_context& context, const tmstring& file) {
  for (const c4d_orvex_object_record& record : context.object_table) {
    if (record.file_name == file) return true;
  }
  // A file can be loaded without any record naming it (a cycle still being
  // walked, or a file whose first object made no node).
  for (const tmstring& loaded : context.loaded_files) {
    if (loaded == file) return true;
  }
  return false;
}

// A reference file being walked: what the walk does once all of its objects
// are done.
struct open_reference {
  c4d_object reference;  // the reference object
  c4d_object first;      // the file's first object (null for an empty file)
  c4dhost_document document = nullptr;
  tmstring file;
};

// The checks and the load of a reference object's file, with their messages;
// true when the file is loaded (its document owned by the context, its
// materials converted) and its objects are to be walked.
bool OpenReference(c4d_orvex_export_context& context, const c4d_object& object, open_reference& out) {
  bool present = false;
  const tmstring file = c4d_orvex_host::Text(object.GetData().GetFilename(kReferenceFile, &present).ToString());
  if (FileAlreadyLoaded(context, file)) {
    c4d_orvex_export::AddError(context, tmstring("ERROR:  duplicate xref found. please use instance's to clone xref's.\n"),
                               true);
    return false;
  }
  // Two spellings of one path could still form a cycle.
  if (context.reference_nesting >= c4d_orvex_export::kMaxReferenceNesting) {
    c4d_orvex_export::AddError(context, Join("ERROR:  xref nesting too deep at '", file, "'\n"), true);
    return false;
  }
  double global[12];
  object.GetGlobalMatrix(global);
  if (!c4d_orvex_export::IsFinite(c4d_orvex_export::ConvertMatrix(global))) {
    NonFiniteMatrix(context, c4d_orvex_host::Name(object));
    return false;
  }
  tmsimulator_place::LogString("      XREF FILENAME = '%s'\n", file);
  c4d_document_owner document = c4d_document_owner::New();
  bool loaded = false;
  if (!document.IsNull()) {
    const c4d_host_filename name = c4d_orvex_host::FileName(file);
    loaded = document.Load(name.Get(), kLoadObjectsAndMaterials);
  }
  if (!loaded) {
    c4d_orvex_export::AddError(context, Join("ERROR:  unable to load xref file '", file, "'\n"), true);
    return false;  // the document is freed by its owner
  }
  const c4d_document view(document.Get());
  context.AddLoadedDocument(document.Release());
  context.loaded_files.PushBack(file);
  c4d_orvex_export::ConvertMaterial(context, view.GetFirstMaterial(), view);
  ++context.reference_nesting;
  out.reference = object;
  out.first = view.GetFirstObject();
  out.document = view.Get();
  out.file = file;
  return true;
}

// After the file's objects: the record of its first object stands for the
// reference object from now on.
void CloseReference(c4d_orvex_export_context& context, const open_reference& done) {
  --context.reference_nesting;
  if (done.first.IsNull()) return;
  for (c4d_orvex_object_record& record : context.object_table) {
    if (record.object != done.first.Get()) continue;
    record.reference_object = done.reference.Get();
    record.loaded_document = done.document;
    record.file_name = done.file;
    break;
  }
}

// One run of siblings being walked. The walk keeps these on a list of its own
// instead of the call stack: a chain of reference files holds thousands of
// levels, and the host's stack is not ours to size.
struct walk_run {
  c4d_object object;  // the object of the run being visited; null when the run is done
  enum class step { visit, children, next } at = step::visit;
  const c4d_orvex_export::c4d_orvex_selected_objects* selection = nullptr;
  c4d_orvex_node* parent = nullptr;
  bool include_all = false;
  uint32_t depth = 0;
  // R, the placed world matrix of the reference object whose file is walked.
  c4d_object reference;
  tmmatrix4d reference_world;
  bool placed = false;
  // Set by the visit of `object` for the walk of its children.
  c4d_orvex_node* child_parent = nullptr;
  bool children_include_all = false;
  // The first run of a reference file ends the file.
  bool ends_reference = false;
  open_reference file;
};

// The visit of an exported object: the object and matrix lines, then what its
// type asks for. True with `file` filled when the object is a reference object whose
// file is loaded: its objects are walked next.
bool VisitObject(c4d_orvex_export_context& context, walk_run& run, open_reference& file) {
  const c4d_object& object = run.object;
  const tmmatrix4d* reference_matrix = run.placed ? &run.reference_world : nullptr;
  const tmstring indent = Indent(run.depth);
  const tmstring name = c4d_orvex_host::Name(object);
  const int32_t type = object.GetType();
  c4d_orvex_export::PrintLine(Join("    OBJECT '", name, "': ", "type=", type, "('", c4d_orvex_host::TypeName(object),
                                   "')  pointer=", static_cast<uint64_t>(reinterpret_cast<uintptr_t>(object.GetBase())),
                                   "\n"),
                              indent);
  double global[12];
  double local[12];
  object.GetGlobalMatrix(global);
  object.GetLocalMatrix(local);
  LogMatrices(indent, global, local);

  if (type == c4d_orvex_export::kTypeInstance) {
    WalkInstance(context, object, name, run.parent, reference_matrix);
    return false;
  }
  if (type == c4d_orvex_export::kTypeReference) return OpenReference(context, object, file);
  const tmmatrix4d world = PlacedMatrix(c4d_orvex_export::ConvertMatrix(global), reference_matrix);
  if (!c4d_orvex_export::IsFinite(world)) {
    NonFiniteMatrix(context, name);
  } else if (c4d_orvex_text::EndsWith(name, "_dummy_virtual")) {
    AddVirtual(context, name, world, object);
  } else {
    c4d_orvex_node* made = MakeNode(context, name, object.Get(), world, nullptr, run.parent);
    c4d_orvex_object_record record;
    record.node = made;
    record.object = object.Get();
    context.object_table.PushBackMove(static_cast<c4d_orvex_object_record&&>(record));
    run.child_parent = made;
  }
  return false;
}

}  // namespace

namespace c4d_orvex_export {

tmmatrix4d ConvertMatrix(const double host[12]) {
  const double* o = host;
  const double* a1 = host + 3;
  const double* a2 = host + 6;
  const double* a3 = host + 9;
  tmmatrix4d m;
  const double rows[4][4] = {{a1[0], a1[2], a1[1], 0.0},
                             {a3[0], a3[2], a3[1], 0.0},
                             {a2[0], a2[2], a2[1], 0.0},
                             {o[0], o[2], o[1], 1.0}};
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) m.m[4 * r + c] = rows[r][c];
  }
  return m;
}

c4d_orvex_selected_objects::c4d_orvex_selected_objects(const c4d_object_array& array) {
  const int32_t count = array.Count();
  for (int32_t i = 0; i < count; ++i) objects_.insert(array.Entry(i));
}

bool IsFinite(const tmmatrix4d& matrix) {
  for (double value : matrix.m) {
    if (!std::isfinite(value)) return false;
  }
  return true;
}

void WalkObjects(c4d_orvex_export_context& context, const c4d_object& first, const c4d_orvex_selected_objects* selection,
                 c4d_orvex_node* parent, bool include_all, uint32_t depth, const c4d_object& reference) {
  // Depth-first in the host's order, as a recursive walk would go: an object,
  // then the objects of its reference file, then its children, then its next
  // sibling. runs.back() is the run being walked; the ones before it wait for
  // it, each at the step it left off.
  std::vector<walk_run> runs;
  const auto open_run = [&runs](const c4d_object& run_first, const c4d_orvex_selected_objects* run_selection,
                                c4d_orvex_node* run_parent, bool run_include_all, uint32_t run_depth,
                                const c4d_object& run_reference, const tmmatrix4d* placed) {
    walk_run run;
    run.object = run_first;
    run.selection = run_selection;
    run.parent = run_parent;
    run.include_all = run_include_all;
    run.depth = run_depth;
    run.reference = run_reference;
    if (placed != nullptr) {
      run.reference_world = *placed;
      run.placed = true;
    } else if (!run_reference.IsNull()) {
      double global[12];
      run_reference.GetGlobalMatrix(global);
      run.reference_world = ConvertMatrix(global);
      run.placed = true;
    }
    runs.push_back(static_cast<walk_run&&>(run));
  };
  open_run(first, selection, parent, include_all, depth, reference, nullptr);

  while (!runs.empty()) {
    walk_run& run = runs.back();
    if (run.object.IsNull()) {
      // The run is done; so is the reference file it began.
      if (run.ends_reference) CloseReference(context, run.file);
      runs.pop_back();
      continue;
    }
    switch (run.at) {
      case walk_run::step::visit: {
        bool exported = true;
        run.children_include_all = run.include_all;
        if (!run.include_all && run.selection != nullptr && !run.selection->IsEmpty()) {
          exported = run.selection->Contains(run.object);
          run.children_include_all = exported;
        }
        run.child_parent = exported ? run.parent : nullptr;
        run.at = walk_run::step::children;
        if (!exported) break;
        open_reference file;
        if (VisitObject(context, run, file)) {
          // The file's objects, placed by this reference object, before its children.
          const c4d_object file_first = file.first;
          const c4d_object reference_object = file.reference;
          c4d_orvex_node* file_parent = run.parent;
          const uint32_t file_depth = run.depth + 1;
          open_run(file_first, nullptr, file_parent, true, file_depth, reference_object, nullptr);
          runs.back().ends_reference = true;
          runs.back().file = static_cast<open_reference&&>(file);
        }
        break;
      }
      case walk_run::step::children: {
        run.at = walk_run::step::next;
        const c4d_object child = run.object.GetFirstChild();
        if (!child.IsNull()) {
          const c4d_object child_reference = run.reference;
          const tmmatrix4d child_placed = run.reference_world;
          const bool placed = run.placed;
          open_run(child, run.selection, run.child_parent, run.children_include_all, run.depth + 1, child_reference,
                   placed ? &child_placed : nullptr);
        }
        break;
      }
      case walk_run::step::next:
        run.object = run.object.GetNext();
        run.at = walk_run::step::visit;
        break;
    }
  }
}

void ExpandInstance(c4d_orvex_export_context& context, const tmstring& name, c4d_orvex_node* source,
                    c4d_orvex_node* parent, const tmmatrix4d& instance_world, const tmmatrix4d& link_world,
                    uint32_t depth) {
  tmmatrix4d inverse_link;  // stays the identity when the link matrix has a zero row
  link_world.Invert(inverse_link);
  std::vector<frozen_node> frozen;
  Freeze(source, frozen);
  if (frozen.size() > context.max_instance_copies - context.instance_copies) {
    // Copies double with every level of instances of instances: past the
    // limit the save would run out of time and memory. The first such instance
    // is listed in the summary; later ones are only logged.
    const bool first = !context.instance_limit_reported;
    context.instance_limit_reported = true;
    AddError(context,
             Join("ERROR:  instance '", name, "' not exported: the scene would hold more than ",
                  context.max_instance_copies, " instance copies\n"),
             first);
    return;
  }
  context.instance_copies += frozen.size();
  Expand(context, name, frozen, parent, inverse_link, instance_world);
}

}  // namespace c4d_orvex_export
