#pragma once
// Property files: any object of a registered type written to and read from a
// file. The forms are written generically from the type descriptors; nothing
// here knows the memory layout of a type.
//
// Text form (one record per property, nested records for contained objects):
//
//   <[file][][]
//       <[root type name][][]
//           <[type][name][value]>            a leaf
//           <[type][name][]                  a contained object or list
//               <[element type][element][0]
//                   ...
//               >
//           >
//       >
//   >
//
// UTF-8 without a byte order mark, line feeds, indentation in steps of four
// blanks, nothing escaped.

#include <cstdint>
#include <functional>

#include "core/tm2typeinfo.h"
#include "core/tmslist.h"
#include "core/tmstring.h"

class tm2propertyinfo;
class tm2link_context;

// A value object owning one byte list: the image of the file last read. Callers
// make one on the stack for one call.
class tm2file {
 public:
  tmslist<uint8_t> image;

  // --- limits on outside input, the same in every form -----------------------

  // Records nested deeper than this make a file damaged; no registered type
  // graph comes near it, and it keeps a self-containing type from exhausting
  // the stack.
  static constexpr int kMaxNestingDepth = 1000;
  // The objects a load makes (list elements and pointees, each counted with
  // its size and kObjectOverheadBytes) may take at most kObjectBytesPerFileByte
  // times the bytes of the file's uncompressed image, and always
  // kObjectBytesFloor. Every file the writers make stays below 2 times (an
  // object's record holds a record for each of its members); an element
  // record of 32 bytes that makes an object of hundreds is what this refuses.
  static constexpr uint64_t kObjectBytesPerFileByte = 8;
  static constexpr uint64_t kObjectBytesFloor = uint64_t(1) << 20;
  static constexpr uint64_t kObjectOverheadBytes = 16;
  static uint64_t ObjectBytesLimit(uint64_t image_bytes) {
    const uint64_t limit = image_bytes > UINT64_MAX / kObjectBytesPerFileByte
                               ? UINT64_MAX
                               : image_bytes * kObjectBytesPerFileByte;
    return limit > kObjectBytesFloor ? limit : kObjectBytesFloor;
  }
  // Notices of names a type does not have, logged in one load; one line at
  // the end of the load counts the rest.
  static constexpr uint64_t kMaxUnknownNotices = 100;

  // --- text form: writer ----------------------------------------------------

  // Writes the text form of object (of type `type`) to path, replacing the
  // file only when the whole text was written. False on failure (logged).
  static bool SaveText(tmstring path, const tm2typeinfobase& type, void* object);
  // The text form alone, as UTF-8 bytes appended to out. False when the text
  // cannot be converted.
  static bool WriteText(tmslist<uint8_t>& out, const tm2typeinfobase& type, void* object);
  // The body of object: its bases' properties, then its own, at `indent` blanks.
  static void WriteTextObject(tmstring& text, const tm2typeinfobase& type, void* object, uint64_t indent);
  static void WriteTextProperty(tmstring& text, const tm2propertyinfo& property, void* object,
                                uint64_t indent);

  // --- text form: parser ----------------------------------------------------

  // Reads the text form in data[0, size) into target. Forgiving: unknown names
  // are logged and skipped, members the file does not mention keep their
  // values, a text cut short keeps what was read, and the result is true.
  // Only a hostile file is refused (one error line naming path, false):
  // records nested deeper than kMaxNestingDepth, or more objects than
  // ObjectBytesLimit allows. The parse stops there, so target then holds
  // what was read before.
  static bool LoadText(const uint8_t* data, uint64_t size, tm2typed_pointer target, tm2link_context& links,
                       const tmstring& path);
  static bool LoadText(const uint8_t* data, uint64_t size, tm2typed_pointer target, tm2link_context& links) {
    return LoadText(data, size, target, links, tmstring());
  }
  bool LoadText(tm2typed_pointer target, tm2link_context& links) const {
    return LoadText(image.Data(), image.Count(), target, links, tmstring());
  }

  // UTF-8 (an initial byte order mark skipped), or, when that fails, one unit
  // per byte up to the first zero byte.
  static tmstring DecodeText(const uint8_t* data, uint64_t size);
  // Appends the decoded units to out. 0 on success, 1 for a sequence cut off by
  // the end, 3 for a malformed sequence.
  static int DecodeUtf8(const uint8_t* first, const uint8_t* end, tmstring& out);
  // Carriage returns become line feeds and tabs blanks; "//" and the rest of
  // its line become blanks wherever it stands outside a bracketed field.
  static void CleanText(tmstring& text);

