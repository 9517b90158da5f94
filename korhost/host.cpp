/*
 * Takes a module's entry function from a shared library or from the program itself, checks the
 * image block it returns and turns its routine table into RoutineInfo rows. A call looks up its
 * row, checks the inputs against it, copies the matrices into slots of raw storage, makes a call
 * state current and enters the routine. The host services find that state and record into its
 * CallOutcome; afterwards inputs and results are copied back into matrices. Registration must have
 * succeeded before the handler is queried. A plain function can be run inside the same kind of
 * state without any routine.
 */
#include <cstring>

#include "korhost/call_state.h"
#include "korhost/korhost.h"
#include "korhost/large_pages.h"
#include "korhost/output_service.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace korhost {
namespace {

// Shifts out three bits at a time, so leading zeros do not count: octal 111 gives 3, octal 11
// gives 2 and 0 gives 0.
int octal_digits(uint32_t code) {
    int digits = 0;
    for (; code != 0; code >>= 3) ++digits;
    return digits;
}

// Reads one row of the routine table.  A row whose argument code has one octal digit
// per argument counts every argument, results included; for a call the results lead
// and one input is required.  Any other row counts inputs only, its code being the
// number of results.
RoutineInfo describe(const RoutineEntry& row, RoutineFn entry) {
    RoutineInfo info;
    // The name may fill its field without a terminator, so the field size bounds the search for
    // its end.
    info.name.assign(row.name, strnlen(row.name, sizeof row.name));
    info.fewest = row.fewest_arguments;
    info.most = row.most_arguments;
    info.kind = row.kind;
    info.argument_code = row.argument_code;
    info.entry = entry;
    info.per_argument_code = octal_digits(row.argument_code) == row.most_arguments;
    if (info.per_argument_code && row.kind == kRoutineCall) {
        // Here fewest covers the results plus the one required input: with fewest 3 and most 5
        // there are 2 results and 1 to 3 inputs.
        info.result_count = info.fewest - 1;
        info.fewest_inputs = 1;
        info.most_inputs = info.most - info.result_count;
    } else if (info.per_argument_code) {
        info.result_count = 1;
        info.fewest_inputs = info.fewest;
        info.most_inputs = info.most;
    } else {
        info.result_count = row.kind == kRoutineCall ? static_cast<int>(row.argument_code) : 1;
        info.fewest_inputs = info.fewest;
        info.most_inputs = info.most;
    }
    return info;
}

// The descriptor points into the name and storage of its own slot, so the slot must stay at one
// address while the module uses it. Position counts from 1 and serves only to name a matrix that
// has no name.
std::unique_ptr<ArgumentSlot> make_argument(const Matrix& matrix, size_t position) {
    auto slot = std::make_unique<ArgumentSlot>();
    std::string name = matrix.name.empty() ? "ARG" + std::to_string(position) : matrix.name;
    // The name is stored behind a single length byte, which can count no further than 255.
    if (name.size() > 255) name.resize(255);
    slot->name_text.push_back(static_cast<char>(name.size()));
    slot->name_text += name;
    MatrixArg& d = slot->descriptor;
    // Taken only now that the text is complete, because appending can move the string's buffer.
    d.name = reinterpret_cast<const unsigned char*>(slot->name_text.data());
    d.rows = matrix.rows;
    d.columns = matrix.columns;
    const size_t elements = static_cast<size_t>(matrix.rows) * static_cast<size_t>(matrix.columns);
    if (matrix.character) {
        d.type = kMatrixCharacter;
        // Starting at 1 keeps the element length above zero when every text is empty. For "a" and
        // "bcd" the width is 3 and the storage holds "a", two blanks, then "bcd".
        size_t width = 1;
        for (const auto& text : matrix.texts) width = std::max(width, text.size());
        d.element_length = static_cast<int32_t>(width);
        slot->storage.size = elements * width;
        if (elements > 0) {
            slot->storage.bytes.reset(new unsigned char[slot->storage.size]);
            // Elements shorter than the widest are padded with blanks, as the host does.
            std::memset(slot->storage.bytes.get(), ' ', slot->storage.size);
            for (size_t i = 0; i < elements; ++i) {
                std::memcpy(slot->storage.bytes.get() + i * width, matrix.texts[i].data(),
                            matrix.texts[i].size());
            }
        }
    } else {
        d.type = kMatrixNumeric;
        d.element_length = sizeof(double);
        slot->storage.size = elements * sizeof(double);
        if (elements > 0) {
            slot->storage.bytes.reset(new unsigned char[slot->storage.size]);
            // The length comes from the dimensions, so numbers must hold rows * columns values;
            // the factories of Matrix resize to that.
            std::memcpy(slot->storage.bytes.get(), matrix.numbers.data(), slot->storage.size);
        }
    }
    // A matrix without elements still gets a data address, as a real host may give it;
    // the storage behind it is empty, so reading it is caught under AddressSanitizer.
    if (elements == 0) slot->storage.bytes.reset(new unsigned char[0]);
    d.data = slot->storage.bytes.get();
    return slot;
}

// Starts from a copy, so name and shape carry over, then reads the elements through the
// descriptor's present data pointer and so follows a matrix that was moved during the call.
Matrix read_back(const ArgumentSlot& slot, const Matrix& original) {
    Matrix matrix = original;
    const MatrixArg& d = slot.descriptor;
    const size_t elements = static_cast<size_t>(d.rows) * static_cast<size_t>(d.columns);
    if (elements == 0) return matrix;
    const unsigned char* bytes = static_cast<const unsigned char*>(d.data);
    if (original.character) {
        for (size_t i = 0; i < elements; ++i) {
            // Taking only the original length drops the blank padding, along with anything the
            // module wrote beyond that length.
            matrix.texts[i].assign(reinterpret_cast<const char*>(bytes) + i * d.element_length,
                                   original.texts[i].size());
        }
    } else {
        std::memcpy(matrix.numbers.data(), bytes, elements * sizeof(double));
    }
    return matrix;
}

}  // namespace

