// How every stand-in host program takes the signals a plug-in's work can raise.
#pragma once

namespace host_common {

// A write past the file-size limit (ulimit -f) then fails as any other write
// error does (EFBIG) instead of killing the program with SIGXFSZ: the plug-in
// removes its temporary file, keeps the earlier file and answers failure, and
// the host shows that. Called first thing in main, before anything is written.
void IgnoreFileSizeSignal();

}  // namespace host_common
