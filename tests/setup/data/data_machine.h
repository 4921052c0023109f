// The lean test machine with C: on a fresh temporary folder; the test body is
// the running program, and run() observes a program exit instead of suffering it.
#pragma once
#include <functional>
#include <string>

#include "tests/support/machine_fixture.h"

namespace setup_test {

struct run_result {
    bool exited = false;  // ended through the runtime's exit
    int exit_code = 0;
    std::string console;  // what the console showed during the run
};

class data_machine {
public:
    // Files of C:, named relative to its root.
    void write(const std::string& name, const std::string& bytes) { tm_.write("C:\\" + name, bytes); }
    std::string read(const std::string& name) const { return tm_.read("C:\\" + name); }
    bool exists(const std::string& name) const { return tm_.exists("C:\\" + name); }
    void make_dir(const std::string& name);
    kit_test::test_machine& machine() { return tm_; }

    run_result run(const std::function<void()>& body);

private:
    kit_test::test_machine tm_;
};

// A kit data file from the source tree.
std::string kitdata_file(const std::string& name);

}  // namespace setup_test
