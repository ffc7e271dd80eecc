/*
 * Implements shared ownership of texture values, together with a process-wide registry of every
 * shared texture. CreateShared moves a value into one block holding a use count, a weak count and
 * the value, records a weak reference to it in the registry, and returns the first strong
 * reference. Weak references become strong through Lock only while uses remain. When the last
 * strong reference goes, ReleaseShared removes the value's registry entry under the registry
 * mutex, destroys the value, and frees the block once its weak count reaches zero. FindWith and
 * the other queries walk the same locked array, and Shutdown empties it at unload.
 */
#include "models/tmtexturevalue.h"

#include <atomic>
#include <mutex>
#include <new>
#include <utility>

#include "models/tmprofile.h"

// One allocation: both counts and the value, which is destroyed when the use
// count reaches 0 while the block itself lives until the weak count does.
struct tmtexture_shared {
  // A new block starts with one use, for the reference CreateShared returns, and one weak count
  // that all uses share together. DropUse gives that weak count back when the last use goes, so
  // the block outlives the value while any weak reference remains.
  std::atomic<int32_t> use_count{1};
  std::atomic<int32_t> weak_count{1};
  // Raw storage: CreateShared placement-constructs the value here and DropUse destroys it
  // explicitly, so deleting the block never runs the value's destructor a second time.
  alignas(tmtexturevalue) unsigned char storage[sizeof(tmtexturevalue)];

  tmtexturevalue* Value() { return std::launder(reinterpret_cast<tmtexturevalue*>(storage)); }
};

namespace {

constexpr const char* kTargetTexts[tmtexturevalue::kTargetCount] = {
    "target_2d", "target_3d", "target_cubemap", "target_2d_array", "target_1d", "target_buffer",
};

constexpr const char* kTypeTexts[tmtexturevalue::kTypeCount] = {
    "type_r",
    "type_rg",
    "type_rgba",
    "type_r_32f",
    "type_rg_32f",
    "type_rgb_32f",
    "type_rgba_32f",
    "type_r_16f",
    "type_rg_16f",
    "type_rgba_16f",
    "type_rgb_s3tc_dxt1",
    "type_rgba_s3tc_dxt3",
    "type_rgba_s3tc_dxt5",
    "type_rgba_s3tc_dxt1",
    "type_r_rgtc1",
    "type_rg_rgtc2",
    "type_rgb_pvrtc_4bppv1",
    "type_rgba_pvrtc_4bppv1",
    "type_rgb_pvrtc_2bppv1",
    "type_rgba_pvrtc_2bppv1",
    "type_rgb_etc1",
    "type_rgb_etc2",
    "type_rgba_etc2",
    "type_depthmap",
    "type_depthmap_stencil",
    "type_r_8ui",
    "type_buffer",
};

void DropWeak(tmtexture_shared* shared) {
  // fetch_sub returns the old value, so 1 means this call dropped the last weak count and nothing
  // else can still reach the block.
  if (shared->weak_count.fetch_sub(1, std::memory_order_acq_rel) == 1) delete shared;
}

// Releases one use without touching the registry: used for the temporary
// references taken while the registry is walked under its lock, and after the
// registry entry of a last reference is gone.
void DropUse(tmtexture_shared* shared) {
  // Acquire-release ordering makes every earlier holder's writes visible before the thread that
  // drops the last use destroys the value.
  if (shared->use_count.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    shared->Value()->~tmtexturevalue();
    DropWeak(shared);
  }
}

// The registry state is constant-initialised plain data and a mutex whose
// destruction does nothing, so it is usable from the first static initialiser
// of the library to the last destructor at unload.
struct registry_state {
  std::mutex mutex;
  // One weak reference per registered texture, kept in a raw array from tmslist_memory. Each entry
  // holds one share of its block's weak count.
  tmtexture_weakref* entries = nullptr;
  uint64_t count = 0;
  uint64_t capacity = 0;
};
constinit registry_state g_registry;

void AppendEntry(const tmtexture_weakref& weak) {
  if (g_registry.count == g_registry.capacity) {
    // Grows by half plus four, so capacities run 0, 4, 10, 19, 32 and so on. The caller must hold
    // the registry mutex.
    const uint64_t capacity = g_registry.capacity + g_registry.capacity / 2 + 4;
    auto* grown = static_cast<tmtexture_weakref*>(
        tmslist_memory::Allocate(tmslist_memory::BlockBytes(capacity, sizeof(tmtexture_weakref))));
    for (uint64_t i = 0; i < g_registry.count; ++i) grown[i] = g_registry.entries[i];
    tmslist_memory::Free(g_registry.entries);
    g_registry.entries = grown;
    g_registry.capacity = capacity;
  }
  g_registry.entries[g_registry.count++] = weak;
}

// Runs the registry's shutdown when the library's statics are destroyed.
struct registry_shutdown {
  // Startup creates a static of this type, so its destructor, and thus Shutdown, runs when the
  // library's statics are destroyed.
  ~registry_shutdown() { tmtexture_registry::Shutdown(); }
};

}  // namespace

