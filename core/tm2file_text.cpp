// Text form of property files: writer and parser.

#include <cstdint>
#include <functional>
#include <unordered_set>

#include "core/tm2file.h"
#include "core/tm2propertyinfo.h"
#include "core/tm2typeinfo.h"
#include "core/tmlog.h"
#include "core/tmsysfile.h"

namespace {

// CleanText turns every carriage return into this unit, so the parser and the writer both see line
// feeds only.
constexpr char16_t kLineFeed = u'\n';

const tmliteral& LogTag() { return "tmfile_properties"_tml; }

void AppendBlanks(tmstring& text, uint64_t count) {
  for (uint64_t i = 0; i < count; ++i) text.AppendWideChar(u' ');
}

// Digits are collected least significant first and appended in reverse; the do-while writes "0"
// for zero. For 305 the buffer holds '5','0','3' and the text gets "305". The largest uint64_t has
// 20 digits, so 24 bytes suffice.
void AppendUnsigned(tmstring& text, uint64_t value) {
  char digits[24];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (n > 0) text.AppendChar(digits[--n]);
}

// Text of the registered name of a type, or empty for none.
void AppendTypeName(tmstring& text, tm2typeinfobase* type) {
  if (type != nullptr) text.AppendLiteral(type->GetName());
}

void LogNullElement(const tm2propertyinfo& property, uint64_t index) {
  const tmstring name(property.GetName());
  tmlog_argument_list arguments;
  arguments.AddUInt64(index).AddString(&name);
  tmlog::Write(true, LogTag(), "element %u of list '%s' is null: written with an empty body\n"_tml,
               arguments);
}

// Writes the element records of a list or array of objects.
void WriteTextElements(tmstring& text, const tm2propertyinfo& property, void* object, uint64_t indent) {
  // Each element record has the head "<[type][label][index]>" for a non-null polymorphic element,
  // and "<[type][element][index]>" otherwise. Its body is indented four more than the head. For
  // element 2 of a plain list at indent 8, this gives 12 blanks, then "<[T][element][2]", a line
  // feed, the body at indent 16, and 12 blanks before ">".
  const bool polymorphic = property.IsPolymorphic();
  tm2typeinfobase* value_type = property.GetValueTypeInfo();
  const uint64_t count = property.GetElementCount(object);
  for (uint64_t i = 0; i < count; ++i) {
    void* element = property.GetElementAddress(object, i);
    tm2typeinfobase* element_type = value_type;
    AppendBlanks(text, indent + 4);
    text.AppendLiteral("<[");
    if (polymorphic && element != nullptr) {
      tm2typeinfobase* dynamic_type = property.GetDynamicTypeInfo(element);
      // When the dynamic type is unknown, the element is written under the property's static value
      // type.
      if (dynamic_type != nullptr) element_type = dynamic_type;
      AppendTypeName(text, element_type);
      text.AppendLiteral("][");
      text.Append(property.GetElementLabel(element));
    } else {
      AppendTypeName(text, element_type);
      text.AppendLiteral("][element");
    }
    text.AppendLiteral("][");
    AppendUnsigned(text, i);
    text.AppendWideChar(u']');
    text.AppendWideChar(kLineFeed);
    // A null element keeps its record so that the indices of the elements
    // after it stay what other members may refer to.
    if (element == nullptr) {
      LogNullElement(property, i);
    } else if (element_type != nullptr) {
      // With no known type the record keeps an empty body, just as a null element does.
      tm2file::WriteTextObject(text, *element_type, element, indent + 8);
    }
    AppendBlanks(text, indent + 4);
    text.AppendWideChar(u'>');
    text.AppendWideChar(kLineFeed);
  }
}

// --- parser helpers ----------------------------------------------------------

uint64_t Find(const tmstring& text, uint64_t from, char16_t unit) {
  // The length of the text means "not found"; callers test the result with >= n.
  const uint64_t n = text.Length();
  const char16_t* units = text.Data();
  for (uint64_t i = from; i < n; ++i) {
    if (units[i] == unit) return i;
  }
  return n;
}

// A bracketed field: its text spans [begin, end); next is the position after
// its ']' (the end of the text when a bracket is missing).
struct text_field {
  uint64_t begin = 0;
  uint64_t end = 0;
  uint64_t next = 0;

