// The host's output service: its root object, the output manager, host strings and
// factoid objects, each with a method table the module dispatches through by key.
//
//   root    key 147 (in the parent "zep node" table): "zep"/"manager" gives the manager
//   manager key 439: title; key 147 (parent): "zep"/"factoid" with template
//           "Common.Factoid" gives a new factoid object
//   factoid key 164: add a row (label string, integer or double); key 299 (in the
//           parent "object" table): finish; release through the table's release
//           descriptor
//
// Each factoid becomes a SummaryTable of the call in progress.  Strings and factoids
// made during a call belong to the host and are freed when the next call begins, when
// output_service_end_call runs, or when the program ends.
#pragma once

#include <cstddef>

#include "host/host_objects.h"

namespace korhost {

// Frees what the output service made for the call that just ended.
void output_service_end_call();

// For tests: while set, host_root_object answers with this object (null: the host
// offers no root object) instead of the service's own root.
void output_set_root_override(HostObject* root);
void output_clear_root_override();

// For tests: strings and factoid objects held for the current or last call.
size_t output_live_strings();
size_t output_live_factoids();

}  // namespace korhost