// ---------------------------------------------------------------------------
// tmtexture_ref

tmtexture_ref::tmtexture_ref(const tmtexture_ref& other) noexcept
    : value_(other.value_), shared_(other.shared_) {
  if (shared_ != nullptr) shared_->use_count.fetch_add(1, std::memory_order_relaxed);
}

tmtexture_ref::tmtexture_ref(tmtexture_ref&& other) noexcept
    : value_(std::exchange(other.value_, nullptr)), shared_(std::exchange(other.shared_, nullptr)) {}

tmtexture_ref& tmtexture_ref::operator=(const tmtexture_ref& other) {
  if (this != &other) {
    // Copy-and-swap: the previous target is released when `copy` goes out of scope, after the new
    // target already holds its use.
    tmtexture_ref copy(other);
    Swap(copy);
  }
  return *this;
}

tmtexture_ref& tmtexture_ref::operator=(tmtexture_ref&& other) {
  if (this != &other) {
    tmtexture_ref taken(std::move(other));
    Swap(taken);
  }
  return *this;
}

tmtexture_ref::~tmtexture_ref() { tmtexturevalue::ReleaseShared(*this); }

void tmtexture_ref::Swap(tmtexture_ref& other) noexcept {
  std::swap(value_, other.value_);
  std::swap(shared_, other.shared_);
}

int32_t tmtexture_ref::UseCount() const { return shared_ ? shared_->use_count.load() : 0; }

int32_t tmtexture_ref::WeakCount() const { return shared_ ? shared_->weak_count.load() : 0; }

// Increments the use count only while it is nonzero, so a value already destroyed is never
// revived. A failed compare_exchange_weak reloads n and retries, and reading 0 gives an empty
// reference.
tmtexture_ref tmtexture_weakref::Lock() const {
  if (shared == nullptr) return tmtexture_ref();
  int32_t n = shared->use_count.load(std::memory_order_relaxed);
  while (n != 0) {
    if (shared->use_count.compare_exchange_weak(n, n + 1, std::memory_order_acq_rel)) {
      return tmtexture_ref(value, shared);
    }
  }
  return tmtexture_ref();
}

// ---------------------------------------------------------------------------
// tmtexturevalue

void tmtexturevalue::RegisterMembers(tm2typeinfo<tmtexturevalue>& type) {
  // type and target are registered as the texts that UpdateTypeNames derives from the numeric
  // codes, not as the codes themselves.
  type.AddMember("type", &tmtexturevalue::type);
  type.AddMember("target", &tmtexturevalue::target);
  type.AddMember("width", &tmtexturevalue::width);
  type.AddMember("height", &tmtexturevalue::height);
  type.AddMember("depth", &tmtexturevalue::depth);
  type.AddMember("nummipmap", &tmtexturevalue::nummipmap);
  type.AddListMember("data", &tmtexturevalue::data);
}

tmtexturevalue::tmtexturevalue() { UpdateTypeNames(); }

tmtexturevalue::tmtexturevalue(int32_t first, int32_t clamp_s_value, int32_t clamp_t_value,
                               float uvscaling_value, int32_t ignored, float spare_float_value,
                               const tmstring& source_name_value, const tmstring& texture_name_value)
    : clamp_s(clamp_s_value),
      clamp_t(clamp_t_value),
      uvscaling(uvscaling_value),
      spare_float(spare_float_value),
      source_name(source_name_value),
      texture_name(texture_name_value) {
  // first is kept only under the c4d host profile; otherwise it is dropped.
  if (tmprofile::Get() == tmhost_profile::c4d) spare_int2 = first;
  UpdateTypeNames();
}

// Takes owned_object so that only one of the two values deletes it. The texts and the data list
// are moved, and the numbers are copied.
tmtexturevalue::tmtexturevalue(tmtexturevalue&& other) noexcept
    : type_code(other.type_code),
      target_code(other.target_code),
      type(static_cast<tmstring&&>(other.type)),
      target(static_cast<tmstring&&>(other.target)),
      width(other.width),
      height(other.height),
      depth(other.depth),
      spare_int0(other.spare_int0),
      spare_int1(other.spare_int1),
      spare_int2(other.spare_int2),
      clamp_s(other.clamp_s),
      clamp_t(other.clamp_t),
      spare_int3(other.spare_int3),
      uvscaling(other.uvscaling),
      spare_float(other.spare_float),
      spare_flag(other.spare_flag),
      nummipmap(other.nummipmap),
      source_name(static_cast<tmstring&&>(other.source_name)),
      texture_name(static_cast<tmstring&&>(other.texture_name)),
      data(std::move(other.data)),
      spare_int4(other.spare_int4),
      owned_object(std::exchange(other.owned_object, nullptr)) {}

tmtexturevalue::~tmtexturevalue() { delete owned_object; }

const char* tmtexturevalue::TargetText(int32_t code) {
  return code >= 0 && code < kTargetCount ? kTargetTexts[code] : nullptr;
}

