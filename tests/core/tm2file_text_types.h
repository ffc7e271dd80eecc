/*
 * Declares a small child type and a larger sample type whose members are registered with
 * tm2typeinfo by name through RegisterMembers. The registration call picks each member's kind:
 * AddMember for values and embedded objects, AddListMember, AddArrayMember, AddPointerListMember,
 * AddPointerMember, and AddGetSetMember for a value reached only through functions. text_sample
 * holds text_child by value, in a value list, in an owning raw-pointer list and in two tmpointer
 * members, so one instance reaches nested objects in every container form.
 */
#pragma once
// Registered types used only by the property file tests: one member of every
// kind the descriptors offer.

#include <cstdint>

#include "core/tm2typeinfo.h"
#include "core/tmmath.h"
#include "core/tmslist.h"
#include "core/tmstring.h"

// Smallest nested object, with one string and one integer, enough to show that nested members are
// reached by their registered names.
struct text_child {
  static constexpr tmliteral kTypeName{"text_child"};
  tmstring label;
  int32_t value = 0;

  static void RegisterMembers(tm2typeinfo<text_child>& type) {
    type.AddMember("label"_tml, &text_child::label);
    type.AddMember("value"_tml, &text_child::value);
  }
};

struct text_sample {
  static constexpr tmliteral kTypeName{"text_sample"};

  bool flag = false;
  int32_t count = 0;
  uint32_t mask = 0;
  uint64_t big = 0;
  float ratio = 0;
  double scale = 0;
  tmvector2t<double> uv{};
  tmvector3t<double> position{};
  tmmatrix4t<double> matrix{};
  tmquaternion<double> rotation{};
  tmstring name;
  tmslist<uint8_t> bytes;
  tmslist<uint32_t> ids;
  tmslist<float> weights;
  tmslist<double> values;
  tmslist<tmvector3t<float>> normals;
  tmslist<tmstring> tags;
  tmarray<int32_t, 8> slots{};
  float opacity_store = 1.0f;  // reached only through the getter and setter
  text_child child;
  tmslist<text_child> children;
  // Registered but never filled here, so the empty-list case sits next to the filled children
  // list.
  tmslist<text_child> empty_children;
  // The destructor deletes each pointer held here, so elements must be separate heap allocations
  // with no other owner.
  tmslist<text_child*> owned;
  tmpointer<text_child> extra;
  // Left unset, so an empty pointer sits next to extra.
  tmpointer<text_child> missing;

  text_sample() = default;
  // Copying is deleted because owned holds raw pointers the destructor deletes; two copies would
  // delete the same objects twice.
  text_sample(const text_sample&) = delete;
  text_sample& operator=(const text_sample&) = delete;
  ~text_sample() {
    for (text_child* element : owned) delete element;
  }

  float GetOpacity() const { return opacity_store; }
  void SetOpacity(float v) { opacity_store = v; }

  static void RegisterMembers(tm2typeinfo<text_sample>& type) {
    type.AddMember("flag"_tml, &text_sample::flag);
    type.AddMember("count"_tml, &text_sample::count);
    type.AddMember("mask"_tml, &text_sample::mask);
    type.AddMember("big"_tml, &text_sample::big);
    type.AddMember("ratio"_tml, &text_sample::ratio);
    type.AddMember("scale"_tml, &text_sample::scale);
    type.AddMember("uv"_tml, &text_sample::uv);
    type.AddMember("position"_tml, &text_sample::position);
    type.AddMember("matrix"_tml, &text_sample::matrix);
    type.AddMember("rotation"_tml, &text_sample::rotation);
    type.AddMember("name"_tml, &text_sample::name);
    type.AddListMember("bytes"_tml, &text_sample::bytes);
    type.AddListMember("ids"_tml, &text_sample::ids);
    type.AddListMember("weights"_tml, &text_sample::weights);
    type.AddListMember("values"_tml, &text_sample::values);
    type.AddListMember("normals"_tml, &text_sample::normals);
    type.AddListMember("tags"_tml, &text_sample::tags);
    type.AddArrayMember("slots"_tml, &text_sample::slots);
    // The explicit float names the value type, since this member has no field address and is
    // reached only through GetOpacity and SetOpacity.
    type.AddGetSetMember<float>("opacity"_tml, &text_sample::GetOpacity, &text_sample::SetOpacity);
    type.AddMember("child"_tml, &text_sample::child);
    type.AddListMember("children"_tml, &text_sample::children);
    type.AddListMember("empty_children"_tml, &text_sample::empty_children);
    // The pointer-list form treats each element as the object behind the pointer, not as the
    // pointer value.
    type.AddPointerListMember("owned"_tml, &text_sample::owned);
    type.AddPointerMember("extra"_tml, &text_sample::extra);
    type.AddPointerMember("missing"_tml, &text_sample::missing);
  }
};