  tmstring Text(const tmstring& text) const {
    tmstring result;
    if (end > begin) result.Append(text.Data() + begin, end - begin);
    return result;
  }
  uint64_t Hash(const tmstring& text) const { return tmliteral::HashUnits(text.Data() + begin, end - begin); }
};

// Everything before the next '[' is passed over, including '<' and '>'. With no '[' left, all
// three positions are the text's end. A missing ']' gives end = next = text end. For "<[a][b][c]>"
// read from 0: begin 2, end 3, next 4.
text_field ReadField(const tmstring& text, uint64_t from) {
  const uint64_t n = text.Length();
  text_field field;
  const uint64_t open = Find(text, from, u'[');
  if (open >= n) {
    field.begin = field.end = field.next = n;
    return field;
  }
  field.begin = open + 1;
  field.end = Find(text, field.begin, u']');
  field.next = field.end < n ? field.end + 1 : n;
  return field;
}

// The three fields of a record head that starts at `start` (its '<').
struct record_head {
  text_field type;
  text_field name;
  text_field value;
  uint64_t end = 0;  // position after the value field's ']'
};

// Each field is searched from the previous field's next, so a head with fewer than three fields
// borrows brackets from the text that follows it.
record_head ReadHead(const tmstring& text, uint64_t start) {
  record_head head;
  head.type = ReadField(text, start);
  head.name = ReadField(text, head.type.next);
  head.value = ReadField(text, head.name.next);
  head.end = head.value.next;
  return head;
}

// The position after the three ']' of a head, without looking at the fields.
uint64_t SkipHead(const tmstring& text, uint64_t start) {
  // Only ']' is counted, so this agrees with ReadHead only for well-formed heads.
  const uint64_t n = text.Length();
  uint64_t p = start;
  for (int i = 0; i < 3 && p < n; ++i) {
    p = Find(text, p, u']');
    if (p < n) ++p;
  }
  return p;
}

uint64_t Clamp(uint64_t position, uint64_t n) { return position < n ? position : n; }

// Record uses this to find the closing '>' of a scalar or link record after its head.
uint64_t AfterNext(const tmstring& text, uint64_t from, char16_t unit) {
  const uint64_t p = Find(text, from, unit);
  return p < text.Length() ? p + 1 : text.Length();
}

void LogUnknownRecord(const tmstring& name, const tm2typeinfobase& type, uint64_t hash) {
  tmlog_argument_list arguments;
  arguments.AddString(&name).AddLiteral(&type.GetName()).AddUInt64(hash);
  tmlog::Write(false, LogTag(), "WARNING:  property '%s' is not a member of type '%s'  hash=%u.\n"_tml,
               arguments);
}

void LogUnknownPair(const tmstring& name, const tm2typeinfobase& type) {
  tmlog_argument_list arguments;
  arguments.AddString(&name).AddLiteral(&type.GetName());
  tmlog::Write(false, LogTag(), "WARNING:  property '%s' is not a member of type '%s'.\n"_tml, arguments);
}

// Walks the records of a list or array of objects from `from` (after the
// list record's head) up to the list's closing '>'. For every element record
// `element` gives the place to read it into (an empty typed pointer skips
// it); `read` reads one element record starting at its '<' and returns the
// units consumed; `stop` ends the walk at once (the end of the text is
// returned). Returns the position after the closing '>'.
template <class MakeElement, class ReadElement, class Stop>
uint64_t WalkElements(const tmstring& text, uint64_t from, MakeElement element, ReadElement read, Stop stop) {
  // Units between element records other than '<' and '>' are ignored. index counts every element
  // record, skipped ones too, so the n-th record always maps to array position n.
  const uint64_t n = text.Length();
  const char16_t* units = text.Data();
  uint64_t i = from;
  uint64_t index = 0;
  while (i < n) {
    if (stop()) return n;
    const char16_t c = units[i];
    if (c == u'>') return i + 1;
    if (c == u'<') {
      const tm2typed_pointer target = element(i, index++);
      if (target.object == nullptr) {
        // An element with no place to go is passed over whole: first its head, then its body up to
        // the matching '>'.
        i = tm2file::SkipTextRecord(text, SkipHead(text, i));
      } else {
        i += read(i, target);
      }
      continue;
    }
    ++i;
  }
  return n;
}

}  // namespace

