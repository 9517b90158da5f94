// The host's output service and its object model (see output_service.h).
#include "korhost/output_service.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "korhost/call_state.h"

namespace korhost {
namespace {

// Results of the host's methods.
constexpr uint32_t kOk = 0;
constexpr uint32_t kInvalidArgument = 0x80070057u;
constexpr uint32_t kNotFound = 0x80070490u;

// These keys fix the layout in Tables, where an entry sits in the bucket key & key_mask. Changing
// a key or a mask means placing its entry and its decoy anew.
constexpr uint32_t kKeyLookup = 147;
constexpr uint32_t kKeyTitle = 439;
constexpr uint32_t kKeyAddRow = 164;
constexpr uint32_t kKeyFinish = 299;
constexpr uintptr_t kReleaseCode = 4;

// The address of this object, cast to a number, is the handle the module passes back in a string
// cell.
struct StringObject {
    HostObject header;
    std::string text;
};

// The table is held by index because adding another one can move the vector's elements. The
// outcome is borrowed from the call, so this object must go first.
struct FactoidObject {
    HostObject header;
    CallOutcome* outcome = nullptr;
    size_t table_index = 0;
};

// Owns the objects handed to the module, each under the very value the module gives back. A stale
// or foreign value is therefore found missing before anything is read through it.
struct OutputState {
    std::map<HostHandle, std::unique_ptr<StringObject>> strings;
    std::map<HostObject*, std::unique_ptr<FactoidObject>> factoids;
    std::string manager_title;
    // A flag of its own tells a null override from no override. Starting or ending a call leaves
    // both fields alone.
    bool root_overridden = false;
    HostObject* root_override = nullptr;
};

OutputState& state() {
    static OutputState the_state;
    return the_state;
}

// Only records the misuse; the method that found it chooses what to return. Without a call there
// is no outcome to write to, hence stderr.
void fault(const std::string& what) {
    CallState* call = current_call();
    if (call != nullptr) {
        call->outcome->faults.push_back("output service: " + what);
    } else {
        std::fprintf(stderr, "korhost: output service: %s outside a call\n", what.c_str());
    }
}

// Cells are found by key, so their order is free, and the first wins if a key occurs twice. The
// null for an absent key may go straight into the read functions.
const OutputCell* find_cell(int32_t count, const OutputCell* cells, uint16_t key) {
    for (int32_t i = 0; i < count; ++i) {
        if (cells[i].key == key) return &cells[i];
    }
    return nullptr;
}

// The cell's length governs, so the characters need no terminator. Null characters fail even with
// length 0.
bool read_text(const OutputCell* cell, std::string* text) {
    if (cell == nullptr || cell->type != kCellText || cell->value.text.chars == nullptr) return false;
    text->assign(cell->value.text.chars, cell->value.text.length);
    return true;
}

// An absent cell or one of another type fails without a fault, which lets a caller treat the
// string as optional. Only an unknown handle is recorded here.
bool read_string(const OutputCell* cell, std::string* text) {
    if (cell == nullptr || cell->type != kCellString) return false;
    auto found = state().strings.find(cell->value.string);
    if (found == state().strings.end()) {
        fault("a string handle the host did not make");
        return false;
    }
    *text = found->second->text;
    return true;
}

// A null array is accepted as long as the count is 0.
bool cells_ok(int32_t count, const OutputCell* cells) {
    if (count < 0 || (count > 0 && cells == nullptr)) {
        fault("a method called with a bad cell array");
        return false;
    }
    return true;
}

// ---- method tables ---------------------------------------------------------------

HostObject* root_object();
// Declared ahead because the methods need these objects, while the tables behind the objects need
// the methods.
HostObject* manager_object();
FactoidObject* new_factoid(const std::string& title);

// Serves the root and the manager alike, but each name is answered on one of them only: the root
// gives "manager", and the manager gives "factoid". Asking the root for a factoid returns
// kNotFound, records no fault and leaves the out cell as it was.
uint32_t KORCALL method_lookup(HostObject* object, uintptr_t, uintptr_t, int32_t count,
                               OutputCell* cells) {
    if (!cells_ok(count, cells)) return kInvalidArgument;
    OutputCell* out = const_cast<OutputCell*>(find_cell(count, cells, 144));
    std::string space;
    std::string name;
    if (out == nullptr || out->type != kCellOut || !read_text(find_cell(count, cells, 143), &space) ||
        !read_text(find_cell(count, cells, 146), &name)) {
        fault("a lookup without its namespace, name or out cell");
        return kInvalidArgument;
    }
    if (space != "zep") return kNotFound;
    if (object == root_object() && name == "manager") {
        out->value.object = manager_object();
        return kOk;
    }
    if (object == manager_object() && name == "factoid") {
        std::string template_name;
        std::string title;
        if (!read_string(find_cell(count, cells, 339), &template_name)) {
            fault("a factoid lookup without its template");
            return kInvalidArgument;
        }
        // An unknown template is a plain miss and not misuse, and it is settled before any table
        // is added to the outcome.
        if (template_name != "Common.Factoid") return kNotFound;
        // The result is ignored because the title is optional; without it the factoid is made with
        // an empty one.
        read_string(find_cell(count, cells, 267), &title);
        FactoidObject* factoid = new_factoid(title);
        if (factoid == nullptr) return kInvalidArgument;
        // The header's address is also the key of the factoid map, so live_factoid finds the
        // object again when the module passes it back.
        out->value.object = &factoid->header;
        return kOk;
    }
    return kNotFound;
}

// The title goes into shared state and is copied into each table as its factoid is made, so
// setting it later does not change tables already there.
uint32_t KORCALL method_title(HostObject*, uintptr_t, uintptr_t, int32_t count,
                              OutputCell* cells) {
    if (!cells_ok(count, cells)) return kInvalidArgument;
    std::string title;
    if (!read_string(find_cell(count, cells, 577), &title)) {
        fault("a title without its string");
        return kInvalidArgument;
    }
    state().manager_title = title;
    return kOk;
}

// Compares addresses only, so a second release of the same factoid ends in a fault here.
FactoidObject* live_factoid(HostObject* object) {
    auto found = state().factoids.find(object);
    if (found == state().factoids.end()) {
        fault("a factoid method on an object that is not a live factoid");
        return nullptr;
    }
    return found->second.get();
}

// The table is touched only after label and value have both been read, so a refused row leaves it
// unchanged.
uint32_t KORCALL method_add_row(HostObject* object, uintptr_t, uintptr_t, int32_t count,
                                OutputCell* cells) {
    if (!cells_ok(count, cells)) return kInvalidArgument;
    FactoidObject* factoid = live_factoid(object);
    if (factoid == nullptr) return kInvalidArgument;
    SummaryRow row;
    const OutputCell* value = find_cell(count, cells, 287);
    if (!read_string(find_cell(count, cells, 296), &row.label) || value == nullptr) {
        fault("a row without its label or value");
        return kInvalidArgument;
    }
    if (value->type == kCellInteger) {
        row.integer = true;
        // Both kinds share one double field; the integer flag keeps a whole number 5 apart from a
        // real 5.0.
        row.value = value->value.integer;
    } else if (value->type == kCellDouble) {
        row.value = value->value.real;
    } else {
        fault("a row value of type " + std::to_string(value->type));
        return kInvalidArgument;
    }
    SummaryTable& table = factoid->outcome->tables[factoid->table_index];
    // The late row is still stored and kOk returned, so the outcome shows the row as well as the
    // fault.
    if (table.finished) fault("a row added to a finished factoid");
    table.rows.push_back(row);
    return kOk;
}

// The factoid stays live afterwards, since release is a separate step. Finishing it twice has no
// further effect.
uint32_t KORCALL method_finish(HostObject* object, uintptr_t, uintptr_t, int32_t count,
                               OutputCell* cells) {
    if (!cells_ok(count, cells)) return kInvalidArgument;
    FactoidObject* factoid = live_factoid(object);
    if (factoid == nullptr) return kInvalidArgument;
    factoid->outcome->tables[factoid->table_index].finished = true;
    return kOk;
}

// Reached through the table's release pointer and not by key. Unexpected arguments are recorded,
// and the release still goes ahead.
uint32_t KORCALL method_release(HostObject* object, uintptr_t release_data, uintptr_t code,
                                int32_t count, OutputCell* cells) {
    if (release_data != 0 || code != kReleaseCode || count != 0 || cells != nullptr) {
        fault("a release with unexpected arguments");
    }
    FactoidObject* factoid = live_factoid(object);
    if (factoid == nullptr) return kInvalidArgument;
    // Must come before the erase, which destroys the factoid. The table belongs to the outcome and
    // keeps the flag.
    factoid->outcome->tables[factoid->table_index].released = true;
    state().factoids.erase(object);
    return kOk;
}

// Keys that share a bucket with the keys the module uses; the module never asks for
// them, so a call means the dispatcher matched the wrong entry.
uint32_t KORCALL method_unexpected(HostObject*, uintptr_t entry_data, uintptr_t, int32_t,
                                   OutputCell*) {
    fault("method " + std::to_string(entry_data) + " called though the module never asks for it");
    return kInvalidArgument;
}

// Laid out for a search that masks the key to pick a bucket, follows its chain comparing whole
// keys, and then turns to the parent. The members point at one another, so the object must stay
// where it was built and not be copied.
struct Tables {
    MethodDescriptor lookup{method_lookup, 0, 0};
    MethodDescriptor title{method_title, 0, 0};
    MethodDescriptor add_row{method_add_row, 0, 0};
    MethodDescriptor finish{method_finish, 0, 0};
    MethodDescriptor release{method_release, 0, 0};
    MethodDescriptor unexpected{method_unexpected, 0, 0};

