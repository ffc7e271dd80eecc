// Paths a stand-in host program takes from its command line, and where it
// finds a deliverable it was built with.
#pragma once

#include <string>

namespace host_common {

// `path` made absolute against the folder the program started in (the hosts
// change folder before the plug-in runs); an empty path stays empty.
std::string AbsolutePath(const std::string& path);

// The deliverable `file_name` in the build's plug-in folder beside this
// program (plugins/<file_name>); a relative name when the program cannot say
// where it lives.
std::string DeliverableBesideProgram(const std::string& file_name);

// The folder a deliverable lives in (its resources and options files are
// looked up there).
std::string DeliverableFolder(const std::string& deliverable);

}  // namespace host_common
