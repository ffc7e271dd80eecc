#pragma once
// References between host objects: a ReferenceTarget knows the objects that
// depend on it (a mesh object the nodes that show it), and DoEnumDependents walks
// them with a DependentEnumProc.

#include <vector>

#include "sdk/max/maxtypes.h"

class ReferenceTarget;

// VisitDependent answers.
constexpr int DEP_ENUM_CONTINUE = 0;  // go on, into this dependent's dependents too
constexpr int DEP_ENUM_HALT = 1;      // stop the whole walk
constexpr int DEP_ENUM_SKIP = 2;      // go on, but not into this dependent's dependents

// Kind query answers.
constexpr int REF_KIND_OTHER = 0;
constexpr int REF_KIND_SCENE_NODE = 1;

class DependentEnumProc {
 public:
  virtual ~DependentEnumProc() = default;
  virtual int VisitDependent(ReferenceTarget* dependent) = 0;
};

class MAX_STANDIN_API ReferenceTarget {
 public:
  ReferenceTarget() = default;
  ReferenceTarget(const ReferenceTarget&) = delete;
  ReferenceTarget& operator=(const ReferenceTarget&) = delete;
  virtual ~ReferenceTarget();

  // REF_KIND_SCENE_NODE for a scene node.
  virtual int GetKindQuery() const { return REF_KIND_OTHER; }

  // Visits this object, then its dependents depth first, each once; answers 1
  // when a visit halted the walk, else 0.
  int DoEnumDependents(DependentEnumProc* procedure);

  // Host side: `dependent` now depends on this object (null is recorded, not kept).
  void AddDependent(ReferenceTarget* dependent);
  void RemoveDependent(ReferenceTarget* dependent);
  const std::vector<ReferenceTarget*>& Dependents() const { return dependents_; }
  // How often DoEnumDependents ran on this object.
  int EnumCalls() const { return enum_calls_; }

 private:
  std::vector<ReferenceTarget*> dependents_;
  int enum_calls_ = 0;
};