    // "object": the base of factoids.  Mask 1.
    MethodEntry finish_entry{nullptr, kKeyFinish, &finish, kKeyFinish};
    MethodEntry object_decoy{&finish_entry, 1, &unexpected, 1};  // 1 & 1 == 299 & 1
    MethodEntry* object_buckets[2] = {nullptr, &object_decoy};
    MethodTable object_table{};

    // "zep node": the base of the root and the manager.  Mask 3.
    MethodEntry lookup_entry{nullptr, kKeyLookup, &lookup, kKeyLookup};
    MethodEntry* zep_buckets[4] = {nullptr, nullptr, nullptr, &lookup_entry};
    MethodTable zep_table{};

    // Root: mask 7; key 155 sits in the bucket of 147 but is another method.
    MethodEntry root_decoy{nullptr, 155, &unexpected, 155};
    // A search for 147 meets only the decoy in bucket 3 and must go on to the parent, where 147 &
    // 3 is 3 again.
    MethodEntry* root_buckets[8] = {nullptr, nullptr, nullptr, &root_decoy,
                                    nullptr, nullptr, nullptr, nullptr};
    MethodTable root_table{};

    // Manager: mask 15; key 7 chains before 439.
    MethodEntry title_entry{nullptr, kKeyTitle, &title, kKeyTitle};
    MethodEntry manager_decoy{&title_entry, 7, &unexpected, 7};
    MethodEntry* manager_buckets[16] = {};
    MethodTable manager_table{};

