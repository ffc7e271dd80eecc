#pragma once
// The text form of a property file image, whatever its form and root type.

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/tmslist.h"
#include "core/tmstring.h"

namespace qgd_dump {

// Appends the text form of the property file in data[0, size) to text. False
// with a reason (and the loader's messages) for a file that is damaged or whose
// root type is not known here.
bool ToText(const uint8_t* data, size_t size, const tmstring& path, tmslist<uint8_t>& text, std::string& error);

}  // namespace qgd_dump
