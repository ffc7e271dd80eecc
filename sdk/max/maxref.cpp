/*
 * Walks the objects that depend on a host object, depth first, for a DependentEnumProc, and keeps
 * that object's list of dependents. DoEnumDependents starts the walk with an empty set of seen
 * objects, and Visit passes that set down the recursion.
 */
#include <algorithm>
#include <unordered_set>

#include "sdk/max/maxref.h"
#include "sdk/win/winjournal.h"

ReferenceTarget::~ReferenceTarget() = default;

namespace {

// Depth first; each object once, so a cycle of references ends.
bool Visit(ReferenceTarget* target, DependentEnumProc* procedure, std::unordered_set<ReferenceTarget*>& seen) {
  // An object already seen answers false, so a cycle or a shared dependent is visited once and
  // does not stop the walk.
  if (!seen.insert(target).second) return false;
  int answer = procedure->VisitDependent(target);
  // A halt returns true through every caller; a skip leaves this object's dependents unvisited.
  if (answer == DEP_ENUM_HALT) return true;
  if (answer == DEP_ENUM_SKIP) return false;
  for (ReferenceTarget* dependent : target->Dependents()) {
    if (Visit(dependent, procedure, seen)) return true;
  }
  return false;
}

}  // namespace

int ReferenceTarget::DoEnumDependents(DependentEnumProc* procedure) {
  if (procedure == nullptr) {
    winstandin::RecordViolation("DoEnumDependents without a procedure");
    return 0;
  }
  ++enum_calls_;
  std::unordered_set<ReferenceTarget*> seen;
  return Visit(this, procedure, seen) ? 1 : 0;
}

void ReferenceTarget::AddDependent(ReferenceTarget* dependent) {
  if (dependent == nullptr) {
    winstandin::RecordViolation("AddDependent of null");
    return;
  }
  dependents_.push_back(dependent);
}

void ReferenceTarget::RemoveDependent(ReferenceTarget* dependent) {
  // Erase-remove drops every copy of the pointer, so a dependent added twice goes in one call.
  dependents_.erase(std::remove(dependents_.begin(), dependents_.end(), dependent), dependents_.end());
}
