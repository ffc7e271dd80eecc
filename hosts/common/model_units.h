// The size of the numbers in a model file that Assimp reads, for the hosts
// that import such files: both turn every length into their own unit with
// this one rule, as an import into the real host does.
#pragma once

struct aiScene;

struct model_units {
  // Metres per unit of the lengths Assimp hands over for `scene`. Most files
  // come in metres: glTF's unit is the metre, a Collada file's <unit> is
  // already in the root node that the reader adds (which the hosts fold into
  // the top-level nodes), and files without a unit (OBJ, STL...) are taken
  // as metres. An FBX file stays in its own unit, which Assimp names in the
  // metadata "UnitScaleFactor" as centimetres per file unit (a missing, zero,
  // negative or non-finite factor counts as a metre).
  static double MetresPerModelUnit(const aiScene& scene);

  // The same unit counted in a host's units, of which a metre holds
  // `host_units_per_metre` (100 for a host in centimetres). Points, node
  // translations and animation translations take it; rotations, scales,
  // normals and uvs have no unit.
  static double HostUnitsPerModelUnit(const aiScene& scene, double host_units_per_metre);
};
