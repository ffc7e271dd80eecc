#pragma once
// The importer's own steps, apart from the callback itself.

#include <cstdint>

#include "core/tmstring.h"
#include "sdk/ac3d/ac3d_host.h"

class tmxglmaterial_impexp;
class tmxglpatch_impexp;
class tmxglscene_impexp;

namespace orvex_ac3d_to_qgd {

// tmxglscene_impexp::Load, which also tells whether the file loaded: an empty
// scene alone cannot tell a file that failed from a file with nothing in it.
tmxglscene_impexp LoadGeometryFile(const tmstring& path, bool& loaded);

// Fills host object `object` with the cleaned-up triangle mesh of one patch:
// vertices in host axes (exchange (y, z, x)), surfaces with u and 1 - v and
// palette index `palette_index`. A patch that is not usable adds nothing;
// triangles with an index past the patch's vertices are left out (the caller
// reports them).
void BuildObjectMesh(const tmxglpatch_impexp& patch, int palette_index, ac_object* object);

// The material data text that carries the material's shader hint, the
// textures that the exporter cannot find by their file names, and uv scalings
// other than 1, as material data tags.
tmstring MaterialDataText(const tmxglmaterial_impexp& material);

}  // namespace orvex_ac3d_to_qgd