// --- writer ------------------------------------------------------------------

void tm2file::WriteTextObject(tmstring& text, const tm2typeinfobase& type, void* object, uint64_t indent) {
  // Base members are written before the type's own, at the same indent, so a derived object reads
  // as one flat record list.
  for (tm2typeinfobase* base : type.GetBases()) {
    if (base != nullptr) WriteTextObject(text, *base, object, indent);
  }
  for (const tm2propertyinfo* property : type.GetProperties()) {
    if (property != nullptr) WriteTextProperty(text, *property, object, indent);
  }
}

void tm2file::WriteTextProperty(tmstring& text, const tm2propertyinfo& property, void* object,
                                uint64_t indent) {
  if (property.IsWriteSkipped()) return;
  const bool is_object = property.IsObject();
  const bool is_container = property.IsList() || property.IsArray();
  const bool polymorphic = property.IsPolymorphic();
  void* value = nullptr;
  // A single object whose address is null writes no record at all. A null list element, by
  // contrast, still writes one.
  if (is_object && !is_container) {
    value = property.GetValueAddress(object);
    if (value == nullptr) return;
  }

  AppendBlanks(text, indent);
  text.AppendLiteral("<[");
  tm2typeinfobase* value_type = property.GetValueTypeInfo();
  // Only a single polymorphic object names its dynamic type. Lists and plain values use the
  // property's own type name.
  if (is_object && !is_container && polymorphic) {
    tm2typeinfobase* dynamic_type = property.GetDynamicTypeInfo(value);
    if (dynamic_type != nullptr) value_type = dynamic_type;
    AppendTypeName(text, value_type);
  } else {
    text.Append(property.GetTypeName());
  }
  text.AppendLiteral("][");
  text.AppendLiteral(property.GetName());
  text.AppendLiteral("][");

  // An object record has an empty value field, its members on the following lines, and its closing
  // '>' at the head's indent. A scalar record is one line, "<[type][name][value]>".
  if (is_object) {
    text.AppendWideChar(u']');
    text.AppendWideChar(kLineFeed);
    if (is_container) {
      WriteTextElements(text, property, object, indent);
    } else if (value_type != nullptr) {
      WriteTextObject(text, *value_type, value, indent + 4);
    }
    AppendBlanks(text, indent);
  } else {
    property.WriteText(text, object);
    text.AppendWideChar(u']');
  }
  text.AppendWideChar(u'>');
  text.AppendWideChar(kLineFeed);
}

// The object is wrapped in a file record with empty fields and a root record named by the type,
// with its members at indent 8. The bytes are appended to out, which is not cleared. The result is
// true only when the UTF-8 conversion reports 0.
bool tm2file::WriteText(tmslist<uint8_t>& out, const tm2typeinfobase& type, void* object) {
  tmstring text;
  text.Reserve(32768);
  text.AppendLiteral("<[file][][]\n    <[");
  text.AppendLiteral(type.GetName());
  text.AppendLiteral("][][]\n");
  WriteTextObject(text, type, object, 8);
  text.AppendLiteral("    >\n>\n");
  out.Reserve(out.Count() + text.Length());
  return text.ToUtf8(out) == 0;
}

bool tm2file::SaveText(tmstring path, const tm2typeinfobase& type, void* object) {
  tmslist<uint8_t> bytes;
  if (!WriteText(bytes, type, object)) {
    tmlog_argument_list arguments;
    arguments.AddString(&path);
    tmlog::Write(true, LogTag(), "cannot convert the text of '%s' to UTF-8\n"_tml, arguments);
    return false;
  }
  return tmsysfile::WriteAll(path, bytes);
}

