#pragma once
// The two export drivers that the scene savers run.

#include <cstdint>

#include "project_plugin_cinema4d/source/c4d_orvex_export_context.h"

namespace c4d_orvex_export {

// Geometry file of the document at `name` (its last four units replaced by
// ".qgd"), vertex positions multiplied by `scale`. The save's result for the host.
int32_t ExportGeometry(c4d_orvex_export_context& context, c4dhost_filename name, c4dhost_document document,
                       int32_t flags, double scale);

// Scenery place file of the document's null objects.
int32_t ExportPlace(c4d_orvex_export_context& context, c4dhost_filename name, c4dhost_document document,
                    int32_t flags);

// How a driver was called, and the start of its opening banner.
struct save_start {
  c4dhost_filename name = nullptr;
  c4dhost_document document = nullptr;
  int32_t flags = 0;
  const char* banner = "";  // followed by the file name and "'\n\n"
};

// What both drivers do first: the filter flag test (0), the document, save
// result object and file name tests (-7, nothing logged), the document as the
// context's first, and the opening banner. True with `file` set when the save
// goes on; otherwise false with `result` the save's answer.
bool StartSave(c4d_orvex_export_context& context, const save_start& start, tmstring& file, int32_t& result);

// The walk of the context's document from its first object, under the root
// "top", restricted to the host's selected objects when there are any.
void WalkDocument(c4d_orvex_export_context& context);

// The error summary and the closing banner.
void EndSave(c4d_orvex_export_context& context, const tmstring& file);

}  // namespace c4d_orvex_export
