/*
 * Keeps a process-wide registry of modules, each of which adds itself when constructed. It runs
 * their Init and Shutdown hooks in priority order and writes progress to the log.
 */
#include "core/tmmodule.h"

#include "core/tmlog.h"

namespace {

constexpr tmliteral kTag("tmmodule");

}  // namespace

tmmodule::tmmodule() { GetRegistry().PushBack(this); }

tmmodule::~tmmodule() { GetRegistry().Clear(); }

int32_t tmmodule::Init() { return 1; }

int32_t tmmodule::Shutdown() { return 1; }

// Function-local static, so it exists before the first module registers, whatever the order of
// static construction.
tmmodule_registry& tmmodule::GetRegistry() {
  static tmmodule_registry registry;
  return registry;
}

// Three-way comparison on GetPriority: -1, 0 or 1 as a's priority is lower than, equal to or
// higher than b's.
int tmmodule::ComparePriority(tmmodule* const& a, tmmodule* const& b) {
  const int32_t pa = a->GetPriority();
  const int32_t pb = b->GetPriority();
  if (pa > pb) return 1;
  if (pa < pb) return -1;
  return 0;
}

void tmmodule::InitAll() {
  tmmodule_registry& registry = GetRegistry();
  const uint64_t count = registry.Count();
  if (count == 0) return;
  if (count >= 2) registry.Sort(&tmmodule::ComparePriority);

  // None of these writes ends in '\n' until the final one, so the count and every (name,priority)
  // pair share one log line with a single prefix.
  LogUInt(tmliteral("(%u modules) "), count);
  for (uint64_t i = 0; i < count; ++i) {
    tmmodule* module = registry[i];
    tmlog_argument_list args;
    args.AddText(module->GetName()).AddInt64(module->GetPriority());
    tmlog::Write(false, kTag, tmliteral("(%s,%d) "), args);
  }
  Log(tmliteral("\n"));
  Log(tmliteral("init modules="));
  for (uint64_t i = 0; i < count; ++i) {
    tmmodule* module = registry[i];
    // A failing module is logged as an error, and the loop still goes on to the rest.
    if (module->Init() < 0) {
      tmlog_argument_list args;
      args.AddText(module->GetName());
      tmlog::Write(true, kTag, tmliteral("(module init %s failed)\n"), args);
    }
  }
  Log(tmliteral("done\n"));
}

void tmmodule::ShutdownAll() {
  tmmodule_registry& registry = GetRegistry();
  // Runs in registry order, which is the sorted order once InitAll has run; the return values are
  // ignored.
  for (uint64_t i = 0; i < registry.Count(); ++i) registry[i]->Shutdown();
}

void tmmodule::Log(const tmliteral& format) { tmlog::Write(false, kTag, format, tmlog_argument_list()); }

void tmmodule::LogUInt(const tmliteral& format, uint64_t value) {
  tmlog_argument_list args;
  args.AddUInt64(value);
  tmlog::Write(false, kTag, format, args);
}