// --- decoding ----------------------------------------------------------------

int tm2file::DecodeUtf8(const uint8_t* first, const uint8_t* end, tmstring& out) {
  // A leading byte-order mark is skipped. The result is 0 on success, 1 when a sequence is cut off
  // by the end, and 3 for an invalid byte. Units decoded before an error stay in out.
  const uint8_t* p = first;
  if (end - p > 2 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) p += 3;
  while (p < end) {
    const uint8_t lead = *p;
    if (lead < 0x80) {
      out.AppendWideChar(lead);
      ++p;
      continue;
    }
    int continuation;
    uint32_t code;
    uint8_t low = 0x80;
    uint8_t high = 0xBF;
    // Lead bytes C0, C1 and F5 to FF fall to the else branch. This rejects two-byte overlong forms
    // and code points above U+10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) {
      continuation = 1;
      code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      continuation = 2;
      code = lead & 0x0F;
      // E0 with a second byte below A0 would be an overlong three-byte form. ED above 9F would
      // encode a surrogate.
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      continuation = 3;
      code = lead & 0x07;
      // F0 below 90 would be overlong. F4 above 8F would go past U+10FFFF.
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      return 3;
    }
    ++p;
    for (int k = 0; k < continuation; ++k) {
      if (p >= end) return 1;
      const uint8_t byte = *p;
      // Only the first continuation byte has the narrowed range.
      const uint8_t lo = k == 0 ? low : 0x80;
      const uint8_t hi = k == 0 ? high : 0xBF;
      if (byte < lo || byte > hi) return 3;
      // For C3 A9 the code is (0x03 << 6) | 0x29 = 0xE9.
      code = (code << 6) | (byte & 0x3F);
      ++p;
    }
    if (code <= 0xFFFF) {
      out.AppendWideChar(static_cast<char16_t>(code));
    } else {
      // Code points above U+FFFF become a surrogate pair. U+1F600 minus 0x10000 is 0xF600, giving
      // 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
      code -= 0x10000;
      out.AppendWideChar(static_cast<char16_t>(0xD800 + (code >> 10)));
      out.AppendWideChar(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
    }
  }
  return 0;
}

tmstring tm2file::DecodeText(const uint8_t* data, uint64_t size) {
  tmstring text;
  if (size > tmstring::kInlineCapacity) text.Reserve(size);
  if (size == 0) return text;
  // Text that is not valid UTF-8 is read again with one unit per byte, stopping at the first zero
  // byte.
  if (DecodeUtf8(data, data + size, text) != 0) {
    text.Resize(0);
    for (uint64_t i = 0; i < size && data[i] != 0; ++i) text.AppendWideChar(data[i]);
  }
  return text;
}

// The text's length never changes, since every replacement is one unit for one unit, so positions
// found later index the decoded text as cleaned. Inside a bracketed field, "//" is kept; only
// carriage returns and tabs are changed there.
void tm2file::CleanText(tmstring& text) {
  const uint64_t n = text.Length();
  char16_t* units = text.Data();
  bool in_field = false;
  for (uint64_t i = 0; i < n; ++i) {
    char16_t& c = units[i];
    if (c == u'\r') c = kLineFeed;
    if (c == u'\t') c = u' ';
    if (in_field) {
      if (c == u']') in_field = false;
      continue;
    }
    if (c == u'[') {
      in_field = true;
    } else if (c == u'/' && i + 1 < n && units[i + 1] == u'/') {
      // The comment runs to the next line feed; a carriage return ends it too,
      // since it is about to become one.
      while (i < n && units[i] != kLineFeed && units[i] != u'\r') units[i++] = u' ';
      // This steps back so that the loop's increment lands on the line end; the next iteration
      // then turns a carriage return there into a line feed.
      --i;
    }
  }
}

// --- parser ------------------------------------------------------------------

