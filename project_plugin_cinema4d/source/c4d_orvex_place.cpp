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

namespace {

using c4d_orvex_text::Join;

using c4d_orvex_text::kErrorDialog;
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
  tmstring file;
  int32_t result = 0;
  if (!StartSave(context, {name, document, flags, "STARTING SCENERY QSD EXPORT TO '"}, file, result)) return result;
  WalkDocument(context);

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
    // The builder's box tells what to fix; the kept error brings the summary,
    // the error dialog and the failed save that every unwritten file brings.
    c4d_framework::ErrorBox(PlaceErrorBoxText(error).c_str(), u"Error");
    AddError(context, Join("ERROR:  scenery place not written: ", error, "\n"), true);
    written = false;
  }

  EndSave(context, file);
  const int32_t closed = context.save_result.Close();
  if (!context.errors.IsEmpty()) c4d_framework::MessageDialog(kErrorDialog, kWarningDialog);
  return written ? closed : C4DHOST_FILEERROR_WRITE;
}

}  // namespace c4d_orvex_export
