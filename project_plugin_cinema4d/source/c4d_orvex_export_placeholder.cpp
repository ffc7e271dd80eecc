// Stand-ins for the export drivers until they are built: a save prints its
// summary and answers the host's closing call.
#include "project_plugin_cinema4d/source/c4d_orvex_export.h"

namespace c4d_orvex_export {

int32_t ExportGeometry(c4d_orvex_export_context& context, c4dhost_filename name, c4dhost_document document,
                       int32_t flags, double scale) {
  if ((flags & 1) == 0) return 0;
  context.document = document;
  if (document == nullptr || context.save_result.IsNull() || name == nullptr)
    return C4DHOST_FILEERROR_INVALID;
  PrintErrorSummary(context);
  return context.save_result.Close();
}

int32_t ExportPlace(c4d_orvex_export_context& context, c4dhost_filename name, c4dhost_document document,
                    int32_t flags) {
  return ExportGeometry(context, name, document, flags, 1.0);
}

}  // namespace c4d_orvex_export