namespace {

// One load's parse: the text, the link context and the lists of objects this
// load has already filled. A list named by a second record in the same load is
// added to, not emptied: emptying it would lose (and, for a list of pointers,
// leak) the elements read from the first record.
//
// A hostile text is stopped where it is found: records nested deeper than the
// limit, or more objects than the text's size allows. The parse then consumes
// the rest of the text at once, so that every level returns without reading
// further.
class text_parse {
 public:
  // The object allowance is derived from the size of the raw image in bytes, not from the decoded
  // length.
  text_parse(const tmstring& text, tm2link_context& links, uint64_t image_bytes)
      : text_(text), links_(links), object_limit_(tm2file::ObjectBytesLimit(image_bytes)) {}

  bool Failed() const { return problem_ != nullptr || too_many_objects_; }
  const char* Problem() const { return problem_; }
  bool TooManyObjects() const { return too_many_objects_; }
  uint64_t ObjectBytes() const { return object_bytes_; }
  uint64_t SkippedNotices() const { return skipped_notices_; }

  // The result counts the units from the record's '<' through its closing '>'.
  uint64_t Element(uint64_t start, tm2typed_pointer target) {
    const uint64_t head_end = SkipHead(text_, start);
    return head_end - start + Object(head_end, target);
  }

  // Scanning begins one unit past start. Nested '<' records and bare '[' pairs are handed to
  // Record and ParsePair, which always return at least 1. Once the parse has failed, the rest of
  // the text is reported as consumed, so each level up returns at once.
  uint64_t Object(uint64_t start, tm2typed_pointer target) {
    const uint64_t n = text_.Length();
    if (Failed()) return n - Clamp(start, n);
    // The depth is tested before it is raised, so a nesting of kMaxNestingDepth + 1 levels is
    // still parsed.
    if (depth_ > tm2file::kMaxNestingDepth) {
      problem_ = "records are nested too deeply";
      return n - Clamp(start, n);
    }
    ++depth_;
    const char16_t* units = text_.Data();
    uint64_t i = Clamp(start + 1, n);
    // If no closing '>' is found, the record consumes the rest of the text.
    uint64_t consumed = n - Clamp(start, n);
    while (i < n) {
      const char16_t c = units[i];
      if (c == u'>') {
        consumed = i + 1 - start;
        break;
      }
      if (c == u'<') {
        i += Record(i, target);
      } else if (c == u'[') {
        i += ParsePair(i, target);
      } else {
        ++i;
      }
    }
    --depth_;
    return consumed;
  }

  uint64_t Record(uint64_t start, tm2typed_pointer target) {
    const uint64_t n = text_.Length();
    const record_head head = ReadHead(text_, start);
    const uint64_t e = head.end;
    const uint64_t hash = head.name.Hash(text_);
    const tm2propertyinfo* property = target.type->FindProperty(hash);
    // An unknown name is logged, up to the notice limit, and its whole record is skipped, so a
    // nested record under it is never read.
    if (property == nullptr) {
      if (Notice()) LogUnknownRecord(head.name.Text(text_), *target.type, hash);
      return tm2file::SkipTextRecord(text_, e) - start;
    }

    uint64_t end;
    if (!property->IsObject()) {
      // Links cannot be resolved while objects are still being made. Each one is therefore stored
      // with its object and its raw value for the second pass, LinkTextRecord.
      if (property->IsLink()) {
        tm2link_entry* entry = new tm2link_entry;
        entry->property = property;
        entry->object = target.object;
        entry->value = head.value.Text(text_);
        links_.AddEntry(entry);
      } else {
        property->ReadText(target.object, head.value.Text(text_));
      }
      end = AfterNext(text_, e, u'>');
    } else if (property->IsList() || property->IsArray()) {
      end = Elements(e, *property, target);
    } else {
      tm2typed_pointer inner;
      if (property->IsPointer()) {
        // The object is charged before it is created. Polymorphic pointees are charged only the
        // overhead, since their size is not yet known. Past the limit, the rest of the text is
        // consumed.
        if (!CountObject(property->IsPolymorphic() ? nullptr : property->GetValueTypeInfo())) return n - start;
        inner = property->IsPolymorphic()
                    ? property->CreatePointeeByTypeName(target.object, head.type.Text(text_))
                    : property->CreatePointee(target.object);
      } else {
        inner = tm2typed_pointer{property->GetValueTypeInfo(), property->GetValueAddress(target.object)};
      }
      if (inner.type == nullptr || inner.object == nullptr) {
        end = tm2file::SkipTextRecord(text_, e);
      } else {
        end = e + Object(e, inner);
      }
    }
    end = Clamp(end, n);
    // At least 1 is returned, so the loop in Object always advances.
    return end > start ? end - start : 1;
  }

