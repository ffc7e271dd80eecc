// The size and the axes of the numbers in a model file that Assimp reads, for
// the hosts that import such files: both turn every length into their own unit
// and every file's axes into Assimp's (+Y up, right-handed) with this one rule,
// as an import into the real host does.
//
// Units. Most files come in metres: glTF's unit is the metre, a Collada file's
// <unit> is already in the root node that the reader adds (which the hosts fold
// into the top-level nodes), and files without a unit (OBJ, STL...) are taken
// as metres. An FBX file stays in its own unit, which Assimp names in the
// metadata "UnitScaleFactor" as centimetres per file unit (a missing, zero,
// negative or non-finite factor counts as a metre). A file that Assimp's 3MF
// or AMF reader read, whatever its name, names its unit in the `unit`
// attribute of the element that reader reads, which Assimp drops: the first
// top-level node named exactly `model` of the model part of a 3MF package, the
// first node named exactly `amf` of an AMF document. It is read from the file
// itself, its value as XML hands it over (entity and character references
// replaced), without regard to case or surrounding blanks; without one, the
// unit is the millimetre. That element must be the file's root element, with
// no processing instruction of its name before it: a file that another XML
// reader would read otherwise (a prefixed root holding the element Assimp
// reads, two top-level elements) is refused. Each format has its own unit
// names; any other is refused.
//
// Packages. Assimp's 3MF reader stops the process (a failed assertion) on a
// package whose model part it cannot open (missing, not inflating whole, or
// named by relationships its XML reader cannot read), and it is also tried on
// a zip of another name that no other reader alone claims. So every zip that
// may reach that reader is checked before Assimp reads it, with the rules of Assimp's own zip layer: the
// relationships "_rels/.rels" must be well-formed XML without a document
// type; they and the part Assimp reads as the model (the target of the first
// relationship with an id whose type is the 3MF model type, compared exactly)
// must be there, not encrypted, and inflate to their stated size with the
// stated checksum. The check inflates into a fixed buffer, never more than the
// stated sizes of the parts that Assimp inflates after it.
//
// Pictures. That reader also loads every part whose name holds "thumbnail"
// and ends in ".png" or ".jpg" (in any case) as a texture of the scene, which
// it frees before the scene is read and the importer frees again at its end.
// Such parts, which it never reads otherwise (a model's own textures are
// named, not loaded), are hidden from it: Assimp reads the package through an
// IOSystem that serves it rebuilt without them, the other parts copied as
// they are. A package whose model part is named so cannot be read.
// Axes. Assimp applies a Collada file's up axis itself and hands every other
// file over in its own axes. An FBX file names them in the metadata "UpAxis",
// "FrontAxis", "CoordAxis" (0, 1, 2 for x, y, z) and their signs ("UpAxisSign"...,
// +1 or -1): its up axis becomes +Y, its front (pointing at the viewer) +Z and
// its right ("CoordAxis") +X. A system that names an axis twice, an axis out
// of 0..2 or a sign other than +1 or -1 counts as none. A left-handed system
// keeps its up and front axes and takes its right axis the other way: the turn
// is a rotation, so no face is turned inside out, and the model comes out as
// the mirror image, left for right, of what a left-handed program shows. 3MF
// and AMF files are right-handed with +Z up (their build platform is x, y).
// Every other file keeps Assimp's axes.
#pragma once

#include <assimp/matrix4x4.h>

#include <array>
#include <stdexcept>
#include <string>
#include <vector>

struct aiScene;
namespace Assimp {
class Importer;
}

class model_units {
 public:
  // Why a file's unit cannot be used (its name, or the reason it or the
  // package holding it could not be read). Thrown from the constructor and
  // Read; a host reading the model through assimp_import::Read refuses the
  // file with this reason.
  struct refused : std::runtime_error {
    using std::runtime_error::runtime_error;
  };

  // Rows of a turn: file axis k goes to Assimp axis r where row r holds +-1
  // in column k (Assimp = turn x file, column vectors).
  using turn = std::array<std::array<int, 3>, 3>;

  // What the file at `path` declares before `importer` reads it: a zip that
  // may reach Assimp's 3MF reader (one whose name no other reader alone
  // claims) is checked as a package and, if it holds one, its model part's
  // unit read; one that holds pictures that reader mishandles is served to
  // `importer` without them.
  // Throws refused for a package that Assimp's reader cannot read whole, and
  // for a file named as a 3MF package whose unit cannot be used. `importer`
  // must outlive the call to Read.
  model_units(const std::string& path, Assimp::Importer& importer);

  // Completes the declaration with Assimp's reading of the file as `scene`,
  // by the reader that read it: a 3MF package's or an AMF file's unit, an FBX
  // file's metadata. Throws refused.
  void Read(const aiScene& scene);

  // Metres per unit of the lengths Assimp hands over.
  double MetresPerModelUnit() const { return HostUnitsPerModelUnit(1.0); }

  // The same unit counted in a host's units, of which a metre holds
  // `host_units_per_metre` (100 for a host in centimetres). Points, node
  // translations and animation translations take it; rotations, scales,
  // normals and uvs have no unit.
  double HostUnitsPerModelUnit(double host_units_per_metre) const;

  // Whether the file's axes differ from Assimp's; the turn into Assimp's
  // axes, to be applied once above the top-level nodes (identity when not).
  bool Turns() const { return turn_ != kNoTurn; }
  const turn& Turn() const { return turn_; }
  aiMatrix4x4 TurnMatrix() const;

  // The unit a 3MF package (`three_mf`, checked first as above) or a plain AMF
  // file names, in centimetres per unit: 0.1 (the millimetre) when it names
  // none. Throws refused for a damaged package, a unit the format does not
  // define or a declaration that cannot be read.
  static double DeclaredCentimetres(const std::string& path, bool three_mf);

  // The package at `path` as Assimp's 3MF reader is to see it: the bytes of a
  // zip rebuilt without the parts it mishandles, empty when it holds none (or
  // is no zip). Throws refused for a package checked as above and found
  // damaged, or one that cannot be so rebuilt.
  static std::vector<unsigned char> PackageWithoutPictures(const std::string& path);

  // The FBX axis system as a turn into Assimp's axes; false when it is not
  // a sane one. The signs are +1 or -1.
  static bool AxisTurn(int up, int up_sign, int front, int front_sign, int coord, int coord_sign, turn& out);

  static constexpr turn kNoTurn = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  // +Z up to +Y up: (x, y, z) -> (x, z, -y).
  static constexpr turn kZUp = {{{1, 0, 0}, {0, 0, 1}, {0, -1, 0}}};

 private:
  std::string path_;
  const Assimp::Importer* importer_;
  // A package's unit, or why it cannot be used, for the 3MF reader to take.
  double package_centimetres_ = 0;
  std::string package_refusal_;
  double centimetres_ = 0;  // per model unit
  turn turn_ = kNoTurn;
};
