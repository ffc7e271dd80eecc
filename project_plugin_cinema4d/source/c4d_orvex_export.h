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

}  // namespace c4d_orvex_export
