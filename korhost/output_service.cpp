// The host's output service.  Until its object model is in place the host offers no
// root object, and a module's summary request is skipped.
#include "korhost/call_state.h"

namespace korhost {

void output_service_begin_call() {}

HostObject* output_root_object() { return nullptr; }

HostHandle output_make_string(const char* /*text*/, int32_t /*length*/) { return 0; }

}  // namespace korhost