    // Factoid: mask 7; key 12 chains before 164; finish comes from the parent.
    MethodEntry add_row_entry{nullptr, kKeyAddRow, &add_row, kKeyAddRow};
    MethodEntry factoid_decoy{&add_row_entry, 12, &unexpected, 12};
    MethodEntry* factoid_buckets[8] = {};
    MethodTable factoid_table{};

    // String objects answer nothing.
    MethodEntry* string_buckets[1] = {nullptr};
    MethodTable string_table{};

    HostObject root{&root_table};
    HostObject manager{&manager_table};

    Tables() {
        object_table.buckets = object_buckets;
        object_table.key_mask = 1;
        zep_table.buckets = zep_buckets;
        zep_table.key_mask = 3;
        root_table.parent = &zep_table;
        root_table.buckets = root_buckets;
        root_table.key_mask = 7;
        // 439 & 15 is 7, the same bucket as key 7, so the decoy heads the chain and the title is
        // its second entry.
        manager_buckets[kKeyTitle & 15] = &manager_decoy;
        manager_table.parent = &zep_table;
        manager_table.buckets = manager_buckets;
        manager_table.key_mask = 15;
        // Both 164 & 7 and 12 & 7 are 4, so this bucket also starts with its decoy.
        factoid_buckets[kKeyAddRow & 7] = &factoid_decoy;
        factoid_table.parent = &object_table;
        factoid_table.buckets = factoid_buckets;
        factoid_table.key_mask = 7;
        // Set for factoids alone: the root and the manager are static, and strings go when the
        // call ends.
        factoid_table.release = &release;
        factoid_table.release_data = 0;
        string_table.buckets = string_buckets;
        // A zero mask sends every key to the single empty bucket, so no method is found.
        string_table.key_mask = 0;
    }
};

// Built once on first use, so the root and the manager keep their addresses for the whole run;
// method_lookup relies on that when it compares objects.
Tables& tables() {
    static Tables the_tables;
    return the_tables;
}

HostObject* root_object() { return &tables().root; }
HostObject* manager_object() { return &tables().manager; }

FactoidObject* new_factoid(const std::string& title) {
    CallState* call = current_call();
    if (call == nullptr) {
        fault("a factoid asked for");
        return nullptr;
    }
    auto factoid = std::make_unique<FactoidObject>();
    factoid->header.table = &tables().factoid_table;
    factoid->outcome = call->outcome;
    SummaryTable table;
    table.manager_title = state().manager_title;
    table.title = title;
    call->outcome->tables.push_back(table);
    factoid->table_index = call->outcome->tables.size() - 1;
    // Taken before the move, which leaves the unique_ptr empty. The object itself stays put on the
    // heap.
    FactoidObject* raw = factoid.get();
    state().factoids[&raw->header] = std::move(factoid);
    return raw;
}

}  // namespace

// Leftovers are dropped first; the title is cleared too, or it would show up in the tables of the
// next call.
void output_service_begin_call() {
    output_service_end_call();
    state().manager_title.clear();
}

// A factoid the module did not release dies here, but its table stays in the outcome with released
// still false.
void output_service_end_call() {
    state().strings.clear();
    state().factoids.clear();
}

HostObject* output_root_object() {
    if (state().root_overridden) return state().root_override;
    return root_object();
}

// Copies the text, so the caller may reuse its buffer at once, and returns 0 on misuse. The length
// decides how much is taken, so zero bytes inside are kept.
HostHandle output_make_string(const char* text, int32_t length) {
    if (current_call() == nullptr) {
        // The function adds the ending, which gives "a string made outside a call".
        fault("a string made");
        return 0;
    }
    if (length < 0 || (length > 0 && text == nullptr)) {
        fault("a string with a bad length or text");
        return 0;
    }
    auto string = std::make_unique<StringObject>();
    string->header.table = &tables().string_table;
    // Null text gets this far only with length 0; the literal stands in because assign needs a
    // real pointer.
    string->text.assign(text != nullptr ? text : "", static_cast<size_t>(length));
    HostHandle handle = reinterpret_cast<HostHandle>(string.get());
    state().strings[handle] = std::move(string);
    return handle;
}

void output_set_root_override(HostObject* root) {
    state().root_overridden = true;
    state().root_override = root;
}

void output_clear_root_override() {
    state().root_overridden = false;
    state().root_override = nullptr;
}

// Strings leave the map only when a call starts or ends, while factoids also leave on release.
// Within a call the string count can therefore only grow.
size_t output_live_strings() { return state().strings.size(); }
size_t output_live_factoids() { return state().factoids.size(); }

}  // namespace korhost
