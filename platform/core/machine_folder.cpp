#include "platform/core/machine_folder.h"

#include <filesystem>

namespace pc {

std::string machine_folder_path(const std::string& machine_dir, const std::string& base, const std::string& value) {
    namespace fs = std::filesystem;
    // A NUL would cut the path the host is given short of the one checked here.
    if (value.find('\0') != std::string::npos) return {};
    fs::path p(value);
    if (p.is_relative()) p = fs::path(base) / p;
    p = p.lexically_normal();
    fs::path rel = p.lexically_relative(fs::path(machine_dir).lexically_normal());
    if (rel.empty() || *rel.begin() == "..") return {};
    return p.string();
}

}  // namespace pc
