#include "max_stub/orvexexp_stub_path.h"

namespace {

// Appends to a bounded buffer; remembers when something did not fit.
struct bounded_text {
  char16_t* out;
  size_t capacity;  // units including the terminator
  size_t length = 0;
  bool cut = false;

  void Put(char16_t unit) {
    if (length + 1 < capacity) {
      out[length++] = unit;
    } else {
      cut = true;
    }
  }
  void Put(const char16_t* text) {
    for (; text != nullptr && *text != 0; ++text) Put(*text);
  }
  void Put(const char* ascii) {
    for (; *ascii != 0; ++ascii) Put(static_cast<char16_t>(*ascii));
  }
  void PutDecimal(unsigned value) {
    char digits[16];
    int n = 0;
    do {
      digits[n++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0);
    while (n > 0) Put(static_cast<char16_t>(digits[--n]));
  }
  bool Finish() {
    if (capacity == 0) return false;
    out[length] = 0;
    return !cut;
  }
};

}  // namespace

bool orvexexp_stub_path::FormatLibraryPath(const char16_t* folder, unsigned year, char16_t* out, size_t capacity) {
  if (out == nullptr) return false;
  bounded_text text{out, capacity};
  text.Put(folder);
  text.Put("orvex-3dsmax-");
  text.PutDecimal(year);
  // The width of this very build decides: a 32-bit stub loads only a 32-bit library.
  text.Put(sizeof(void*) == 4 ? "-to-qgd-x32.dll" : "-to-qgd-x64.dll");
  return text.Finish();
}

bool orvexexp_stub_path::FormatLoadFailure(const char16_t* path, char16_t* out, size_t capacity) {
  if (out == nullptr) return false;
  bounded_text text{out, capacity};
  text.Put("Unable to load ORVEX Exporter DLL '");
  text.Put(path);
  text.Put("'");
  return text.Finish();
}
