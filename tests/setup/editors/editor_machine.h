// A lean machine for the editors' tests: C: on a fresh folder, the command
// processor attached, and the test body running as the set-up program.
#pragma once
#include <set>
#include <string>

#include "tests/support/dos_fault.h"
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
    // The names in a folder ("C:\\WINDOWS"), as DOS lists them.
    std::set<std::string> names_in(const std::string& folder) const;

    kit_test::test_machine tm;
};

// While it lives, DOS refuses the n-th file it is asked to make under a name
// of its own (INT 21h 5Ah, counted from 1) as access denied: the working file
// of that step cannot be made.
struct refused_working_file {
    int calls = 0;
    kit_test::dos_fault fault;
    refused_working_file(editor_machine& m, int nth)
        : fault(m.tm.m, [this, nth](const pc::cpu_regs& r) { return r.ah() == 0x5A && ++calls == nth ? 5 : 0; }) {}
};

// A file of the user's under a name an editor might take for its working
// file; its bytes name it, so that a test sees it kept byte for byte.
struct users_file {
    const char* path;
    std::string bytes() const { return std::string("the user's own ") + path; }
};

// A test file of tests/setup/editors/fixtures.
std::string fixture(const std::string& name);

using kit_test::crlf;

}  // namespace editors_test
