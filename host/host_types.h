// Records shared between the module and its host.
//
// The host is a 32-bit program, and on the 32-bit builds every record below has the
// byte layout the host expects (checked by static assertions here and by tests).  On
// the 64-bit build the records keep their field order; every field that holds an
// address widens to a pointer, while counts, codes and flags stay 32-bit.
#pragma once

#include <cstddef>
#include <cstdint>

// Every call across the module boundary (entry points, the registration handler, the
// routines, host services, pool operations and output-service methods) uses the
// platform's standard C calling convention: cdecl on 32-bit Windows and Linux.
#if defined(_WIN32) && !defined(_WIN64)
#define KORCALL __cdecl
#else
#define KORCALL
#endif

#if UINTPTR_MAX == 0xFFFFFFFFu
#define KOR_HOST_LAYOUT 1  // addresses are 32-bit words: the host's own layout
#else
#define KOR_HOST_LAYOUT 0
#endif

// A generic entry in a service-group table; each wrapper casts it to its own type.
typedef void(KORCALL* HostProc)(void);

struct HostPool;
typedef void*(KORCALL* PoolAllocateFn)(HostPool* pool, size_t bytes, int32_t class_code);
typedef void(KORCALL* PoolReleaseFn)(HostPool* pool, void* block, int32_t zero,
                                     int32_t class_code);

// A host allocator object: its first word allocates, its second releases.
struct HostPool {
    PoolAllocateFn allocate;
    PoolReleaseFn release;
};

enum PoolClass : int32_t {
    kPoolClassWork = 4,          // scratch of the thin-plate routines
    kPoolClassRegistration = 6,  // answers of the registration handler
};

// The host's context record, handed to mcn_main.  Only the named words are read.
struct HostContext {
    HostProc** service_groups;       // word 0: table of service-group tables
    unsigned char* group_used;       // word 1: one flag byte per service group
    void* host_word_2;
    void* host_word_3;
    void* host_word_4;
    HostPool* work_pool;             // word 5
    void* host_word_6;
    void* host_word_7;
    void* host_word_8;
    const unsigned char* constants;  // word 9: host constants record
    HostPool* registration_pool;     // word 10
};

// Byte offset of the host's missing value inside its constants record.
constexpr size_t kMissingValueOffset = 368;

enum MatrixType : unsigned char {
    kMatrixNumeric = 'n',
    kMatrixCharacter = 'c',
};

// The host's descriptor of one argument matrix.  Numeric data are doubles stored row
// after row; character data are elements of element_length bytes each.
struct MatrixArg {
    uint32_t host_words[3];       // not read by the module
    const unsigned char* name;    // length byte, then the characters
    unsigned char type;           // kMatrixNumeric or kMatrixCharacter
    unsigned char type_pad[3];
    int32_t element_length;       // bytes per character element
    int32_t rows;
    int32_t columns;
    void* data;
};

// Signature shared by the five routine implementations: the input descriptors in
// call order (an omitted input is null) and the count of input positions supplied.
typedef int32_t(KORCALL* RoutineFn)(MatrixArg* const* inputs, const int32_t* count);

#if KOR_HOST_LAYOUT
static_assert(offsetof(HostContext, group_used) == 4, "context word 1");
static_assert(offsetof(HostContext, work_pool) == 20, "context word 5");
static_assert(offsetof(HostContext, constants) == 36, "context word 9");
static_assert(offsetof(HostContext, registration_pool) == 40, "context word 10");
static_assert(offsetof(HostPool, release) == 4, "pool release word");
static_assert(offsetof(MatrixArg, name) == 12, "MatrixArg name");
static_assert(offsetof(MatrixArg, type) == 16, "MatrixArg type");
static_assert(offsetof(MatrixArg, element_length) == 20, "MatrixArg element length");
static_assert(offsetof(MatrixArg, rows) == 24, "MatrixArg rows");
static_assert(offsetof(MatrixArg, columns) == 28, "MatrixArg columns");
static_assert(offsetof(MatrixArg, data) == 32, "MatrixArg data");
static_assert(sizeof(MatrixArg) == 36, "MatrixArg size");
#endif