  // A bare "[name][value]" pair inside an object body sets only plain scalar members. Object and
  // link members named this way are ignored.
  uint64_t ParsePair(uint64_t start, tm2typed_pointer target) {
    const text_field name = ReadField(text_, start);
    const text_field value = ReadField(text_, name.next);
    const uint64_t hash = name.Hash(text_);
    const tm2propertyinfo* property = target.type->FindProperty(hash);
    if (property == nullptr) {
      if (Notice()) LogUnknownPair(name.Text(text_), *target.type);
    } else if (!property->IsObject() && !property->IsLink()) {
      property->ReadText(target.object, value.Text(text_));
    }
    return value.next > start ? value.next - start : 1;
  }

 private:
  // A list is identified by its owning object together with its property.
  struct list_key {
    void* object;
    const tm2propertyinfo* property;
    bool operator==(const list_key&) const = default;
  };
  struct list_key_hash {
    size_t operator()(const list_key& key) const {
      return std::hash<const void*>()(key.object) * 31 + std::hash<const void*>()(key.property);
    }
  };

  // Whether the next notice of an unknown name is logged; past the limit it is
  // only counted.
  bool Notice() {
    // The first kMaxUnknownNotices unknown names are logged; the rest are only counted, and
    // LoadText reports their number once.
    if (notices_ < tm2file::kMaxUnknownNotices) {
      ++notices_;
      return true;
    }
    ++skipped_notices_;
    return false;
  }

  // One object (of type, when known before it is made) that the parse is about
  // to make; false once the text's allowance is used up.
  bool CountObject(const tm2typeinfobase* type) {
    // The running total only grows. Once over the limit the flag stays set, which makes Failed
    // true for the rest of the parse.
    object_bytes_ += (type != nullptr ? type->GetObjectSize() : 0) + tm2file::kObjectOverheadBytes;
    if (object_bytes_ > object_limit_) too_many_objects_ = true;
    return !too_many_objects_;
  }

  // The element records of a list or array of objects, from `from` (right
  // after the list record's head) to the list's closing '>'.
  uint64_t Elements(uint64_t from, const tm2propertyinfo& property, tm2typed_pointer target) {
    const uint64_t n = text_.Length();
    const bool is_list = property.IsList();
    const bool polymorphic = property.IsPolymorphic() && is_list;
    tm2typeinfobase* value_type = property.GetValueTypeInfo();
    // Only the first record naming this list in the load clears it; later records append to it.
    if (is_list && filled_.insert(list_key{target.object, &property}).second) property.Clear(target.object);
    auto element = [&](uint64_t at, uint64_t index) -> tm2typed_pointer {
      if (Failed()) return tm2typed_pointer{};
      if (polymorphic) {
        const record_head element_head = ReadHead(text_, at);
        const tm2typed_pointer made = property.AppendElementByTypeName(target, element_head.type.Text(text_),
                                                                       element_head.name.Text(text_));
        // The element is charged after it is made, because its type comes from the record. A
        // breach of the limit here is seen through stop before the next unit is read.
        if (made.type != nullptr) CountObject(made.type);
        return made;
      }
      if (is_list) {
        if (!CountObject(value_type)) return tm2typed_pointer{};
        return tm2typed_pointer{value_type, property.AppendElement(target.object)};
      }
      // Array elements already exist and are addressed by their record index, so they are not
      // charged.
      return tm2typed_pointer{value_type, property.GetElementAddress(target.object, index)};
    };
    auto read = [&](uint64_t at, tm2typed_pointer element_target) -> uint64_t {
      if (Failed()) return n - at;
      // A place with an object but no type is skipped whole.
      if (element_target.type == nullptr) return tm2file::SkipTextRecord(text_, SkipHead(text_, at)) - at;
      return Element(at, element_target);
    };
    return WalkElements(text_, from, element, read, [this] { return Failed(); });
  }

