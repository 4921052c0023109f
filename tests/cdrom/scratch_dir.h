// A scratch folder for the disc images a test makes, removed with it.
#pragma once
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace disc_test {

struct scratch_dir {
    std::string path;
    scratch_dir() {
        char tmpl[] = "/tmp/disc_test_XXXXXX";
        const char* made = mkdtemp(tmpl);
        path = made ? made : "/tmp";
    }
    ~scratch_dir() {
        if (path != "/tmp") std::filesystem::remove_all(path);
    }
    scratch_dir(const scratch_dir&) = delete;
    scratch_dir& operator=(const scratch_dir&) = delete;
    std::string file(const std::string& name) const { return path + "/" + name; }
};

}  // namespace disc_test
