#pragma once
// The AC3D plug-in: one file exporter and one file importer for the geometry
// format, registered with the modeller at plug-in start. The host calls the
// callbacks on its own thread, one at a time.

#include <cstddef>
#include <cstdint>
#include <unordered_set>

#include "core/tmliteral.h"
#include "core/tmslist.h"
#include "core/tmstring.h"
#include "sdk/ac3d/ac3d_host.h"

class tmxglscene_impexp;

namespace orvex_ac3d_to_qgd {

// Texts handed to the host (static storage: the host keeps the pointers).
extern const char kFormatName[];   // "ORVEX"
extern const char kSuffix[];       // ".qgd"
extern const char kDescription[];  // "ORVEX QGD files"
extern const char kInfo[];         // "plugin, version 1.4.7, by ORVEX"
extern const char kAboutText[];
extern const char kInfoText[];

// The log tag of the plug-in's own messages.
inline constexpr tmliteral kTag{"orvex_ac3d_to_qgd"};

// --- callbacks (registered through the entry points' failure boundary) -------

// Exports the selection (or everything below `top` when nothing is selected)
// to the geometry file named after file_name. 1 when the file was written
// (also with nothing to export), 0 when it could not be.
int ExportFile(char* file_name, ac_object* top);
// Loads a geometry file into new host materials and objects under a new group;
// returns the group, or null when the file did not load (the host then shows
// its own failure and adds nothing to the scene).
ac_object* ImportFile(char* file_name);

// The status line of a call that failed ("export", "import"): it names the
// file as the host gave it, which is how a user knows the call it answers.
void ShowFailure(const char* what, const char* file_name);

// --- set-up and log helpers ----------------------------------------------------

// Once per process, at the first export: moves the log to "tm_ac3d.log" in the
// folder of export_path, starts the modules, turns the echo on and the tag out
// of the line prefix, and writes the header block.
void SetupOnFirstExport(const tmstring& export_path);
// Notices under the plug-in's tag.
void LogString(const tmliteral& format, const tmstring& value);
// The string, then the nine floats in the order given.
void LogObjectBounds(const tmliteral& format, const tmstring& value, const float (&values)[9]);

// The host's 8-bit form of text: at most size - 1 units, each unit below 128
// as its byte and any other as '?', NUL-terminated, the rest of the buffer 0.
char* ToHostText(const tmstring& text, char* buffer, size_t size);
// Names (at most 255 characters).
inline char* ToHostName(const tmstring& text, char (&buffer)[256]) { return ToHostText(text, buffer, 256); }
// A host text as a tmstring, one unit per byte; null counts as empty.
tmstring FromHostText(const char* text);
// A file name from the host is a native path: its bytes are read the way the
// file layer reads the names of the file system (UTF-8, other bytes kept
// apart), so that it names the file the user chose. Null counts as empty.
tmstring FromHostPath(const char* path);
// The native bytes of path, NUL-terminated, for the host; false (buffer left
// empty) when the path has no native form or does not fit.
bool ToHostPath(const tmstring& path, char* buffer, size_t size);

// --- exporter ------------------------------------------------------------------

// The objects one export has visited: an object reached twice (selected and
// also below another selected object) is exported once.
using visited_objects = std::unordered_set<const ac_object*>;

// Visits object and then its children, depth first.
void WalkObjects(ac_object* object, tmxglscene_impexp& scene, visited_objects& visited);
// Turns one object with at least one triangle into a material (merged with an
// equal one of the scene) and a geometry of one patch.
void ConvertObject(ac_object* object, const tmstring& name, ac_list* surfaces, tmxglscene_impexp& scene);
// The value of the first tag "[key][subkey][value]" of the lines with a
// non-empty value, or an empty text.
tmstring ParseMaterialTag(const tmslist<tmstring>& lines, const tmstring& key, const tmstring& subkey);
// The material data text cut into lines at every run of CR and LF.
tmslist<tmstring> SplitLines(const tmstring& text);

}  // namespace orvex_ac3d_to_qgd
