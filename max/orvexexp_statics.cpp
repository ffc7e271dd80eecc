// The library's statics, in one unit so that their order is fixed: the
// random module (seeded as it is made) and the models' 3ds Max start-up first,
// then the summary list, the descriptor and the option type; unload destroys
// them in the reverse order.
#include "core/tmtimer.h"
#include "max/orvexexp.h"
#include "max/orvexexp_classdesc.h"
#include "max/orvexexp_config.h"
#include "models/tmmodels_startup.h"

namespace {

// Only this library has the random module; every export's InitAll logs its seed.
module_tmrandom random_module;

// Sets the host profile before any export asks for it.
const bool models_started = (tmmodels_startup::For3dsMax(), true);

}  // namespace

orvexexp_summary_table orvexexp_summary_list;

IGameExporterClassDesc orvexexp_class_desc;

namespace {

const bool option_type_registered = (tm2typeinfo<orvexexp_config_stuff>::Instance(), true);

}  // namespace
