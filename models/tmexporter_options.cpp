// The exporters' option records. The 3ds Max exporter declares a helper of its
// own named like the Cinema 4D record, so each record has a header of its own
// and only this unit sees both.
#include "models/tmexporter_options_c4d.h"
#include "models/tmexporter_options_max.h"

// Registration order is the order of every property-file form; member names
// are hashed into the binary form. Neither may change.
void orvexexp_config_stuff::RegisterMembers(tm2typeinfo<orvexexp_config_stuff>& type) {
  type.AddMember("export_type", &orvexexp_config_stuff::export_type);
  type.AddMember("scale", &orvexexp_config_stuff::scale);
  type.AddMember("check_open_edges", &orvexexp_config_stuff::check_open_edges);
  type.AddMember("check_degenerate_faces", &orvexexp_config_stuff::check_degenerate_faces);
  type.AddMember("write_text_format_qgd", &orvexexp_config_stuff::write_text_format_qgd);
}

void orvexexp_config::RegisterMembers(tm2typeinfo<orvexexp_config>& type) {
  type.AddMember("write_text_format_qgd", &orvexexp_config::write_text_format_qgd);
}
