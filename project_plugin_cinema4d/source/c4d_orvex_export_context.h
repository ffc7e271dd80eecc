#pragma once
// The state of one save through a scene saver: the option read from the options
// file, the save result object, the records that the object walk, the material
// conversion and the drivers fill, and the errors that end the save in a
// summary. Made on the stack by the saver's save operation and destroyed when
// the driver returns. Also the messages that every part of a save uses to
// report to the log and to the host's console.

#include <cstdint>

#include "core/tm2typeinfo.h"
#include "core/tmliteral.h"
#include "core/tmmath.h"
#include "core/tmslist.h"
#include "core/tmstring.h"
#include "models/tmexport_rules.h"
#include "models/tmexporter_options_c4d.h"
#include "sdk/c4d/c4d_framework.h"

class tmxglmaterial_impexp;

// One exported object or one instance copy. Every node belongs to the
// context's node list; children are views of other nodes of that list.
struct c4d_orvex_node {
  c4d_orvex_node() = default;
  c4d_orvex_node(tmstring node_name, c4dhost_object host_object, const tmmatrix4t<double>& world)
      : name(static_cast<tmstring&&>(node_name)), object(host_object), matrix(world) {}

  tmstring name;
  c4dhost_object object = nullptr;  // none for an instance copy
  tmmatrix4t<double> matrix;        // world matrix, y and z exchanged
  int32_t geometry_id = -1;
  c4d_orvex_node* reference = nullptr;  // for a copy: the node it stands for
  tmslist<c4d_orvex_node*> children;
};

// One entry of the object table: one per node the walk made.
struct c4d_orvex_object_record {
  c4d_orvex_node* node = nullptr;
  c4dhost_object object = nullptr;
  // The reference object whose loaded file starts with this object, and that
  // file's document (a view: the context owns every loaded document).
  c4dhost_object reference_object = nullptr;
  c4dhost_document loaded_document = nullptr;
  tmstring file_name;
};

// An object exported as a virtual geometry.
struct c4d_orvex_virtual_record {
  tmstring name;
  tmmatrix4t<double> matrix;
  c4dhost_object object = nullptr;
};

// A converted host material and the exchange material made from it.
struct c4d_orvex_material_pair {
  tmxglmaterial_impexp* material = nullptr;  // owned by the context's material owner
  c4dhost_material host_material = nullptr;
};

class c4d_orvex_export_context {
 public:
  // Makes the save result object and reads the options file when it is not empty.
  c4d_orvex_export_context();
  ~c4d_orvex_export_context();
  c4d_orvex_export_context(const c4d_orvex_export_context&) = delete;
  c4d_orvex_export_context& operator=(const c4d_orvex_export_context&) = delete;

  // Loads the options file at path into `options`; logs the result and the option.
  bool LoadConfig(tmstring path);

  // The options file of this build: the plug-in folder and the release's name.
  static tmstring OptionsFilePath();

  // Appends a loaded reference document to `documents`; the context frees it
  // when it ends. The document being written (documents[0]) is the host's.
  void AddLoadedDocument(c4dhost_document document);

  orvexexp_config options;
  c4d_save_result save_result;  // null when the host could not make one
  c4dhost_document document = nullptr;
  tmslist<tmstring> errors;
  tmslist<c4d_orvex_material_pair> materials;
  tmslist<c4d_orvex_node*> nodes;  // owned
  tmslist<c4d_orvex_virtual_record> virtual_records;
  tmslist<c4dhost_document> documents;
  tmslist<c4d_orvex_object_record> object_table;
  uint64_t face_total = 0;
  uint64_t vertex_total = 0;

  // Every exchange material this save makes (converted materials, per-selection
  // copies, automatic and terrain materials): destroyed once, after the
  // geometry file is written and the scene cleared, or with the context.
  tmxglmaterial_owner material_owner;

  // The reference files loaded in this save, and how deep the walk is inside
  // reference files: a file that references itself, directly or through
  // others, is reported instead of loaded again.
  tmslist<tmstring> loaded_files;
  uint32_t reference_nesting = 0;

  // Instance copies made so far, and how many one save may make: an instance
  // that would pass the limit is not expanded.
  static constexpr uint64_t kMaxInstanceCopies = 1000000;
  uint64_t instance_copies = 0;
  uint64_t max_instance_copies = kMaxInstanceCopies;
  bool instance_limit_reported = false;

 private:
  tmslist<c4dhost_document> loaded_documents_;  // owned
};

// Messages and log helpers of the save. Text of the user (names, paths) always
// travels as an argument, never as a format.
namespace c4d_orvex_export {

// Console limits of the two message operations.
constexpr uint64_t kPrintLineConsoleLimit = 1023;
constexpr uint64_t kErrorConsoleLimit = 254;

// The message to the log and to the host's console.
void PrintLine(tmstring message);
// The same with `log_indent` in front of the message in the log only, in the
// same log record.
void PrintLine(tmstring message, const tmstring& log_indent);
// The message to the log and the console (cut at 254 units there); when keep
// is set also to the context's error list.
void AddError(c4d_orvex_export_context& context, tmstring message, bool keep);
// The error summary that ends every save.
void PrintErrorSummary(c4d_orvex_export_context& context);
// The console's form of a message: at most `limit` units, every unit of 128
// and above as '?'.
void PrintConsoleText(const tmstring& message, uint64_t limit);

}  // namespace c4d_orvex_export
