#include "max/orvexexp_config.h"

// Registration order is the order of every property-file form; member names
// are hashed into the binary form. Neither may change.
void orvexexp_config_stuff::RegisterMembers(tm2typeinfo<orvexexp_config_stuff>& type) {
  using T = orvexexp_config_stuff;
  type.AddMember("export_type", &T::export_type);
  type.AddMember("scale", &T::scale);
  type.AddMember("check_open_edges", &T::check_open_edges);
  type.AddMember("check_degenerate_faces", &T::check_degenerate_faces);
  type.AddMember("write_text_format_qgd", &T::write_text_format_qgd);
}
