#include "models/tmprofile.h"

#include <atomic>

namespace {
constinit std::atomic<int32_t> g_profile{static_cast<int32_t>(tmhost_profile::max)};
}

void tmprofile::Set(tmhost_profile profile) { g_profile.store(static_cast<int32_t>(profile)); }

tmhost_profile tmprofile::Get() { return static_cast<tmhost_profile>(g_profile.load()); }
