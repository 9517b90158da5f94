#include "module/module.h"

#include "host/host_services.h"
#include "spline/spline.h"
#include "tpspline/tpspline.h"

namespace korcurve {

namespace {

const char kNotice[] = "korcurve cubic and thin-plate spline routines";

// The descriptor's address sits in a cell of its own; the image block points at it.
const ModuleDescriptor* const kDescriptorCell = &kModuleDescriptor;

}  // namespace

const ImageInformation kImageInformation = {
    "KOR_Image_Information=",
    0xB0BDEBEDu,
    8u,
    "1.00",
    "1.00.0001-kc2612",
    "Dec 16 2026",
    &kDescriptorCell,
    kNotice,
    "001",
};

const ModuleDescriptor kModuleDescriptor = {
    0xFFFF0000u, 1024u, 1024u, "korcurve", routine_handler, 1u, 9683u, 0x2013C415u, 15u,
};

// Argument codes: one octal digit per argument, lowest first (1 numeric, 2 character)
// for SPLINE, SPLINEC and SPLINEV; the count of result arguments for the thin-plate rows.
const RoutineEntry kRoutineTable[kRoutineCount] = {
    {"SPLINE", 2, 7, 73u, kRoutineCall, 01211111u},
    {"SPLINEC", 4, 9, 73u, kRoutineCall, 0121111111u},
    {"SPLINEV", 1, 3, 73u, kRoutineFunction, 0111u},
    {"TPSPLINE", 2, 3, 73u, kRoutineCall, 4u},
    {"TPSPLNEV", 3, 3, 73u, kRoutineCall, 1u},
};

void* KORCALL routine_handler(int32_t kind) {
    if (kind != kHandlerTable && kind != kHandlerEntries) return nullptr;
    if (kind == kHandlerTable) {
        auto* answer = static_cast<RoutineTableAnswer*>(registration_alloc(sizeof(RoutineTableAnswer)));
        if (answer == nullptr) {
            host_fatal(kFatalNoRegistrationMemory, 0);
            return nullptr;
        }
        answer->count = kRoutineCount;
        answer->rows = kRoutineTable;
        return answer;
    }
    auto* entries = static_cast<RoutineFn*>(registration_alloc((kRoutineCount + 1) * sizeof(RoutineFn)));
    if (entries == nullptr) {
        host_fatal(kFatalNoRegistrationMemory, 0);
        return nullptr;
    }
    // Word 0 stays as the pool delivered it.
    entries[1] = spline_entry;
    entries[2] = splinec_entry;
    entries[3] = splinev_entry;
    entries[4] = tpspline_entry;
    entries[5] = tpsplnev_entry;
    return entries;
}

}  // namespace korcurve

extern "C" const ImageInformation* KORCALL mcn_main(HostContext* context, int32_t /*unused*/) {
    korcurve::set_host_context(context);
    return &korcurve::kImageInformation;
}
