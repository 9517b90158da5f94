// The state of the one routine call in progress, shared by the host's services.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/host_objects.h"
#include "korhost/korhost.h"

namespace korhost {

struct HostBlock {
    size_t bytes = 0;
    int pool_class = 0;  // 0 for host_alloc blocks, else the pool's class code
};

// Storage that can be moved to a new place on each allocation.
struct MovableStorage {
    std::unique_ptr<unsigned char[]> bytes;
    size_t size = 0;
};

struct ArgumentSlot {
    MatrixArg descriptor{};
    std::string name_text;  // length byte, then the characters
    MovableStorage storage;
};

struct ResultSlot {
    bool exists = false;
    int32_t rows = 0;
    int32_t columns = 0;
    MovableStorage storage;
};

struct CallState {
    std::string routine;
    CallOptions options;
    CallOutcome* outcome = nullptr;
    std::vector<std::unique_ptr<ArgumentSlot>> arguments;
    std::vector<ResultSlot> results;  // result k at index k-1
    std::map<void*, HostBlock> blocks;
    std::vector<MovableStorage> retired;  // poisoned storage kept until the call ends
    size_t current_bytes = 0;
};

// The call in progress, or null between calls.
CallState* current_call();
void set_current_call(CallState* call);

// Counts one allocation; false when the options refuse it.  Moves matrices when asked.
bool admit_allocation();

// Registration pool switches, used while the handler is queried.
void set_registration_refusal(bool refuse);
int registration_requests();
int32_t take_fatal();

// Resets the output service for a new call, and records a finished table.
void output_service_begin_call();
HostObject* output_root_object();
HostHandle output_make_string(const char* text, int32_t length);

}  // namespace korhost