const char* tmtexturevalue::TypeText(int32_t code) {
  return code >= 0 && code < kTypeCount ? kTypeTexts[code] : nullptr;
}

void tmtexturevalue::UpdateTypeNames() {
  // An out-of-range code leaves the current text as it is. A known code replaces it, with
  // Resize(0) clearing the old text first.
  if (const char* text = TargetText(target_code)) {
    target.Resize(0);
    target.AppendLiteral(text);
  }
  if (const char* text = TypeText(type_code)) {
    type.Resize(0);
    type.AppendLiteral(text);
  }
}

tmtexture_ref tmtexturevalue::CreateShared(tmtexturevalue& value) {
  auto* shared = new tmtexture_shared;
  tmtexturevalue* moved = new (shared->storage) tmtexturevalue(std::move(value));
  tmtexture_ref strong(moved, shared);
  {
    std::lock_guard<std::mutex> lock(g_registry.mutex);
    // The registry entry takes its own weak share before it is appended, so a new texture ends
    // with use 1 and weak 2.
    shared->weak_count.fetch_add(1, std::memory_order_relaxed);
    AppendEntry(tmtexture_weakref{moved, shared});
  }
  return strong;
}

void tmtexturevalue::ReleaseShared(tmtexture_ref& ref) {
  tmtexture_shared* shared = ref.shared_;
  if (shared == nullptr) return;
  // The test for the last reference is a plain read before the lock: textures
  // are made and released on the host's thread only.
  if (shared->use_count.load(std::memory_order_acquire) == 1) {
    std::lock_guard<std::mutex> lock(g_registry.mutex);
    for (uint64_t i = 0; i < g_registry.count; ++i) {
      const tmtexture_weakref entry = g_registry.entries[i];
      tmtexturevalue* address = nullptr;
      if (entry.shared != nullptr) {
        // Lock skips entries whose value is already gone and raises a live entry's use count only
        // for the moment. For the reference being released the count goes from 1 to 2, and DropUse
        // at once takes it back to 1.
        tmtexture_ref probe = entry.Lock();
        address = probe.value_;
        if (probe.shared_ != nullptr) DropUse(std::exchange(probe.shared_, nullptr));
        probe.value_ = nullptr;
      }
      if (address != nullptr && address == ref.value_) {
        for (uint64_t j = i + 1; j < g_registry.count; ++j) g_registry.entries[j - 1] = g_registry.entries[j];
        --g_registry.count;
        // Gives back the registry's weak share, for example weak 2 becomes 1. The block survives
        // because the share held by the uses is still there.
        DropWeak(entry.shared);
        break;
      }
    }
  }
  ref.value_ = nullptr;
  ref.shared_ = nullptr;
  // For the last reference, use going from 1 to 0 destroys the value, then weak going from 1 to 0
  // deletes the block.
  DropUse(shared);
}

// ---------------------------------------------------------------------------
// tmtexture_registry

void tmtexture_registry::Startup() { static registry_shutdown shutdown_at_unload; }

void tmtexture_registry::Shutdown() {
  tmtexture_weakref* entries = nullptr;
  uint64_t count = 0;
  {
    std::lock_guard<std::mutex> lock(g_registry.mutex);
    // The array is detached under the lock and its weak shares are dropped afterwards, so any
    // block deletion happens outside the lock. Later releases find no entry and only drop their
    // use.
    entries = std::exchange(g_registry.entries, nullptr);
    count = std::exchange(g_registry.count, 0);
    g_registry.capacity = 0;
  }
  for (uint64_t i = 0; i < count; ++i) {
    if (entries[i].shared != nullptr) DropWeak(entries[i].shared);
  }
  tmslist_memory::Free(entries);
}

// Returns the first live texture the predicate accepts, holding one use of it. The predicate runs
// under the registry mutex, so it must not call back into the registry.
tmtexture_ref tmtexture_registry::FindWith(bool (*match)(const tmtexturevalue&, void*), void* context) {
  std::lock_guard<std::mutex> lock(g_registry.mutex);
  for (uint64_t i = 0; i < g_registry.count; ++i) {
    tmtexture_ref candidate = g_registry.entries[i].Lock();
    if (candidate.IsEmpty()) continue;
    if (match(*candidate, context)) return candidate;
    // Not the one: give the temporary use back without re-entering the
    // registry (its lock is held here).
    DropUse(std::exchange(candidate.shared_, nullptr));
    candidate.value_ = nullptr;
  }
  return tmtexture_ref();
}

uint64_t tmtexture_registry::GetCount() {
  std::lock_guard<std::mutex> lock(g_registry.mutex);
  return g_registry.count;
}

// Collects raw pointers without taking uses, so each pointer stays valid only while some strong
// reference keeps its value alive.
tmslist<const tmtexturevalue*> tmtexture_registry::GetEntryValues() {
  tmslist<const tmtexturevalue*> values;
  std::lock_guard<std::mutex> lock(g_registry.mutex);
  values.Reserve(g_registry.count);
  for (uint64_t i = 0; i < g_registry.count; ++i) values.PushBack(g_registry.entries[i].value);
  return values;
}
