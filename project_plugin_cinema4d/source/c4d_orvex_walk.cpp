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

void Freeze(c4d_orvex_node* node, std::vector<frozen_node>& out) {
  const uint64_t count = node->children.Count();
  out.push_back(frozen_node{node, count});
  for (uint64_t i = 0; i < count; ++i) Freeze(node->children[i], out);
}

// Copies the frozen node at `position` and its subtree (depth-first, the
// order Freeze used).
void Expand(c4d_orvex_export_context& context, const tmstring& name, const std::vector<frozen_node>& frozen,
            uint64_t& position, c4d_orvex_node* parent, const tmmatrix4d& inverse_link,
            const tmmatrix4d& instance_world) {
  const frozen_node entry = frozen[position++];
  c4d_orvex_node* stands_for = entry.node;
  while (stands_for->reference != nullptr) stands_for = stands_for->reference;
  // W = S x L^-1 x I: the source's matrix, then the inverse link, then the instance.
  const tmmatrix4d world = instance_world.Multiply(inverse_link.Multiply(entry.node->matrix));
  c4d_orvex_node* copy = MakeNode(context, name, nullptr, world, stands_for, parent);
  for (uint64_t i = 0; i < entry.children; ++i) {
    const c4d_orvex_node* child = frozen[position].node;
    Expand(context, child->name, frozen, position, copy, inverse_link, instance_world);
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

void WalkReference(c4d_orvex_export_context& context, const c4d_object& object, c4d_orvex_node* parent,
                   uint32_t depth) {
  bool present = false;
  const tmstring file = c4d_orvex_host::Text(object.GetData().GetFilename(kReferenceFile, &present).ToString());
  if (FileAlreadyLoaded(context, file)) {
    c4d_orvex_export::AddError(context, tmstring("ERROR:  duplicate xref found. please use instance's to clone xref's.\n"),
                               true);
    return;
  }
  // Two spellings of one path could still form a cycle.
  if (context.reference_nesting >= c4d_orvex_export::kMaxReferenceNesting) {
    c4d_orvex_export::AddError(context, Join("ERROR:  xref nesting too deep at '", file, "'\n"), true);
    return;
  }
  double global[12];
  object.GetGlobalMatrix(global);
  if (!c4d_orvex_export::IsFinite(c4d_orvex_export::ConvertMatrix(global))) {
    NonFiniteMatrix(context, c4d_orvex_host::Name(object));
    return;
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
    return;  // the document is freed by its owner
  }
  const c4d_document view(document.Get());
  context.AddLoadedDocument(document.Release());
  context.loaded_files.PushBack(file);
  c4d_orvex_export::ConvertMaterial(context, view.GetFirstMaterial(), view);

  const c4d_object first = view.GetFirstObject();
  ++context.reference_nesting;
  c4d_orvex_export::WalkObjects(context, first, nullptr, parent, true, depth + 1, object);
  --context.reference_nesting;
  for (c4d_orvex_object_record& record : context.object_table) {
    if (first.IsNull() || record.object != first.Get()) continue;
    record.reference_object = object.Get();
    record.loaded_document = view.Get();
    record.file_name = file;
    break;
  }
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
  // R, the placed world matrix of the reference object whose file is walked.
  tmmatrix4d reference_world;
  const tmmatrix4d* reference_matrix = nullptr;
  if (!reference.IsNull()) {
    double global[12];
    reference.GetGlobalMatrix(global);
    reference_world = ConvertMatrix(global);
    reference_matrix = &reference_world;
  }
  const tmstring indent = Indent(depth);

  for (c4d_object object = first; !object.IsNull(); object = object.GetNext()) {
    bool exported = true;
    bool children_include_all = include_all;
    if (!include_all && selection != nullptr && !selection->IsEmpty()) {
      exported = selection->Contains(object);
      children_include_all = exported;
    }

    c4d_orvex_node* made = nullptr;
    if (exported) {
      const tmstring name = c4d_orvex_host::Name(object);
      const int32_t type = object.GetType();
      PrintLine(Join("    OBJECT '", name, "': ", "type=", type, "('", c4d_orvex_host::TypeName(object),
                     "')  pointer=", static_cast<uint64_t>(reinterpret_cast<uintptr_t>(object.GetBase())), "\n"),
                indent);
      double global[12];
      double local[12];
      object.GetGlobalMatrix(global);
      object.GetLocalMatrix(local);
      LogMatrices(indent, global, local);

      if (type == kTypeInstance) {
        WalkInstance(context, object, name, parent, reference_matrix);
      } else if (type == kTypeReference) {
        WalkReference(context, object, parent, depth);
      } else {
        const tmmatrix4d world = PlacedMatrix(ConvertMatrix(global), reference_matrix);
        if (!IsFinite(world)) {
          NonFiniteMatrix(context, name);
        } else if (c4d_orvex_text::EndsWith(name, "_dummy_virtual")) {
          AddVirtual(context, name, world, object);
        } else {
          made = MakeNode(context, name, object.Get(), world, nullptr, parent);
          c4d_orvex_object_record record;
          record.node = made;
          record.object = object.Get();
          context.object_table.PushBackMove(static_cast<c4d_orvex_object_record&&>(record));
        }
      }
    }

    const c4d_object child = object.GetFirstChild();
    if (!child.IsNull()) {
      c4d_orvex_node* child_parent = made != nullptr ? made : (exported ? parent : nullptr);
      WalkObjects(context, child, selection, child_parent, children_include_all, depth + 1, reference);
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
  uint64_t position = 0;
  Expand(context, name, frozen, position, parent, inverse_link, instance_world);
}

}  // namespace c4d_orvex_export
