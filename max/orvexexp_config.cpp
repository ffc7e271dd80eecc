/*
 * Builds the options file's path, reads and writes that file, and cleans its values. Load reads
 * into a copy and keeps it only when the whole file was read, then narrows the stored export type
 * to a working type; Save writes the working type back into the record before saving. ParseScale
 * turns scale text into an integer clamped to kMinScale..kMaxScale.
 */
#include "max/orvexexp_config.h"

#include "core/tm2file.h"

tmstring orvexexp_config::FileName(const tmstring& folder) {
  tmstring name = folder;
  // The name is joined with a backslash separator.
  name.AppendLiteral("\\orvex_qgd_export.cfg");
  return name;
}

// Object and scenery pass through unchanged; every other value, known or not, becomes aircraft.
int32_t orvexexp_config::WorkingTypeOf(int32_t export_type) {
  return export_type == orvexexp_type_object || export_type == orvexexp_type_scenery ? export_type
                                                                                      : orvexexp_type_aircraft;
}

// Reads like strtol over at most kScaleTextUnits units: leading whitespace, one sign, then digits
// up to the first non-digit. Null text gives kMinScale; text without digits gives 0, then clamped.
// For "  42abc" the result is 42 when 42 lies in range.
int32_t orvexexp_config::ParseScale(const char16_t* text, uint64_t n) {
  if (text == nullptr) return kMinScale;
  if (n > kScaleTextUnits) n = kScaleTextUnits;
  uint64_t i = 0;
  while (i < n && text[i] != 0 &&
         (text[i] == u' ' || text[i] == u'\t' || text[i] == u'\n' || text[i] == u'\v' || text[i] == u'\f' ||
          text[i] == u'\r')) {
    ++i;
  }
  bool negative = false;
  if (i < n && (text[i] == u'+' || text[i] == u'-')) {
    negative = text[i] == u'-';
    ++i;
  }
  // Digits beyond the clamp limit cannot change the result: stop growing there.
  int64_t value = 0;
  for (; i < n && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    // Once the value exceeds kMaxScale it stops growing, so it never goes past kMaxScale*10+9
    // however many digits follow.
    if (value <= kMaxScale) value = value * 10 + (text[i] - u'0');
  }
  if (negative) value = -value;
  if (value < kMinScale) return kMinScale;
  if (value > kMaxScale) return kMaxScale;
  return static_cast<int32_t>(value);
}

bool orvexexp_config::Load(const tmstring& path, orvexexp_config_stuff& options, int32_t& working_type) {
  // Read into a copy: a reader that gives up half way must not leave a
  // half-read record behind.
  orvexexp_config_stuff loaded = options;
  tm2file file;
  const bool ok = file.LoadFile(path, tm2typed_pointer{&tm2typeinfo<orvexexp_config_stuff>::Instance(), &loaded},
                                tmstring());
  if (ok) options = loaded;
  // Set even when loading failed, then from the options passed in.
  working_type = WorkingTypeOf(options.export_type);
  return ok;
}

bool orvexexp_config::Save(const tmstring& path, orvexexp_config_stuff& options, int32_t working_type) {
  // The caller's record is changed: its export type becomes the working type.
  options.export_type = working_type;
  return tm2file::SaveText(path, tm2typeinfo<orvexexp_config_stuff>::Instance(), &options);
}
