// A lean machine for the editors' tests: C: on a fresh folder, the command
// processor attached, and the test body running as the set-up program.
#pragma once
#include <string>

#include "tests/support/machine_fixture.h"

namespace editors_test {

class editor_machine {
public:
    explicit editor_machine(const kit_test::machine_options& options = {});

    // Files named by their full DOS path ("C:\\CONFIG.SYS").
    void write(const std::string& path, const std::string& bytes) { tm.write(path, bytes); }
    std::string read(const std::string& path) const { return tm.read(path); }
    bool exists(const std::string& path) const { return tm.exists(path); }
    // A directory standing where a file is to be written, so that writing it fails.
    void block(const std::string& path);

    kit_test::test_machine tm;
};

// A test file of tests/setup/editors/fixtures.
std::string fixture(const std::string& name);

using kit_test::crlf;

}  // namespace editors_test
