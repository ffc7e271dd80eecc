// The object walk as the geometry and place drivers start it, for the walk's
// tests and benchmarks.
#pragma once

#include "project_plugin_cinema4d/source/c4d_orvex_export_context.h"
#include "project_plugin_cinema4d/source/c4d_orvex_walk.h"

namespace orvex_test {

// Walks the document from its first object under `root`, limited to its
// selected objects when `with_selection`; the nodes land in `context`.
inline void WalkDocument(c4d_orvex_export_context& context, c4dhost_document handle, bool with_selection,
                         c4d_orvex_node& root) {
  context.document = handle;
  context.documents.PushBack(handle);
  c4d_object_array array = c4d_object_array::New();
  array.FillSelected(handle, 0);
  const c4d_orvex_export::c4d_orvex_selected_objects selection(array);
  c4d_orvex_export::WalkObjects(context, c4d_document(handle).GetFirstObject(), with_selection ? &selection : nullptr,
                                &root, false, 0, c4d_object());
}

}  // namespace orvex_test
