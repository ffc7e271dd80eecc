/*
 * Keeps the host profile in a process-wide atomic that Set, Peek and Reset access directly. Get
 * falls back to max while the profile is unset, and a second atomic flag limits the log line to
 * the first such read.
 */
#include "models/tmprofile.h"

#include <atomic>

#include "core/tmlog.h"

namespace {

constinit std::atomic<int32_t> g_profile{static_cast<int32_t>(tmhost_profile::unset)};
constinit std::atomic<bool> g_unset_logged{false};

}  // namespace

void tmprofile::Set(tmhost_profile profile) { g_profile.store(static_cast<int32_t>(profile)); }

tmhost_profile tmprofile::Peek() { return static_cast<tmhost_profile>(g_profile.load()); }

tmhost_profile tmprofile::Get() {
  const tmhost_profile profile = Peek();
  if (profile != tmhost_profile::unset) return profile;
  // exchange returns the old value, so among callers racing here only one sees false and logs.
  if (!g_unset_logged.exchange(true)) {
    tmlog::Write(true, "tmprofile",
                 "host profile used before a start-up function set it: the 3ds Max rules apply\n",
                 tmlog_argument_list());
  }
  return tmhost_profile::max;
}

void tmprofile::Reset() {
  g_profile.store(static_cast<int32_t>(tmhost_profile::unset));
  g_unset_logged.store(false);
}
