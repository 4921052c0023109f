// A copy of the demo machine the build laid, for a test to run and change.
#pragma once
#include <cctype>
#include <filesystem>
#include <string>
#include <system_error>

namespace kit_test {

// Fills `to` (emptied first) with the demo machine as at its first power-on:
// without the NVRAM earlier runs left. The disc images are only read: they
// are linked, not copied (the data disc is sparse, an hour long).
inline void copy_demo_machine(const std::filesystem::path& to) {
    namespace fs = std::filesystem;
    const fs::path demo = fs::path(KIT_BUILD_DIR) / "demo";
    for (const auto& e : fs::directory_iterator(to)) fs::remove_all(e.path());
    for (const auto& e : fs::directory_iterator(demo)) {
        const std::string name = e.path().filename().string();
        if (name == "cmos.bin" || name == "escd.bin") continue;
        const fs::path target = to / name;
        if (e.is_directory()) {
            fs::copy(e.path(), target, fs::copy_options::recursive);
            continue;
        }
        std::string ext = e.path().extension().string();
        for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
        if (ext != ".iso" && ext != ".bin") {
            fs::copy_file(e.path(), target);
            continue;
        }
        std::error_code apart;  // another file system: a link of the machine folder's own
        fs::create_hard_link(e.path(), target, apart);
        if (apart) fs::create_symlink(e.path(), target);
    }
}

}  // namespace kit_test