  // The text is referenced, not held, so it must outlive the parse.
  const tmstring& text_;
  tm2link_context& links_;
  // These are the lists already cleared in this load; see Elements.
  std::unordered_set<list_key, list_key_hash> filled_;
  int depth_ = 0;
  const char* problem_ = nullptr;
  bool too_many_objects_ = false;
  uint64_t object_bytes_ = 0;
  uint64_t object_limit_;
  uint64_t notices_ = 0;
  uint64_t skipped_notices_ = 0;
};

}  // namespace

// The text is decoded and cleaned first. The root record is the first '<' after the file record's
// head. An empty text or a null target returns true with nothing read. Too many objects is
// reported before a nesting problem. The link pass runs only when links were stored; the callback
// fires first, and a failed link does not change the result.
bool tm2file::LoadText(const uint8_t* data, uint64_t size, tm2typed_pointer target, tm2link_context& links,
                       const tmstring& path) {
  tmstring text = DecodeText(data, size);
  CleanText(text);
  const uint64_t n = text.Length();
  // The file record's head; its fields are not examined.
  const uint64_t root = Find(text, SkipHead(text, 0), u'<');
  if (root >= n || target.type == nullptr || target.object == nullptr) return true;
  text_parse parse(text, links, size);
  parse.Element(root, target);
  if (parse.SkippedNotices() != 0) tm2file_detail::LogSkippedNotices(parse.SkippedNotices());
  if (parse.TooManyObjects()) {
    tm2file_detail::LogTooManyObjects(path, parse.ObjectBytes(), size);
    return false;
  }
  if (parse.Problem() != nullptr) {
    tm2file_detail::LogDamaged(path, parse.Problem());
    return false;
  }
  if (links.HasEntries()) {
    if (links.callback) links.callback();
    LinkTextObject(text, SkipHead(text, root), target, links);
  }
  return true;
}

uint64_t tm2file::ParseTextElement(const tmstring& text, uint64_t start, tm2typed_pointer target,
                                   tm2link_context& links) {
  // Each of these entry points builds a fresh parse, with an allowance from the text's length in
  // units. Lists cleared, depth and counts are therefore not shared between calls.
  return text_parse(text, links, text.Length()).Element(start, target);
}

uint64_t tm2file::ParseTextObject(const tmstring& text, uint64_t start, tm2typed_pointer target,
                                  tm2link_context& links) {
  return text_parse(text, links, text.Length()).Object(start, target);
}

uint64_t tm2file::ParseTextRecord(const tmstring& text, uint64_t start, tm2typed_pointer target,
                                  tm2link_context& links) {
  return text_parse(text, links, text.Length()).Record(start, target);
}

uint64_t tm2file::ParseTextPair(const tmstring& text, uint64_t start, tm2typed_pointer target) {
  tm2link_context links;
  // ParsePair stores no links, so a local context is enough.
  return text_parse(text, links, text.Length()).ParsePair(start, target);
}

// Iterative, so that no depth of nesting can exhaust the stack. At the
// record's own level only '<' and '>' count; inside nested records bracketed
// fields are passed over whole.
uint64_t tm2file::SkipTextRecord(const tmstring& text, uint64_t start) {
  // start is the position after a record's head, so depth 0 means that record's own level. Inside
  // "<[c][d][1]>" in the body, the fields are passed over at depth 1, its '>' returns to depth 0,
  // and the next '>' ends the record.
  const uint64_t n = text.Length();
  const char16_t* units = text.Data();
  uint64_t depth = 0;
  for (uint64_t i = start; i < n; ++i) {
    const char16_t c = units[i];
    if (c == u'>') {
      if (depth == 0) return i + 1;
      --depth;
    } else if (c == u'<') {
      ++depth;
    } else if (c == u'[' && depth > 0) {
      i = Find(text, i + 1, u']');
      if (i >= n) break;
    }
  }
  return n;
}

