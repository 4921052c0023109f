/*
 * Builds the editors' test machine and reaches its files through their host paths, so a test can
 * put a folder in a file's way or list names without running DOS code.
 */
#include "tests/setup/editors/editor_machine.h"

#include <filesystem>

#include "tests/support/host_files.h"

namespace editors_test {

namespace {

// Works on a copy, so the caller's options stay unchanged even though the command processor is
// switched on regardless.
kit_test::machine_options with_command_processor(kit_test::machine_options o) {
    o.command_processor = true;
    return o;
}

}  // namespace

editor_machine::editor_machine(const kit_test::machine_options& options) : tm(with_command_processor(options)) {}

void editor_machine::block(const std::string& path) { std::filesystem::create_directories(tm.host(path)); }

std::set<std::string> editor_machine::names_in(const std::string& folder) const {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(tm.host(folder))) names.insert(e.path().filename());
    return names;
}

std::string fixture(const std::string& name) {
    return kit_test::read_host_file(std::string(KIT_SOURCE_DIR) + "/tests/setup/editors/fixtures/" + name);
}

}  // namespace editors_test
