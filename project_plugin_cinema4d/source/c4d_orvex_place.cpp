// The scenery place export driver: the null objects' names and world matrices
// go to the place builder, whose text is written under the name it chooses.
#include <string>

#include "core/tmsysfile.h"
#include "models/tmsimulator_place.h"
#include "project_plugin_cinema4d/source/c4d_orvex_export.h"
#include "project_plugin_cinema4d/source/c4d_orvex_export_context.h"
#include "project_plugin_cinema4d/source/c4d_orvex_place.h"
#include "project_plugin_cinema4d/source/c4d_orvex_text.h"
#include "project_plugin_cinema4d/source/c4d_orvex_walk.h"
#include "sdk/win/windialog.h"

namespace {

using c4d_orvex_text::Join;

using c4d_orvex_text::kErrorDialog;
using c4d_orvex_text::kMinimumNameLength;
using c4d_orvex_text::kRule;
using c4d_orvex_text::kWarningDialog;

// Writes the place text as UTF-8; false with a kept error naming the file when
// nothing or not all of it could be written.
bool WritePlace(c4d_orvex_export_context& context, const tmstring& file, const tmstring& text) {
  tmslist<uint8_t> bytes;
  const bool lone_surrogate = text.ToUtf8(bytes) != 0;
  if (!lone_surrogate && tmsysfile::WriteAll(file, bytes)) return true;
  c4d_orvex_export::AddError(context, Join("ERROR:  unable to write '", file, "'\n"), true);
  return false;
}

}  // namespace

namespace c4d_orvex_export {

std::u16string PlaceErrorBoxText(const tmstring& error) {
  const uint64_t n = error.Length() < kPlaceErrorBoxLimit ? error.Length() : kPlaceErrorBoxLimit;
  std::u16string text(n, u'\0');
  for (uint64_t i = 0; i < n; ++i) text[i] = error[i] >= 256 ? u'?' : error[i];
  return text;
}

int32_t ExportPlace(c4d_orvex_export_context& context, c4dhost_filename name, c4dhost_document document,
                    int32_t flags) {
  if ((flags & 1) == 0) return 0;
  context.document = document;
  if (document == nullptr || context.save_result.IsNull() || name == nullptr) return C4DHOST_FILEERROR_INVALID;
  const tmstring file = c4d_orvex_host::Text(c4d_host_filename::StringOf(name));
  if (file.Length() < kMinimumNameLength) return C4DHOST_FILEERROR_INVALID;
  context.documents.PushBack(document);
  const c4d_document host_document(document);

  PrintLine(Join(kRule, "\n"));
  PrintLine(Join("STARTING SCENERY QSD EXPORT TO '", file, "'\n\n"));

  c4d_object_array selection = c4d_object_array::New();
  selection.FillSelected(document, 0);
  c4d_orvex_node root(tmstring("top"), nullptr, tmmatrix4d());
  WalkObjects(context, host_document.GetFirstObject(), &selection, &root, false, 0, c4d_object());
  PrintLine(tmstring("\n\n"));

  tmslist<tmsimulator_helper_object> helpers;
  for (uint64_t i = 0; i < context.nodes.Count(); ++i) {
    const c4d_orvex_node& node = *context.nodes[i];
    if (node.object == nullptr) continue;
    const c4d_object object(node.object);
    if (object.GetType() != kTypeNull) continue;
    const tmstring type_name = c4d_orvex_host::TypeName(object);
    tmlog_argument_list arguments;
    arguments.AddUInt64(i).AddString(&node.name).AddString(&type_name);
    c4d_orvex_text::Log("  object %3u:  name='%s'  type='%s'\n", arguments);
    tmsimulator_helper_object* helper = helpers.PushBackDefault();
    helper->name = node.name;
    helper->world_transform = node.matrix;
  }

  tmstring place_file;
  tmstring text;
  tmstring error;
  bool written = true;
  if (tmsimulator_place::BuildSceneryPlace(helpers, place_file, text, error)) {
    written = WritePlace(context, place_file, text);
  } else {
    const std::u16string box = PlaceErrorBoxText(error);
    MessageBoxW(nullptr, box.c_str(), u"Error", MB_OK | MB_ICONERROR);
  }

  PrintErrorSummary(context);
  PrintLine(Join("DONE EXPORTING TO '", file, "'\n", kRule, "\n\n"));
  const int32_t closed = context.save_result.Close();
  if (!context.errors.IsEmpty()) c4d_framework::MessageDialog(kErrorDialog, kWarningDialog);
  return written ? closed : C4DHOST_FILEERROR_WRITE;
}

}  // namespace c4d_orvex_export
