/*
 * Exports a scenery place. It walks the scene, or only its selection, and collects every helper
 * object with a finite transform as a named world transform. It hands that list to
 * tmsimulator_place::BuildSceneryPlace, which supplies the file name and text. The text is written
 * as UTF-8. A build failure shows its error in a message box, while a conversion failure is
 * logged.
 */
#include "core/tmcompress.h"
#include "core/tmlog.h"
#include "core/tmsysfile.h"
#include "max/orvexexp.h"
#include "max/orvexexp_walk.h"
#include "max/orvexexp_host_text.h"
#include "max/orvexexp_names.h"
#include "models/tmsimulator_place.h"

namespace {

constexpr uint64_t kMessageUnits = 2047;

}  // namespace

bool orvexexp::ExportPlace(bool selected_only) {
  IGameScene* scene = GetIGameInterface();
  if (scene == nullptr) {
    tmcompress::LogError("(no scene to export)\n");
    return false;
  }
  // Scale warnings and dependents_seen left from an earlier export are reset before the walk
  // begins.
  ForgetScaleWarnings();
  dependents_seen.clear();
  scene->Initialise(selected_only);
  scene->SetStaticFrame(0);

  tmslist<orvexexp_node> nodes;
  const int top = scene->GetTopLevelNodeCount();
  for (int i = 0; i < top; ++i) WalkNode(scene, scene->GetTopLevelNode(i), nodes, 0);

  tmslist<tmsimulator_helper_object> helpers;
  for (const orvexexp_node& record : nodes) {
    IGameObject* object = record.node->GetIGameObject();
    if (object == nullptr) continue;
    if (object->GetKind() == igame_kind_helper) {
      tmsimulator_helper_object helper;
      helper.name = orvexexp_names::ReplaceBlanks(orvexexp_host_text::From(record.node->GetName()));
      // Each object obtained here is released exactly once, either on this skip path or after the
      // kind test.
      if (!FiniteTransform(object->GetIGameObjectTM(), helper.name)) {
        record.node->ReleaseIGameObject();
        continue;
      }
      helper.world_transform = MatrixFromGMatrix(object->GetIGameObjectTM(), record.node);
      // Elements 12 to 14 hold the translation, logged to two decimals.
      const double p[3] = {helper.world_transform.m[12], helper.world_transform.m[13], helper.world_transform.m[14]};
      tmlog_argument_list arguments;
      arguments.AddString(&helper.name).AddVector3(p);
      tmlog::Write(false, "export", "helper object '%s':  p=(%.2f)\n", arguments);
      // Growth example: a capacity of 0 becomes 4, then 10, then 19.
      if (helpers.Count() == helpers.Capacity()) helpers.Reserve(helpers.Capacity() + helpers.Capacity() / 2 + 4);
      helpers.PushBackMove(static_cast<tmsimulator_helper_object&&>(helper));
    }
    record.node->ReleaseIGameObject();
  }

  tmstring file_name;
  tmstring text;
  tmstring error_text;
  const bool built = tmsimulator_place::BuildSceneryPlace(helpers, file_name, text, error_text);
  if (!built) {
    // The error text is cut to 2047 units before display.
    orvexexp_host_text::MessageBox(nullptr, orvexexp_host_text::Limited(error_text, kMessageUnits),
                                   tmstring("ORVEX QGD/QSD Exporter"), MB_ICONERROR);
    return false;
  }
  tmslist<uint8_t> bytes;
  bytes.Reserve(text.Length());
  if (text.ToUtf8(bytes) != 0) {
    tmfile_properties::LogErrorString("(scenery place text of '%s' cannot be written as UTF-8)\n", file_name);
    return false;
  }
  // WriteAll logs the path of a failed write itself.
  return tmsysfile::WriteAll(file_name, bytes);
}
