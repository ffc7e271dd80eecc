// What the geometry and the place driver do alike: the save's tests and
// opening banner, the walk of the document, and the summary that ends a save.
#include "project_plugin_cinema4d/source/c4d_orvex_export.h"
#include "project_plugin_cinema4d/source/c4d_orvex_export_context.h"
#include "project_plugin_cinema4d/source/c4d_orvex_text.h"
#include "project_plugin_cinema4d/source/c4d_orvex_walk.h"

namespace c4d_orvex_export {

// Returns true only when the save should go on; `result` tells the caller what to report when it
// returns false.
bool StartSave(c4d_orvex_export_context& context, const save_start& start, tmstring& file, int32_t& result) {
  result = 0;
  // With bit 0 of the flags clear, the save is declined and `result` stays 0.
  if ((start.flags & 1) == 0) return false;
  context.document = start.document;
  // From here on, every refusal reports an invalid file.
  result = C4DHOST_FILEERROR_INVALID;
  if (start.document == nullptr || context.save_result.IsNull() || start.name == nullptr) return false;
  file = c4d_orvex_host::Text(c4d_host_filename::StringOf(start.name));
  // kMinimumNameLength is 5, so a four-unit name such as ".abc" is refused.
  if (file.Length() < c4d_orvex_text::kMinimumNameLength) return false;
  // The saved document is added to `context.documents`, the list that instance links are resolved
  // against.
  context.documents.PushBack(start.document);
  PrintLine(c4d_orvex_text::Join(c4d_orvex_text::kRule, "\n"));
  PrintLine(c4d_orvex_text::Join(start.banner, file, "'\n\n"));
  return true;
}

void WalkDocument(c4d_orvex_export_context& context) {
  c4d_object_array array = c4d_object_array::New();
  // When nothing is selected, the set is empty and WalkObjects exports every object.
  array.FillSelected(context.document, 0);
  const c4d_orvex_selected_objects selection(array);
  c4d_orvex_node root(tmstring("top"), nullptr, tmmatrix4d());
  WalkObjects(context, c4d_document(context.document).GetFirstObject(), &selection, &root, false, 0, c4d_object());
  PrintLine(tmstring("\n\n"));
}

void EndSave(c4d_orvex_export_context& context, const tmstring& file) {
  // Errors kept during the walk are summarised before the closing rule.
  PrintErrorSummary(context);
  PrintLine(c4d_orvex_text::Join("DONE EXPORTING TO '", file, "'\n", c4d_orvex_text::kRule, "\n\n"));
}

}  // namespace c4d_orvex_export
