// The smallest deliverable: one entry point that logs a line and saves a property
// file, as a plug-in's export does. It counts its calls in a static, so a caller
// can tell whether the statics were fresh at this load.
#include <cstdint>

#include "core/tm2file.h"
#include "core/tmboundary.h"
#include "core/tmentry.h"
#include "core/tmlog.h"
#include "core/tmslist.h"
#include "models/tmtexturevalue.h"

namespace {
int32_t g_calls = 0;
}

// Writes a texture description to `path` (UTF-8) and returns how often this load
// of the library was called, or -1 when the export failed. With inject_failure
// set, a list growth inside the export runs out of memory after the log line.
ORVEX_ENTRY_POINT int32_t orvex_test_export(const char* path, int32_t inject_failure) {
  return tmboundary::Call("orvex_test_export", int32_t{-1}, [&]() -> int32_t {
    ++g_calls;
    tmlog::SetFileName(tmstring("deliverable.log"));
    tmlog_argument_list arguments;
    arguments.AddInt64(g_calls);
    tmlog::Write(false, "deliverable", "export call %d\n", arguments);
    if (inject_failure != 0) {
      tmslist<uint64_t> huge;
      huge.Reserve(UINT64_MAX / 2);  // more than memory can address: throws
    }
    tmtexturevalue texture;
    texture.width = 64;
    texture.height = 32;
    tm2file file;
    if (!file.SaveBinary(tmstring(path), tm2typeinfo<tmtexturevalue>::Instance(), &texture, true, tmstring())) {
      return -1;
    }
    return g_calls;
  });
}
