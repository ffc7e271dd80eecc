#pragma once
// The scene exporter the host (through the export stub) creates for one export:
// its counters, the scene's animation range, the bones and tracks the walk
// collects, the options, and the operations that answer the host's questions.

#include <cstdint>
#include <unordered_map>

#include "core/tmmath.h"
#include "core/tmslist.h"
#include "core/tmstring.h"
#include "max/orvexexp_config.h"
#include "models/tmxgl_animation.h"
#include "models/tmxglscene_impexp.h"
#include "sdk/max/igame.h"
#include "sdk/max/maxstandin.h"

struct orvexexp_node;
struct orvexexp_material_record;
struct orvexexp_material_records;
struct orvexexp_geometry_result;

// The scene nodes among one host object's dependents: how many, and the name
// (blanks as "_") of the last one met.
struct orvexexp_dependents {
  int count = 0;
  tmstring last_name;
};

// One bone met in the scene walk: the animation file's bone record plus the
// bone's host node id, by which children find their parent.
struct orvexexp_bone {
  uint32_t id = 0;  // index in the exporter's bone list
  uint32_t host_node_id = 0;
  tmxgl_animation_frame base_position{};
  tmslist<tmxgl_animation_frame> frame_data_list;
};

class orvexexp : public SceneExport {
 public:
  // The defaults of a new exporter.
  orvexexp();
  // Shuts the core modules down (also when they were never started) and frees
  // the bone and track lists.
  ~orvexexp() override;

  int GetExtensionCount() override;
  const MCHAR* GetExtension(int index) override;
  const MCHAR* GetDescription() override;
  const MCHAR* GetDescription(short_form_t) override;
  const MCHAR* GetAuthorText() override;
  const MCHAR* GetNoticeText() override;
  const MCHAR* GetExtraText() override;
  const MCHAR* GetExtraText(second_slot_t) override;
  unsigned int GetVersionNumber() override;
  void ShowAboutBox(HWND owner) override;
  int ExportFile(const MCHAR* name, ExpInterface* export_interface, Interface* host, BOOL suppress_prompts,
                 DWORD options) override;
  BOOL SupportsExportOption(int extension, DWORD option) override;

  static INT_PTR AboutDialogProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);

  // --- export driver, summary and options (orvexexp_export.cpp, orvexexp_options_dialog.cpp)
  // The steps of ExportFile inside its failure boundary.
  int RunExport(const tmstring& file_name, Interface* host, bool suppress_prompts, bool selected_only);
  // Appends a line (at most 255 units, units above 255 as "?") to the summary.
  static void AddSummaryLine(const tmstring& text);
  static INT_PTR SummaryDialogProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
  static INT_PTR OptionsDialogProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
  void SyncOptionsDialog(HWND dialog);
  // The configuration file in the host's plug-in configuration folder.
  bool LoadConfig();
  bool SaveConfig();

  // --- scene walk (orvexexp_walk.cpp)
  orvexexp_geometry_result ExportGeometry(bool selected_only, const tmstring& file_name, const tmstring& text_name,
                                          uint64_t& materials);
  // Records `node` and everything below it, depth first.
  void WalkNode(IGameScene* scene, igame_node* node, tmslist<orvexexp_node>& records, int depth);
  // scale x 0.0001
  double UnitFactor() const;
  // The host matrix with its scale taken out of the axes; a zero or invalid
  // scale leaves its row as it is and warns once per node.
  static tmmatrix4t<double> MatrixFromGMatrix(const GMatrix& matrix, igame_node* node = nullptr);
  static void ForgetScaleWarnings();
  // False, with one error in the log and the summary, when the transform of
  // the object named `name` holds a value that is not a finite number: such
  // an object is left out.
  static bool FiniteTransform(const GMatrix& matrix, const tmstring& name);
  // One error in the log and the summary for the node named `name`, whose
  // bone or animation track holds a number that is not finite and is left out
  // of the animation file.
  static void LeaveOutAnimation(const tmstring& name);
  // Notices under the tag "export".
  static void LogStringInt(const tmliteral& format, const tmstring& text, int64_t value);
  static void LogDoubles3(const tmliteral& format, double a, double b, double c);
  static void LogFloats3(const tmliteral& format, float a, float b, float c);
  static void LogStrings2(const tmliteral& format, const tmstring& first, const tmstring& second);

  // --- materials (orvexexp_material.cpp)
  void ConvertMaterialByClass(igame_material* material, orvexexp_material_records& records);
  orvexexp_material_record ConvertMaterial(igame_material* material, uint64_t index,
                                           orvexexp_material_records& records);

  // --- meshes (orvexexp_mesh.cpp)
  tmxglgeometry_impexp ConvertMesh(igame_mesh* mesh, const tmstring& name, orvexexp_material_records& records);

  // --- animation (orvexexp_animation.cpp)
  void SampleBoneAnimation(orvexexp_bone& bone, int32_t start, int32_t end, double unit_factor, igame_node* node);
  void SampleNodeAnimation(tmxgl_animation_sequence& track, int32_t start, int32_t end, double unit_factor,
                           igame_node* node);

  // --- scenery place (orvexexp_place.cpp)
  bool ExportPlace(bool selected_only);

  // Counts of the current export; never reset, since every export uses a new object.
  uint64_t objects = 0;
  uint64_t patches = 0;
  uint64_t vertices = 0;
  uint64_t polygons = 0;
  uint64_t warnings = 0;
  int32_t start_tick = 0;
  int32_t end_tick = 0;
  double duration = 0;  // seconds
  tmslist<orvexexp_bone> bone_list;
  tmslist<tmxgl_animation_sequence> track_list;
  int32_t working_export_type = 0;  // the export type the current export uses
  orvexexp_config_stuff options;
  Interface* host_interface = nullptr;  // borrowed for the length of one export
  // The dependents walk's answer per host object, for the length of one walk.
  std::unordered_map<ReferenceTarget*, orvexexp_dependents> dependents_seen;

 private:
  void RecordNode(igame_node* node, tmslist<orvexexp_node>& records, int depth);
  const orvexexp_dependents& DependentNodes(ReferenceTarget* target);
  void RecordBone(igame_node* node, IGameObject* object, double unit_factor);
  void RecordMesh(igame_node* node, IGameObject* object, int kind, tmslist<orvexexp_node>& records, int depth,
                  double unit_factor);
  void LogHingedBody(igame_node* node, const tmstring& name, double unit_factor);
  static void AppendMaterial(const orvexexp_material_record& record, orvexexp_material_records& records);
  void ConvertNormalBump(tmxglmaterial_impexp& exchange, const tmstring& channel, host_texture_map* host_map);
  static bool FaceIndicesInRange(const igame_face& face, int vertex_count, int normal_count, int tex_count);
  void LogSkinBones(IGameSkin* skin, tmxglgeometry_impexp& geometry);
  static void SkinWeights(IGameSkin* skin, int vertex, const tmslist<uint32_t>& bone_ids, double out[4]);
};

// The summary lines of the current export: host strings on the host heap,
// appended in order and shown at the end of the export.
class orvexexp_summary_table : public Tab<MSTR*> {
 public:
  // Lines still held at library unload are freed with the table.
  ~orvexexp_summary_table();
  // Deletes every line and empties the table.
  void DeleteAll();
};

extern orvexexp_summary_table orvexexp_summary_list;
