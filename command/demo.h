// The built-in demo: a smoothing spline of noisy data, a closed periodic parametric
// curve and a thin-plate surface chosen by GCV, from the sample data in examples/.
#pragma once

#include <iosfwd>
#include <string>

#include "command/module_session.h"

namespace korcmd {

struct DemoSettings {
    std::string examples_dir;                  // where noisy.csv and the others are
    std::string plots_dir = "korcurve-demo";   // created when missing
};

// Runs the three parts, printing short results; returns the exit status (1 when a
// part failed, the others still run).
int run_demo(ModuleSession& session, const DemoSettings& settings, std::ostream& out,
             std::ostream& err);

}  // namespace korcmd
