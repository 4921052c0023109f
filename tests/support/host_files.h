// Host files a test sets up or reads back, and the kit's own data files.
#pragma once
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace kit_test {

// The whole file ("" when it is missing).
inline std::string read_host_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Writes the file whole, its folders made.
inline void write_host_file(const std::filesystem::path& p, const std::string& bytes) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

// A file of the kit's data folder as the sources hold it.
inline std::string kitdata_file(const std::string& name) {
    return read_host_file(std::filesystem::path(KIT_SOURCE_DIR) / "kitdata" / name);
}

}  // namespace kit_test
