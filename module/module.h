// The module's face to the host: the exported entry, the static image information
// block, the module descriptor, the routine table and the registration handler.
#pragma once

#include <cstdint>

#include "host/host_types.h"
#include "host/status_codes.h"

typedef void*(KORCALL* RoutineHandlerFn)(int32_t kind);

struct ModuleDescriptor;

// Static block returned by mcn_main.  Texts are NUL-terminated and NUL-filled.
struct ImageInformation {
    char marker[24];                  // "KOR_Image_Information="
    uint32_t signature;               // 0xB0BDEBED
    uint32_t eight;                   // 8
    char release[6];                  // "d.dd"
    char build_id[20];                // 16 characters
    char build_date[26];              // "Mon dd yyyy"
    const ModuleDescriptor* const* descriptor_cell;  // cell holding the descriptor's address
    const char* notice;
    char level[4];                    // "001"
};

struct ModuleDescriptor {
    uint32_t head;                    // 0xFFFF0000
    uint32_t size_a;                  // 1024
    uint32_t size_b;                  // 1024
    char name[12];                    // "korcurve"
    RoutineHandlerFn handler;
    uint32_t one;                     // 1
    uint32_t number;                  // 9683
    uint32_t stamp;                   // 0x2013C415
    uint32_t fifteen;                 // 15
};

enum RoutineKind : uint32_t {
    kRoutineFunction = 0,  // the result is the value of the expression
    kRoutineCall = 1,      // results through result arguments
};

struct RoutineEntry {
    char name[24];
    uint16_t fewest_arguments;
    uint16_t most_arguments;
    uint32_t constant;                // 73 in every row
    uint32_t kind;
    uint32_t argument_code;
};

// First answer of the handler: the routine table.
struct RoutineTableAnswer {
    uint32_t count;
    const RoutineEntry* rows;
};

constexpr int kRoutineCount = 5;
constexpr int32_t kHandlerTable = 1;
constexpr int32_t kHandlerEntries = 2;

namespace korcurve {

extern const ImageInformation kImageInformation;
extern const ModuleDescriptor kModuleDescriptor;
extern const RoutineEntry kRoutineTable[kRoutineCount];

// kind 1: the table answer; kind 2: six words, words 1..5 the entry points in table
// order; any other kind: null.  Answers come from the registration pool.
void* KORCALL routine_handler(int32_t kind);

}  // namespace korcurve

extern "C" {
// The one exported entry: stores the host context and returns the image block.
#if defined(_WIN32)
__declspec(dllexport)
#else
__attribute__((visibility("default")))
#endif
const ImageInformation* KORCALL mcn_main(HostContext* context, int32_t unused);
}

#if KOR_HOST_LAYOUT
static_assert(offsetof(ImageInformation, signature) == 24, "image signature");
static_assert(offsetof(ImageInformation, release) == 32, "image release");
static_assert(offsetof(ImageInformation, build_id) == 38, "image build id");
static_assert(offsetof(ImageInformation, build_date) == 58, "image build date");
static_assert(offsetof(ImageInformation, descriptor_cell) == 84, "image descriptor cell");
static_assert(offsetof(ImageInformation, notice) == 88, "image notice");
static_assert(offsetof(ImageInformation, level) == 92, "image level");
static_assert(sizeof(ModuleDescriptor) == 44, "descriptor size");
static_assert(offsetof(ModuleDescriptor, name) == 12, "descriptor name");
static_assert(offsetof(ModuleDescriptor, handler) == 24, "descriptor handler");
static_assert(offsetof(ModuleDescriptor, fifteen) == 40, "descriptor last word");
static_assert(sizeof(RoutineEntry) == 40, "routine row size");
static_assert(offsetof(RoutineEntry, fewest_arguments) == 24, "routine fewest");
static_assert(offsetof(RoutineEntry, constant) == 28, "routine constant");
static_assert(offsetof(RoutineEntry, kind) == 32, "routine kind");
static_assert(offsetof(RoutineEntry, argument_code) == 36, "routine code");
static_assert(sizeof(RoutineTableAnswer) == 8, "table answer");
#endif
