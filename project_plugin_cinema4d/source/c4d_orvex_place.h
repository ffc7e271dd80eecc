#pragma once
// The scenery place export driver (ExportPlace, declared with the geometry
// driver) and the text of its error box.

#include <cstdint>
#include <string>

#include "core/tmstring.h"

namespace c4d_orvex_export {

// The builder's error text as the message box shows it: at most 2047 units,
// every unit of 256 or more as '?'.
constexpr uint64_t kPlaceErrorBoxLimit = 2047;
std::u16string PlaceErrorBoxText(const tmstring& error);

}  // namespace c4d_orvex_export
