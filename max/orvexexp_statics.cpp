// The library's statics, in one unit so that their order is fixed: they are
// built after the core's and the models' (linked first), the summary list
// first, then the descriptor, then the option type; unload destroys them in
// the reverse order.
#include "max/orvexexp.h"
#include "max/orvexexp_classdesc.h"
#include "max/orvexexp_config.h"

orvexexp_summary_table orvexexp_summary_list;

IGameExporterClassDesc orvexexp_class_desc;

namespace {

const bool option_type_registered = (tm2typeinfo<orvexexp_config_stuff>::Instance(), true);

}  // namespace