// --- second pass -------------------------------------------------------------

uint64_t tm2file::LinkTextObject(const tmstring& text, uint64_t start, tm2typed_pointer target,
                                 tm2link_context& links) {
  // This walks the same layout as Object, but only link properties act; there is no depth limit or
  // failure state here. Bare pairs and scalars were already read in the first pass.
  const uint64_t n = text.Length();
  const char16_t* units = text.Data();
  uint64_t i = Clamp(start + 1, n);
  while (i < n) {
    const char16_t c = units[i];
    if (c == u'>') return i + 1 - start;
    if (c == u'<') {
      i += LinkTextRecord(text, i, target, links);
    } else if (c == u'[') {
      // Bare pairs were read in the first pass.
      i = ReadField(text, ReadField(text, i).next).next;
    } else {
      ++i;
    }
  }
  return n - start;
}

// An unknown name here is logged every time and sets link_failed. A link that cannot be resolved
// is only logged and leaves link_failed unchanged.
uint64_t tm2file::LinkTextRecord(const tmstring& text, uint64_t start, tm2typed_pointer target,
                                 tm2link_context& links) {
  const uint64_t n = text.Length();
  const record_head head = ReadHead(text, start);
  const uint64_t e = head.end;
  const tm2propertyinfo* property = target.type->FindProperty(head.name.Hash(text));
  uint64_t end;
  if (property == nullptr) {
    const tmstring name = head.name.Text(text);
    tmlog_argument_list arguments;
    arguments.AddString(&name).AddLiteral(&target.type->GetName());
    tmlog::Write(false, LogTag(), "property |%s| not found in this context |%s|\n"_tml, arguments);
    links.link_failed = true;
    end = SkipTextRecord(text, e);
  } else if (!property->IsObject()) {
    if (property->IsLink()) {
      const tmstring value = head.value.Text(text);
      if (!property->Link(target.object, value, links)) {
        tmlog_argument_list arguments;
        arguments.AddString(&value);
        tmlog::Write(true, LogTag(), "cannot link '%s'\n"_tml, arguments);
      }
    }
    end = AfterNext(text, e, u'>');
  } else if (property->IsList() || property->IsArray()) {
    // Polymorphic list elements are found again by the label that WriteTextElements put in their
    // name field. Other elements are matched by their record index.
    const bool polymorphic = property->IsPolymorphic() && property->IsList();
    tm2typeinfobase* value_type = property->GetValueTypeInfo();
    const uint64_t count = property->GetElementCount(target.object);
    auto element = [&](uint64_t at, uint64_t index) -> tm2typed_pointer {
      if (polymorphic) {
        return property->FindElementByLabel(target.object, ReadHead(text, at).name.Text(text));
      }
      // Records beyond the elements that exist now are skipped.
      if (index >= count) return tm2typed_pointer{};
      return tm2typed_pointer{value_type, property->GetElementAddress(target.object, index)};
    };
    auto read = [&](uint64_t at, tm2typed_pointer element_target) -> uint64_t {
      if (element_target.type == nullptr) return SkipTextRecord(text, SkipHead(text, at)) - at;
      const uint64_t head_end = SkipHead(text, at);
      return head_end - at + LinkTextObject(text, head_end, element_target, links);
    };
    // This pass has no state that can fail, so the walk never stops early.
    end = WalkElements(text, e, element, read, [] { return false; });
  } else {
    tm2typed_pointer inner{property->GetValueTypeInfo(), property->GetValueAddress(target.object)};
    if (property->IsPolymorphic() && inner.object != nullptr) {
      tm2typeinfobase* dynamic_type = property->GetDynamicTypeInfo(inner.object);
      // The object made in the first pass is linked under its dynamic type, so the members of
      // derived types are found.
      if (dynamic_type != nullptr) inner.type = dynamic_type;
    }
    if (inner.type == nullptr || inner.object == nullptr) {
      end = SkipTextRecord(text, e);
    } else {
      end = e + LinkTextObject(text, e, inner, links);
    }
  }
  end = Clamp(end, n);
  return end > start ? end - start : 1;
}
