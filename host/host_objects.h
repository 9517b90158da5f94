// The host's interface objects as the module's method dispatcher reads them, and the
// typed cells in which arguments are passed to their methods.
#pragma once

#include "host/host_types.h"

// Handle of a host string object.
typedef uintptr_t HostHandle;

enum OutputCellType : uint16_t {
    kCellInteger = 3,   // 32-bit signed integer
    kCellDouble = 5,    // double
    kCellOut = 12,      // the callee stores an object address
    kCellText = 20,     // characters by address and length
    kCellString = 66,   // handle of a host string object
};

// One argument of a host method.  16 bytes on the host's 32-bit layout; on the
// 64-bit build the text address no longer fits beside its length in the last word,
// so the value part grows to 16 bytes (the cell to 24) with the same field order.
struct OutputCell {
    uint16_t key;
    uint16_t type;
    uint32_t unused;
    union {
        int32_t integer;
        double real;
        void* object;
        HostHandle string;
        struct {
            uint16_t unused;
            uint16_t length;
            const char* chars;
        } text;
    } value;
};

struct HostObject;
typedef uint32_t(KORCALL* MethodFn)(HostObject* object, uintptr_t entry_data,
                                    uintptr_t descriptor_data, int32_t count,
                                    OutputCell* cells);

struct MethodDescriptor {
    MethodFn function;   // offset 0
    uintptr_t host_word_1;
    uintptr_t data;      // offset 8
};

struct MethodEntry {
    MethodEntry* next;             // offset 0
    uintptr_t data;                // offset 4
    MethodDescriptor* descriptor;  // offset 8
    uint32_t key;                  // offset 12
};

struct MethodTable {
    uintptr_t host_word_0;
    MethodTable* parent;           // offset 4
    MethodEntry** buckets;         // offset 8
    uintptr_t host_words_3_9[7];
    MethodDescriptor* release;     // offset 40
    uintptr_t release_data;        // offset 44
    uintptr_t host_words_12_15[4];
    uint32_t key_mask;             // offset 64
};

struct HostObject {
    MethodTable* table;
};

// Result of a method call whose key no table in the chain holds.
constexpr uint32_t kMethodNotFound = 0x80008001u;

#if KOR_HOST_LAYOUT
static_assert(sizeof(OutputCell) == 16, "OutputCell size");
static_assert(offsetof(OutputCell, value) == 8, "OutputCell value");
static_assert(offsetof(OutputCell, value.text.length) == 10, "OutputCell text length");
static_assert(offsetof(OutputCell, value.text.chars) == 12, "OutputCell text address");
static_assert(offsetof(MethodDescriptor, data) == 8, "descriptor data");
static_assert(offsetof(MethodEntry, descriptor) == 8, "entry descriptor");
static_assert(offsetof(MethodEntry, key) == 12, "entry key");
static_assert(offsetof(MethodTable, parent) == 4, "table parent");
static_assert(offsetof(MethodTable, buckets) == 8, "table buckets");
static_assert(offsetof(MethodTable, release) == 40, "table release");
static_assert(offsetof(MethodTable, release_data) == 44, "table release data");
static_assert(offsetof(MethodTable, key_mask) == 64, "table key mask");
#endif