  // Each parse step starts at a position of text and returns the units it
  // consumed; every step consumes at least one unit unless it starts at the
  // end, and none reads past the end.

  // One record '<[type][name][value]' with its body, starting at its '<'.
  static uint64_t ParseTextRecord(const tmstring& text, uint64_t start, tm2typed_pointer target,
                                  tm2link_context& links);
  // A body up to and including its closing '>', starting right after the
  // last ']' of the record head it belongs to. The unit there (the line feed
  // the writer puts after every head) is not examined.
  static uint64_t ParseTextObject(const tmstring& text, uint64_t start, tm2typed_pointer target,
                                  tm2link_context& links);
  // A whole record whose head is not examined (list elements, the root),
  // starting at its '<'.
  static uint64_t ParseTextElement(const tmstring& text, uint64_t start, tm2typed_pointer target,
                                   tm2link_context& links);
  // A bare pair '[name][value]' inside a body, starting at its first '['.
  static uint64_t ParseTextPair(const tmstring& text, uint64_t start, tm2typed_pointer target);
  // From a position inside a record: the position after its closing '>' (or
  // the end of the text). Nested records are passed over whole, at any depth.
  static uint64_t SkipTextRecord(const tmstring& text, uint64_t start);
  // The second pass over one record: resolves link properties, creates nothing.
  static uint64_t LinkTextRecord(const tmstring& text, uint64_t start, tm2typed_pointer target,
                                 tm2link_context& links);
  static uint64_t LinkTextObject(const tmstring& text, uint64_t start, tm2typed_pointer target,
                                 tm2link_context& links);
  // --- binary and compressed forms (core/tm2file_binary.cpp) -----------------

  // Appends the file record and the object record of object; returns the bytes
  // appended.
  static uint64_t WriteBinary(tmslist<uint8_t>& out, const tm2typeinfobase& type, void* object);
  // Appends the object record alone (the raw data of the compressed form).
  static uint64_t WriteBinaryObject(tmslist<uint8_t>& out, const tm2typeinfobase& type, void* object);
  // The same object record, handed to sink in order in pieces of about a megabyte
  // (or one leaf record, when that is larger), so that the whole record is never in
  // memory; the object is walked twice. Returns the record's length.
  static uint64_t StreamBinaryObject(const tm2typeinfobase& type, void* object,
                                     const std::function<void(const uint8_t*, uint64_t)>& sink);
  // Writes the binary form to path, or with `compress` the compressed form.
  bool SaveBinary(tmstring path, const tm2typeinfobase& type, void* object, bool compress, tmstring key);
  // Reads the children of the object record at `start` of data into target.
  // The record tree is checked first: a damaged one, or one that would make
  // more objects than ObjectBytesLimit(data.Count()) allows, is logged with
  // path and leaves target untouched. A list named by two records of one load
  // keeps the elements of both (only the first empties what the list held).
  static bool ReadBinaryObject(const tmslist<uint8_t>& data, uint64_t start, tm2typed_pointer target,
                               const tmstring& path);
  // The dry check of ReadBinaryObject (root object record at 0) on an image still
  // arriving: data's first `available` bytes are there, and it will be `length` bytes
  // long. False (logged like ReadBinaryObject) only for what the whole image could not
  // mend: a damaged record tree or too many objects for `length`.
  static bool CheckBinaryPrefix(const tmslist<uint8_t>& data, uint64_t available, uint64_t length,
                                const tm2typeinfobase* type, const tmstring& path);
  // The form that a file's first bytes show: "<[file][" (after a UTF-8 byte order
  // mark or not) is text, the container's type id as the first 8 bytes compressed,
  // anything else binary.
  enum class form { text, binary, compressed };
  static form FormOf(const uint8_t* data, uint64_t length);
  // Loads the image (already filled) into target, in the form its first bytes
  // show: text, compressed or binary.
  bool Load(tmstring path, tm2typed_pointer target, tmstring key, tm2link_context& links);
  // Reads the file at path into the image and loads it.
  bool LoadFile(tmstring path, tm2typed_pointer target, tmstring key);
};

// Log lines shared by the readers of the three forms.
namespace tm2file_detail {
// "(tm2file::Load failed. file '<path>' is damaged: <problem>)"
void LogDamaged(const tmstring& path, const char* problem);
// A file whose objects would take more than ObjectBytesLimit allows.
void LogTooManyObjects(const tmstring& path, uint64_t object_bytes, uint64_t image_bytes);
// The count of unknown names past kMaxUnknownNotices, once at the end of a load.
void LogSkippedNotices(uint64_t skipped);
}  // namespace tm2file_detail