Host::Host() = default;

// The image, the handler and the routine entries of a loaded module lie in its library, so none of
// them may be used once the host is gone. An attached module leaves library_ null and nothing is
// unloaded.
Host::~Host() {
#if defined(_WIN32)
    if (library_ != nullptr) FreeLibrary(static_cast<HMODULE>(library_));
#else
    if (library_ != nullptr) dlclose(library_);
#endif
}

bool Host::load(const std::string& path, std::string* error) {
#if defined(_WIN32)
    HMODULE library = LoadLibraryA(path.c_str());
    if (library == nullptr) {
        *error = "cannot load " + path;
        return false;
    }
    library_ = library;
    auto entry = reinterpret_cast<MainFn>(reinterpret_cast<void*>(GetProcAddress(library, "mcn_main")));
#else
    // RTLD_NOW makes an unresolved function fail here instead of in the middle of a later call.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* reason = dlerror();
        *error = "cannot load " + path + ": " + (reason != nullptr ? reason : "unknown reason");
        return false;
    }
    // Kept before the entry is looked up, so the destructor unloads the library even if a later
    // step fails.
    library_ = library;
    auto entry = reinterpret_cast<MainFn>(dlsym(library, "mcn_main"));
#endif
    if (entry == nullptr) {
        *error = path + " does not export mcn_main";
        return false;
    }
    return register_module(entry, error);
}

bool Host::attach(MainFn entry, std::string* error) { return register_module(entry, error); }

bool Host::register_module(MainFn entry, std::string* error) {
    image_ = entry(context(), 0);
    // The marker and signature are checked before descriptor_cell is followed, since that pointer
    // means nothing in a block of another kind.
    if (image_ == nullptr ||
        std::strncmp(image_->marker, "KOR_Image_Information=", sizeof image_->marker) != 0 ||
        image_->signature != 0xB0BDEBEDu) {
        *error = "the module's image information block is not valid";
        return false;
    }
    const ModuleDescriptor* descriptor = *image_->descriptor_cell;
    if (descriptor == nullptr || descriptor->handler == nullptr) {
        *error = "the module has no routine handler";
        return false;
    }
    handler_ = descriptor->handler;
    set_registration_refusal(false);
    auto* table = static_cast<const RoutineTableAnswer*>(handler_(kHandlerTable));
    auto* entries = static_cast<RoutineFn const*>(handler_(kHandlerEntries));
    if (table == nullptr || entries == nullptr) {
        *error = "the module's routine handler gave no answer";
        return false;
    }
    routines_.clear();
    for (uint32_t i = 0; i < table->count; ++i) {
        // The entry array runs one ahead of the table: row 0 goes with entries[1], and entries[0]
        // is not read.
        routines_.push_back(describe(table->rows[i], entries[i + 1]));
    }
    return true;
}

// The match is exact, case included, and the first of two equal names wins. The pointer holds
// until the next registration rebuilds the list.
const RoutineInfo* Host::routine(const std::string& name) const {
    for (const auto& info : routines_) {
        if (info.name == name) return &info;
    }
    return nullptr;
}

Host::HandlerQuery Host::query_handler(int32_t kind, bool refuse) {
    HandlerQuery query;
    set_registration_refusal(refuse);
    // Drops a number left from earlier, so that the one read after the handler belongs to this
    // query.
    take_fatal();
    query.answer = handler_(kind);
    query.pool_requests = registration_requests();
    query.fatal = take_fatal();
    set_registration_refusal(false);
    return query;
}

