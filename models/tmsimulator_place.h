#pragma once
// Scenery place builder and scenery place text writer.
//
// A place is modelled in the host as helper objects whose names carry its
// data (gname_, sname_, tilename_, runway, endpoint1_09, parkpos, ...) and
// whose transforms carry its geometry. The host adapter collects them as
// tmsimulator_helper_object records and calls BuildSceneryPlace, which returns
// the file name (group name + ".qsd"), the text of the place file, or an error
// text for the adapter to show.

#include <cstdint>

#include "core/tmliteral.h"
#include "core/tmmath.h"
#include "core/tmslist.h"
#include "core/tmstring.h"
#include "models/tmsimulator.h"

// One helper object as the host adapter collected it.
// world_transform uses the row-vector convention of tmmatrix4t: the world
// position is elements 12, 13, 14 and the direction of the object's local +Y
// axis is elements 4, 5, 6. Units are metres, x east, y north, z up.
struct tmsimulator_helper_object {
  tmstring name;
  tmmatrix4t<double> world_transform;
};

struct tmsimulator_place {
  // Builds the place from the objects, in the order the adapter collected
  // them. On success appends the place text to text, sets file_name to the
  // group name + ".qsd" (a bare name, relative to base_folder) and returns
  // true. On failure sets error_text, leaves file_name and text untouched and
  // returns false; nothing is written anywhere.
  //
  // base_folder is the folder in which the geometry files and cultivation
  // files of the place are looked for ("./" for the process's current folder,
  // which is where the adapters write the place file).
  static bool BuildSceneryPlace(const tmslist<tmsimulator_helper_object>& objects, tmstring& file_name,
                                tmstring& text, tmstring& error_text);
  static bool BuildSceneryPlace(const tmslist<tmsimulator_helper_object>& objects, tmstring& file_name,
                                tmstring& text, tmstring& error_text, const tmstring& base_folder);

  // The reading half of BuildSceneryPlace: fills place (positions converted
  // to degrees), the group name and the named origin of the local frame.
  // On failure sets error_text and leaves the outputs untouched.
  static bool BuildPlace(const tmslist<tmsimulator_helper_object>& objects, tmsimulator_scenery_place& place,
                         tmstring& group_name, tmvector2t<double>& named_origin, tmstring& error_text);

  // Appends the place file text of an already built place (positions in
  // degrees). named_origin is the local frame's origin as the tile name gives
  // it. Fails (text untouched, error_text set) when a value cannot be written
  // so that the file reads back as written: a number that is not finite, or
  // a text that would break the record syntax.
  static bool WriteSceneryText(const tmsimulator_scenery_place& place, const tmstring& group_name,
                               const tmvector2t<double>& named_origin, const tmstring& base_folder,
                               tmstring& text, tmstring& error_text);

  // Whether text (from unit `from` on) can stand as a value in the place
  // file: no '[', ']', '<', '>', "//" and no control character.
  static bool FitsRecordSyntax(const tmstring& text, uint64_t from = 0);

  // Notices under the tag "tmsimulator_place".
  static void LogString(const tmliteral& format, tmstring text);
  static void LogUIntString(const tmliteral& format, uint64_t number, tmstring text);
  static void LogStringDoubleStringDouble(const tmliteral& format, tmstring text1, double value1,
                                          tmstring text2, double value2);
};
