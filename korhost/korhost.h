// The stand-in host: loads the korcurve module through its real entry point, serves
// every host service it uses, and lets a C++ program call its routines with matrices.
//
//   korhost::Host host;
//   std::string error;
//   if (!host.load("korcurve.so", &error)) ...
//   auto outcome = host.call("SPLINEV", {korhost::Matrix::numeric(2, 5, coeff)});
//   outcome.code, outcome.results[0], outcome.messages, outcome.notes ...
//
// Calls are synchronous and one at a time; the host keeps account of every block the
// module obtains and can refuse a chosen allocation or move matrices on every
// allocation, so tests can reach the module's failure paths.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/host_types.h"
#include "module/module.h"

namespace korhost {

// A host matrix: numeric (doubles, row-major) or character (texts, row-major).
struct Matrix {
    bool character = false;
    int32_t rows = 0;
    int32_t columns = 0;
    std::vector<double> numbers;
    std::vector<std::string> texts;
    std::string name;  // the name the module sees; empty gives a name by position

    static Matrix numeric(int32_t rows, int32_t columns, std::vector<double> values);
    static Matrix scalar(double value);
    static Matrix column(std::vector<double> values);
    static Matrix row(std::vector<double> values);
    static Matrix text(int32_t rows, int32_t columns, std::vector<std::string> values);
    double at(int32_t row, int32_t column) const { return numbers[row * columns + column]; }
};

// The double the host stores for a missing element.
double missing_value();
bool is_missing_value(double value);

struct SummaryRow {
    std::string label;
    bool integer = false;
    double value = 0.0;
};

struct SummaryTable {
    std::string manager_title;  // the title given to the output manager
    std::string title;          // the factoid's own title
    std::vector<SummaryRow> rows;
    bool finished = false;      // the factoid was completed
    bool released = false;      // and released by the module
};

struct CatalogMessage {
    int32_t catalog = 0;
    int32_t number = 0;
    std::string text;  // the host's one-line text
};

struct CallOptions {
    // Refuse the k-th allocation of the call (1-based; 0: refuse none).  Counts host
    // blocks, work-pool blocks and result matrices, in the order they are asked for.
    int refuse_allocation = 0;
    // Move every live argument and result matrix to new storage on each allocation,
    // poisoning the old storage.
    bool move_memory = false;
};

struct CallOutcome {
    bool called = false;            // false: the host refused the call (see host_text)
    int32_t code = 0;               // the routine's return code
    std::string host_text;          // the host's text for a code other than 0 and 101
    std::vector<Matrix> results;    // result k at index k-1 (function value: index 0)
    std::vector<Matrix> inputs;     // the inputs as the call left them
    std::vector<CatalogMessage> messages;
    std::vector<std::string> notes;
    std::vector<int32_t> argument_errors;  // numbers given to host_arg_error
    std::vector<SummaryTable> tables;
    bool function_result = false;   // host_function_result(1) was called
    bool function_end = false;      // host_function_end(0) followed it
    int32_t fatal = 0;              // number given to host_fatal, 0 if none
    int allocations = 0;            // allocations asked for during the call
    size_t unreleased_blocks = 0;   // blocks the call did not give back
    size_t peak_bytes = 0;          // most memory held at once (blocks and results)
    std::vector<std::string> faults;  // misuse of a service (unknown block, ...)

    // Every line the host would show for this call: messages, notes, errors.
    std::vector<std::string> report_lines() const;
};

struct RoutineInfo {
    std::string name;
    int fewest = 0;
    int most = 0;
    uint32_t kind = 0;
    uint32_t argument_code = 0;
    bool per_argument_code = false;  // code holds one octal digit per argument
    int result_count = 0;            // result arguments (function: 1, its value)
    int fewest_inputs = 0;
    int most_inputs = 0;
    RoutineFn entry = nullptr;
};

typedef const ImageInformation*(KORCALL* MainFn)(HostContext* context, int32_t unused);

class Host {
public:
    Host();
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // Loads the module from a file (dlopen or LoadLibrary) and registers its routines.
    bool load(const std::string& path, std::string* error);
    // Registers a module whose entry is linked into this program.
    bool attach(MainFn entry, std::string* error);

    const std::vector<RoutineInfo>& routines() const { return routines_; }
    const RoutineInfo* routine(const std::string& name) const;
    const ImageInformation* image() const { return image_; }

    // Calls a routine with its input arguments (std::nullopt: an omitted position).
    CallOutcome call(const std::string& name, const std::vector<std::optional<Matrix>>& inputs,
                     const CallOptions& options = {});

    // Queries the registration handler directly.  With refuse set the registration
    // pool delivers nothing.  pool_requests counts what the handler asked the pool for.
    struct HandlerQuery {
        void* answer = nullptr;
        int pool_requests = 0;
        int32_t fatal = 0;
    };
    HandlerQuery query_handler(int32_t kind, bool refuse);

    // The host's context record, as handed to mcn_main.
    static HostContext* context();

private:
    bool register_module(MainFn entry, std::string* error);

    void* library_ = nullptr;
    const ImageInformation* image_ = nullptr;
    RoutineHandlerFn handler_ = nullptr;
    std::vector<RoutineInfo> routines_;
};

// Runs body with a call in progress but no routine, so that a test can drive internal
// module functions that use host services (memory, pools, messages) directly.  The
// outcome tells what the body left unreleased and every message or note it wrote.
// The module's host context must be set (attach or load a module first).
CallOutcome run_in_call(const std::function<void()>& body, const CallOptions& options = {});

// The host's texts: for a return code, and for a catalogued message of a routine.
std::string return_code_text(const std::string& routine, int32_t code);
std::string catalog_text(const std::string& routine, int32_t number,
                         const std::string& argument);

}  // namespace korhost
