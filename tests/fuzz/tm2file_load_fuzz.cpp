// Feeds arbitrary bytes to tm2file::Load, the path every file read by LoadFile takes:
// text, binary and compressed images, the compressed ones with and without a key. The
// target type carries every kind of member the readers handle: a pointer list whose
// objects the root deletes (as the model types do), and a leaf that may contain itself,
// so that nesting reaches the readers' depth limit. Leak checks stay on: whatever a
// load makes must end up owned by the root. The seeds are small valid files of this
// type in each form, and lists named twice.
#include <cstddef>
#include <cstdint>

#include "core/tm2file.h"
#include "core/tm2propertyinfo.h"
#include "core/tmcompress.h"
#include "tests/support/orvex_test_support.h"

namespace {

struct fuzz_leaf {
  static constexpr tmliteral kTypeName{"fuzz_leaf"};
  uint32_t id = 0;
  tmstring name;
  tmslist<float> values;
  tmpointer<fuzz_leaf> next;
  static void RegisterMembers(tm2typeinfo<fuzz_leaf>& type) {
    type.AddMember("id", &fuzz_leaf::id);
    type.AddMember("name", &fuzz_leaf::name);
    type.AddListMember("values", &fuzz_leaf::values);
    type.AddPointerMember("next", &fuzz_leaf::next);
  }
};

struct fuzz_root {
  static constexpr tmliteral kTypeName{"fuzz_root"};
  bool flag = false;
  int32_t number = 0;
  uint64_t big = 0;
  double real = 0;
  tmvector3t<double> position;
  tmmatrix4t<double> matrix;
  tmquaternion<double> rotation;
  tmstring name;
  fuzz_leaf inner;
  tmpointer<fuzz_leaf> maybe;
  tmslist<fuzz_leaf> items;
  tmarray<int32_t, 8> slots;
  tmslist<tmstring> names;
  tmslist<tmvector3t<float>> points;
  tmslist<uint8_t> bytes;
  tmslist<fuzz_leaf*> owned;  // the objects are the root's

  fuzz_root() = default;
  fuzz_root(const fuzz_root&) = delete;
  fuzz_root& operator=(const fuzz_root&) = delete;
  ~fuzz_root() {
    for (fuzz_leaf* leaf : owned) delete leaf;
  }

  static void RegisterMembers(tm2typeinfo<fuzz_root>& type) {
    type.AddMember("flag", &fuzz_root::flag);
    type.AddMember("number", &fuzz_root::number);
    type.AddMember("big", &fuzz_root::big);
    type.AddMember("real", &fuzz_root::real);
    type.AddMember("position", &fuzz_root::position);
    type.AddMember("matrix", &fuzz_root::matrix);
    type.AddMember("rotation", &fuzz_root::rotation);
    type.AddMember("name", &fuzz_root::name);
    type.AddMember("inner", &fuzz_root::inner);
    type.AddPointerMember("maybe", &fuzz_root::maybe);
    type.AddListMember("items", &fuzz_root::items);
    type.AddArrayMember("slots", &fuzz_root::slots);
    type.AddListMember("names", &fuzz_root::names);
    type.AddListMember("points", &fuzz_root::points);
    type.AddListMember("bytes", &fuzz_root::bytes);
    type.AddPointerListMember("owned", &fuzz_root::owned);
  }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  orvex_test::KeepLogInMemory();
  // Declared sizes up to the real limit would only make each run slow.
  tmcompress::SetSizeLimit(uint64_t(64) << 20);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (const char* key : {"", "fuzz"}) {
    fuzz_root root;
    tm2file file;
    file.image.AppendBytes(data, size);
    tm2link_context links;
    file.Load(tmstring("fuzz.qgd"), {&tm2typeinfo<fuzz_root>::Instance(), &root}, tmstring(key), links);
  }
  return 0;
}
