#pragma once
// Records of the scene walk: the nodes it keeps for conversion, the bones it
// meets, and the dependents walk that finds the nodes sharing one object.

#include <cstdint>

#include "core/tmmath.h"
#include "core/tmslist.h"
#include "core/tmstring.h"
#include "models/tmxgl_animation.h"
#include "sdk/max/igame.h"
#include "sdk/max/maxref.h"
#include "sdk/max/maxtab.h"

// One recorded node, in walk order (depth first, parents before children).
struct orvexexp_node {
  igame_node* node = nullptr;  // borrowed from the host
  // Meshes and external references: the node name with blanks as "_";
  // helpers: the name unchanged; cameras and lights: empty.
  tmstring name;
  // Helpers: the object transform without scale, translation in host units;
  // every other record: identity.
  tmmatrix4t<double> transform;
};

// Collects the scene nodes among the dependents of a host object: nodes that
// show the same object (instances, references) or refer to it.
class FindNodesProc : public DependentEnumProc {
 public:
  FindNodesProc() = default;
  ~FindNodesProc() override;

  // A scene node is kept and its own dependents are not visited (2); any other
  // dependent, or none, lets the walk go on (0).
  int VisitDependent(ReferenceTarget* dependent) override;

  Tab<ReferenceTarget*> nodes;
};

// What a geometry export could write: the geometry file (with its text twin)
// and, for an aircraft model with animation, the animation files.
struct orvexexp_geometry_result {
  bool geometry_written = true;
  // tmxgl_animation::kNotDue when no animation file was due, else what its
  // write answered.
  int animation = tmxgl_animation::kNotDue;
};

// Record lists grow by capacity x 3/2 + 4.
template <class T>
T* orvexexp_append(tmslist<T>& list, T&& record) {
  if (list.Count() == list.Capacity()) list.Reserve(list.Capacity() + list.Capacity() / 2 + 4);
  return list.PushBackMove(static_cast<T&&>(record));
}