// When the host refuses the call, it returns early with called still false and the reason in
// host_text, before any module code has run.
CallOutcome Host::call(const std::string& name, const std::vector<std::optional<Matrix>>& inputs,
                       const CallOptions& options) {
    CallOutcome outcome;
    const RoutineInfo* info = routine(name);
    if (info == nullptr) {
        outcome.host_text = name + ": no such routine.";
        return outcome;
    }
    // Omitted positions count as well: a matrix, a nullopt and a matrix make three arguments.
    const int count = static_cast<int>(inputs.size());
    if (count < info->fewest_inputs || count > info->most_inputs) {
        outcome.host_text = name + ": wrong number of arguments.";
        return outcome;
    }
    for (int i = 0; i < info->fewest_inputs; ++i) {
        if (!inputs[i]) {
            outcome.host_text = name + ": argument " + std::to_string(i + 1) + " is required.";
            return outcome;
        }
    }

    CallState state;
    state.routine = name;
    state.options = options;
    state.outcome = &outcome;
    // The extra entry leaves a null after the last input and gives the module a real array even
    // when there are no inputs.
    std::vector<MatrixArg*> descriptors(inputs.size() + 1, nullptr);
    for (size_t i = 0; i < inputs.size(); ++i) {
        if (!inputs[i]) continue;  // an omitted position reaches the module as null
        // Slots are packed while descriptors keep their positions: with the second of three inputs
        // omitted there are two slots, and descriptors 0 and 2 are set.
        state.arguments.push_back(make_argument(*inputs[i], i + 1));
        descriptors[i] = &state.arguments.back()->descriptor;
    }

    output_service_begin_call();
    set_current_call(&state);
    const int32_t supplied = count;
    outcome.called = true;
    outcome.code = info->entry(descriptors.data(), &supplied);
    // The state is local, so the services must let go of it before it dies. Ending the output
    // service then drops factoids that still point at this outcome.
    set_current_call(nullptr);
    output_service_end_call();

    outcome.host_text = return_code_text(name, outcome.code);
    // Moves on only for inputs that were given, which keeps it in step with the packed slots.
    size_t next_live = 0;
    for (size_t i = 0; i < inputs.size(); ++i) {
        if (!inputs[i]) {
            outcome.inputs.push_back(Matrix{});
            continue;
        }
        outcome.inputs.push_back(read_back(*state.arguments[next_live++], *inputs[i]));
    }
    // A result the routine did not create still takes its place as an empty matrix, so the later
    // ones keep their index.
    for (const auto& result : state.results) {
        Matrix matrix;
        if (result.exists) {
            matrix.rows = result.rows;
            matrix.columns = result.columns;
            matrix.numbers.resize(static_cast<size_t>(result.rows) * result.columns);
            if (!matrix.numbers.empty()) {
                std::memcpy(matrix.numbers.data(), result.storage.bytes.get(), result.storage.size);
            }
        }
        outcome.results.push_back(std::move(matrix));
    }
    // A function that returns 0 must have both delivered and ended its value; with another code an
    // unfinished value is accepted.
    if (info->kind == kRoutineFunction && outcome.code == 0 &&
        !(outcome.function_result && outcome.function_end)) {
        outcome.faults.push_back("function result not completed");
    }
    // Counted first, then freed, so blocks the module kept are reported but do not pile up over
    // many calls.
    outcome.unreleased_blocks = state.blocks.size();
    for (auto& block : state.blocks) free_block(block.first);
    return outcome;
}

// Follows the order of Host::call around the body, with no arguments or results. The body must
// return normally, since the steps that withdraw the state come after it.
CallOutcome run_in_call(const std::function<void()>& body, const CallOptions& options) {
    CallOutcome outcome;
    CallState state;
    state.routine = "TEST";
    state.options = options;
    state.outcome = &outcome;
    output_service_begin_call();
    set_current_call(&state);
    outcome.called = true;
    body();
    set_current_call(nullptr);
    output_service_end_call();
    outcome.unreleased_blocks = state.blocks.size();
    for (auto& block : state.blocks) free_block(block.first);
    return outcome;
}

// Grouped by kind, so the order in which messages and notes were mixed during the call is not
// kept.
std::vector<std::string> CallOutcome::report_lines() const {
    std::vector<std::string> lines;
    for (const auto& message : messages) lines.push_back(message.text);
    for (const auto& note : notes) lines.push_back(note);
    if (!host_text.empty()) lines.push_back(host_text);
    return lines;
}

}  // namespace korhost
