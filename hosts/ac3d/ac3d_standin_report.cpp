// The host's report: a deterministic text of the document and of everything
// a plug-in did to the host, for tests and for the user of ac3d-standin.

#include <cstdio>

#include "hosts/ac3d/ac3d_standin.h"

namespace ac3d_standin {

// Any value outside the four listed kinds, such as an integer cast to object_kind, falls through
// the switch and prints as "?".
const char* KindName(object_kind kind) {
  switch (kind) {
    case object_kind::world: return "world";
    case object_kind::group: return "group";
    case object_kind::poly: return "poly";
    case object_kind::light: return "light";
  }
  return "?";
}

namespace {

std::string Number(double value) {
  char text[32];
  // %.6g keeps six significant digits, so 1234567.0 prints as "1.23457e+06". The zero test turns
  // -0.0 into 0.0, so it prints "0" rather than "-0".
  std::snprintf(text, sizeof(text), "%.6g", value == 0.0 ? 0.0 : value);
  return text;
}

// Line feeds and carriage returns shown as \n and \r, so that one record stays
// on one line.
std::string Escaped(const std::optional<std::string>& text) {
  // A missing text prints unquoted as (null), so it stays distinct from an empty text, which
  // prints as "".
  if (!text) return "(null)";
  std::string out = "\"";
  for (char c : *text) {
    if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else out += c;
  }
  return out + "\"";
}

// Each object gets one header line, then its vertices and surfaces indented two spaces deeper,
// then its children recursively one level further in.
void DumpObject(const ac_object& object, const model& document, int depth, std::string& out) {
  const std::string indent(2 * static_cast<size_t>(depth), ' ');
  out += indent + "object " + KindName(object.kind) + " name=" + Escaped(object.name);
  if (object.url) out += " url=" + Escaped(object.url);
  if (object.data) out += " data=" + Escaped(object.data);
  // A negative texture index means no texture. An index beyond document.textures still prints its
  // number, but no name.
  if (object.texture >= 0) {
    out += " texture=" + std::to_string(object.texture);
    if (static_cast<size_t>(object.texture) < document.textures.size()) {
      out += " \"" + document.textures[object.texture] + "\"";
    }
  }
  if (object.crease) out += " crease=" + Number(*object.crease);
  if (object.shading != 0) out += " shading=" + std::to_string(object.shading);
  if (object.normals_recomputed != 0) out += " normals=" + std::to_string(object.normals_recomputed);
  out += "\n";
  for (size_t i = 0; i < object.vertices.size(); ++i) {
    const ac_vertex& v = *object.vertices[i];
    out += indent + "  v" + std::to_string(i) + " " + Number(v.x) + " " + Number(v.y) + " " + Number(v.z) + "\n";
  }
  for (size_t i = 0; i < object.surfaces.size(); ++i) {
    const surface_record& s = *object.surfaces[i];
    out += indent + "  s" + std::to_string(i) + " type=" + std::to_string(s.type) +
           " mat=" + std::to_string(s.head.palette_index) + (s.twosided ? " twosided" : "") +
           (s.smooth ? " smooth" : "") + " refs";
    // Each corner prints as its vertex index followed by its u and v, for example "3(0,1)".
    for (size_t r = 0; r < s.corners.size(); ++r) {
      out += " " + std::to_string(s.corners[r].vertex_index) + "(" + Number(s.corners[r].ref.u) + "," +
           Number(s.corners[r].ref.v) +
             ")";
    }
    out += "\n";
  }
  for (const ac_object* child : object.children) DumpObject(*child, document, depth + 1, out);
}

}  // namespace

// A document must be loaded, since it is dereferenced here. The sections always come in the same
// order, so two runs that did the same things give the same text.
std::string Dump() {
  const host& h = standin();
  const model& document = *h.document;
  std::string out;
  out += "palette " + std::to_string(document.palette.size()) + "\n";
  for (size_t i = 0; i < document.palette.size(); ++i) {
    out += "  m" + std::to_string(i) + " name=" + Escaped(document.palette[i]->name) +
           " data=" + Escaped(document.palette[i]->data) + "\n";
  }
  out += "textures " + std::to_string(document.textures.size()) + "\n";
  for (size_t i = 0; i < document.textures.size(); ++i) {
    out += "  t" + std::to_string(i) + " \"" + document.textures[i] + "\"\n";
  }
  DumpObject(*document.world, document, 0, out);
  out += "selection";
  // Only names are listed, so two unnamed selected objects both print as (null).
  for (const ac_object* object : h.selection) out += " " + Escaped(object->name);
  // The selection and progress lines carry no count; the next string's leading line feed ends
  // them.
  out += "\nmessages " + std::to_string(h.messages.size()) + "\n";
  for (const std::string& m : h.messages) out += "  " + m + "\n";
  out += "progress";
  for (int p : h.progress) out += " " + std::to_string(p);
  out += "\nfit_selected_all " + std::to_string(h.fit_calls) + "\nredraw_all " + std::to_string(h.redraw_calls) +
         "\nviolations " + std::to_string(h.violations.size()) + "\n";
  for (const std::string& v : h.violations) out += "  " + v + "\n";
  return out;
}

}  // namespace ac3d_standin
