#pragma once
// The object tree walk: the host's objects become a flat list of node records
// with world matrices; instance objects are expanded into copies of the nodes
// they point to, and the files of reference objects are loaded and walked.

#include <cstdint>
#include <unordered_set>

#include "core/tmmath.h"
#include "core/tmstring.h"
#include "project_plugin_cinema4d/source/c4d_orvex_host.h"

class c4d_orvex_export_context;
struct c4d_orvex_node;

namespace c4d_orvex_export {

// Host type ids the walk tells apart.
constexpr int32_t kTypeInstance = 5126;
constexpr int32_t kTypeReference = 200000118;
constexpr int32_t kTypePolygon = 5100;
constexpr int32_t kTypeNull = 5140;

// Reference files loaded inside reference files stop at this depth.
constexpr uint32_t kMaxReferenceNesting = C4DHOST_REFERENCE_NESTING_LIMIT;

// The objects the host reports as selected, looked up by identity.
class c4d_orvex_selected_objects {
 public:
  c4d_orvex_selected_objects() = default;
  explicit c4d_orvex_selected_objects(const c4d_object_array& array);
  bool IsEmpty() const { return objects_.empty(); }
  bool Contains(const c4d_object& object) const { return objects_.count(object.GetBase()) != 0; }

 private:
  std::unordered_set<c4dhost_base> objects_;
};

// A host matrix (offset, then the x, y and z axis vectors) as a row-vector
// matrix with y and z exchanged in every vector: rows a1, a3, a2, offset.
tmmatrix4d ConvertMatrix(const double host[12]);

// True when every value of the matrix is a finite number.
bool IsFinite(const tmmatrix4d& matrix);

// Walks `first` and its siblings with everything below them.
void WalkObjects(c4d_orvex_export_context& context, const c4d_object& first, const c4d_orvex_selected_objects* selection,
                 c4d_orvex_node* parent, bool include_all, uint32_t depth, const c4d_object& reference);

// Makes the copies of one instance: the source node and everything below it,
// placed by W = S x L^-1 x I. Nothing is copied (one kept error for the first
// such instance of the save) when the save's copies would pass
// context.max_instance_copies.
void ExpandInstance(c4d_orvex_export_context& context, const tmstring& name, c4d_orvex_node* source,
                    c4d_orvex_node* parent, const tmmatrix4d& instance_world, const tmmatrix4d& link_world,
                    uint32_t depth);

}  // namespace c4d_orvex_export
