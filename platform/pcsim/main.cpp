// pcsim: powers on the machine a machine directory describes, boots it, runs
// a DOS command line in it and powers it off.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "platform/pcsim/options.h"
#include "platform/pcsim/runner.h"

// The CUE library does not free what it parsed from a sheet it refuses; under
// the leak checker that must not turn pcsim's answer into another exit code.
extern "C" const char* __lsan_default_suppressions() { return "leak:libcue.so"; }
// Nor add lines to pcsim's one-line reason.
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    pc::pcsim_options options;
    std::string error;
    if (!pc::parse_pcsim_options(args, options, error))
        return pc::report_failure(pc::EXIT_PCSIM_INPUT, error + " (" + pc::PCSIM_USAGE + ")");
    if (options.help) {
        std::fputs(pc::pcsim_help_text().c_str(), stdout);
        return 0;
    }
    try {
        return pc::run_pcsim(options);
    } catch (const std::exception& e) {
        return pc::report_failure(pc::EXIT_PCSIM_INTERNAL, std::string("internal failure: ") + e.what());
    }
}
