/*
 * Thin wrappers that pack their arguments into a tmlog_argument_list and write a notice under the
 * place tag, passing false as Write's first argument where the builder's failures pass true.
 */
#include "core/tmlog.h"
#include "models/tmsimulator_place.h"

// Notices of the place builder; the host adapters use LogString for their own
// one-string notices.

namespace {
const tmliteral kPlaceTag("tmsimulator_place");
}

// text is taken by value, so the address given to AddString stays valid until Write returns.
void tmsimulator_place::LogString(const tmliteral& format, tmstring text) {
  tmlog_argument_list arguments;
  arguments.AddString(&text);
  tmlog::Write(false, kPlaceTag, format, arguments);
}

void tmsimulator_place::LogUIntString(const tmliteral& format, uint64_t number, tmstring text) {
  tmlog_argument_list arguments;
  arguments.AddUInt64(number);
  arguments.AddString(&text);
  tmlog::Write(false, kPlaceTag, format, arguments);
}

void tmsimulator_place::LogStringDoubleStringDouble(const tmliteral& format, tmstring text1, double value1,
                                                    tmstring text2, double value2) {
  tmlog_argument_list arguments;
  arguments.AddString(&text1);
  arguments.AddFloat64(value1);
  arguments.AddString(&text2);
  arguments.AddFloat64(value2);
  tmlog::Write(false, kPlaceTag, format, arguments);
}
