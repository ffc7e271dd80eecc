// Stands in for the importer until it is built: the registered import
// callback reports that importing is not available and imports nothing.

#include "ac3d/orvex_ac3d_to_qgd.h"
#include "core/tmlog.h"

ac_object* orvex_ac3d_to_qgd::ImportFile(char* file_name) {
  tmstring name = FromHostText(file_name);
  tmlog_argument_list arguments;
  arguments.AddString(&name);
  tmlog::Write(true, kTag, "import of '%s' is not available in this build\n", arguments);
  return nullptr;
}
