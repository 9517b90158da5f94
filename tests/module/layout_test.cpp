// Byte layout of every record shared with the host.  The host is a 32-bit program: on
// the 32-bit build each offset must be the host's; the 64-bit build keeps the field
// order with widened addresses, so only the order is checked there.
#include <cstddef>

#include "host/host_objects.h"
#include "kor_test_support.h"

namespace {

// Pins where the fields of the records exchanged with the host lie, so that on the host's layout a
// change that moves a listed field fails. Each record gets a list of field name, measured offset
// and the host's offset, which goes with the record's size to one checking function that compares
// exactly or by order alone. The last test works differently: it attaches the module through the
// shared static host and reads a stored double through the host context.
struct Offset {
    const char* field;
    size_t actual;
    size_t host;
};

// Without KOR_HOST_LAYOUT each offset only has to exceed the one before it, so rows must be listed
// in ascending offset order and the first row serves as the starting point. A host_size of 0 turns
// off the size check.
void expect_layout(const Offset* offsets, size_t count, size_t actual_size, size_t host_size) {
    for (size_t i = 0; i < count; ++i) {
        // All records pass through the same two expectations, so the trace is what tells which
        // field failed.
        SCOPED_TRACE(offsets[i].field);
        if (KOR_HOST_LAYOUT) {
            EXPECT_EQ(offsets[i].actual, offsets[i].host);
        } else if (i > 0) {
            EXPECT_GT(offsets[i].actual, offsets[i - 1].actual);
        }
    }
    if (KOR_HOST_LAYOUT && host_size != 0) {
        EXPECT_EQ(actual_size, host_size);
    }
}

// The field may be a nested member: value.text.length in OutputCell gives the label
// "OutputCell.value.text.length" and its offset from the start of the whole cell.
#define OFF(type, field, host) {#type "." #field, offsetof(type, field), host}

TEST(Layout, ImageInformation) {
    const Offset offsets[] = {
        OFF(ImageInformation, marker, 0),       OFF(ImageInformation, signature, 24),
        OFF(ImageInformation, eight, 28),       OFF(ImageInformation, release, 32),
        OFF(ImageInformation, build_id, 38),    OFF(ImageInformation, build_date, 58),
        OFF(ImageInformation, descriptor_cell, 84), OFF(ImageInformation, notice, 88),
        OFF(ImageInformation, level, 92),
    };
    expect_layout(offsets, std::size(offsets), sizeof(ImageInformation), 96);
}

TEST(Layout, ModuleDescriptorAndRoutineRows) {
    const Offset descriptor[] = {
        OFF(ModuleDescriptor, head, 0),    OFF(ModuleDescriptor, size_a, 4),
        OFF(ModuleDescriptor, size_b, 8),  OFF(ModuleDescriptor, name, 12),
        OFF(ModuleDescriptor, handler, 24), OFF(ModuleDescriptor, one, 28),
        OFF(ModuleDescriptor, number, 32), OFF(ModuleDescriptor, stamp, 36),
        OFF(ModuleDescriptor, fifteen, 40),
    };
    expect_layout(descriptor, std::size(descriptor), sizeof(ModuleDescriptor), 44);
    // The size matters as much as the offsets here, because rows are reached by indexing an array:
    // at 40 bytes each, row 4 starts at byte 160.
    const Offset row[] = {
        OFF(RoutineEntry, name, 0),           OFF(RoutineEntry, fewest_arguments, 24),
        OFF(RoutineEntry, most_arguments, 26), OFF(RoutineEntry, constant, 28),
        OFF(RoutineEntry, kind, 32),          OFF(RoutineEntry, argument_code, 36),
    };
    expect_layout(row, std::size(row), sizeof(RoutineEntry), 40);
    const Offset answer[] = {OFF(RoutineTableAnswer, count, 0), OFF(RoutineTableAnswer, rows, 4)};
    expect_layout(answer, std::size(answer), sizeof(RoutineTableAnswer), 8);
}

TEST(Layout, HostContextPoolAndArgument) {
    const Offset context[] = {
        OFF(HostContext, service_groups, 0), OFF(HostContext, group_used, 4),
        OFF(HostContext, work_pool, 20),     OFF(HostContext, constants, 36),
        OFF(HostContext, registration_pool, 40),
    };
    // The zero sizes leave the record's total length unchecked; only the listed fields are pinned.
    expect_layout(context, std::size(context), 0, 0);
    const Offset pool[] = {OFF(HostPool, allocate, 0), OFF(HostPool, release, 4)};
    expect_layout(pool, std::size(pool), sizeof(HostPool), 8);
    const Offset argument[] = {
        OFF(MatrixArg, host_words, 0),     OFF(MatrixArg, name, 12),
        OFF(MatrixArg, type, 16),          OFF(MatrixArg, element_length, 20),
        OFF(MatrixArg, rows, 24),          OFF(MatrixArg, columns, 28),
        OFF(MatrixArg, data, 32),
    };
    expect_layout(argument, std::size(argument), sizeof(MatrixArg), 36);
}

TEST(Layout, OutputCellAndMethodTables) {
    // On the host's layout the text length sits 2 bytes into value and the characters' field 4
    // bytes into it, filling the cell to 16 bytes.
    const Offset cell[] = {
        OFF(OutputCell, key, 0), OFF(OutputCell, type, 2), OFF(OutputCell, unused, 4),
        OFF(OutputCell, value, 8), OFF(OutputCell, value.text.length, 10),
        OFF(OutputCell, value.text.chars, 12),
    };
    expect_layout(cell, std::size(cell), sizeof(OutputCell), 16);
    const Offset table[] = {
        OFF(MethodTable, parent, 4),   OFF(MethodTable, buckets, 8),
        OFF(MethodTable, release, 40), OFF(MethodTable, release_data, 44),
        OFF(MethodTable, key_mask, 64),
    };
    expect_layout(table, std::size(table), 0, 0);
    const Offset entry[] = {
        OFF(MethodEntry, next, 0), OFF(MethodEntry, data, 4),
        OFF(MethodEntry, descriptor, 8), OFF(MethodEntry, key, 12),
    };
    expect_layout(entry, std::size(entry), sizeof(MethodEntry), 16);
    const Offset descriptor[] = {OFF(MethodDescriptor, function, 0), OFF(MethodDescriptor, data, 8)};
    expect_layout(descriptor, std::size(descriptor), sizeof(MethodDescriptor), 12);
}

TEST(Layout, MissingValueSitsInTheConstantsRecord) {
    kortest::static_host();
    double stored;
    // Copying the bytes avoids any demand on the alignment or declared type of the constants
    // record.
    std::memcpy(&stored, korhost::Host::context()->constants + 368, sizeof stored);
    // Bits are compared because == would fail for a NaN and would not tell 0.0 from -0.0.
    EXPECT_TRUE(kortest::same_bits(stored, korhost::missing_value()));
    EXPECT_TRUE(korhost::is_missing_value(stored));
}

}  // namespace
