/*
 * Runs a test body against the machine and turns a program exit, thrown as an exception, into a
 * plain result.
 */
#include "tests/setup/data/data_machine.h"

#include <filesystem>

#include "tests/support/host_files.h"

namespace setup_test {

void data_machine::make_dir(const std::string& name) { std::filesystem::create_directories(tm_.host("C:\\" + name)); }

run_result data_machine::run(const std::function<void()>& body) {
    run_result r;
    // The console keeps growing over several runs, so its length now marks where this run's text
    // begins.
    size_t start = tm_.console.size();
    try {
        body();
    } catch (const pc::program_exit& e) {
        r.exited = true;
        r.exit_code = e.code;
    }
    r.console = tm_.console.substr(start);
    return r;
}

std::string kitdata_file(const std::string& name) { return kit_test::kitdata_file(name); }

}  // namespace setup_test
