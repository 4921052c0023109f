// Machine state kept between runs in the machine folder (the CMOS bytes, the
// configuration data): read bounded from a regular file only, written through
// a temporary file renamed into place so that no run leaves half of one.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pc {

// What is wrong with the file at `path` ("is a symbolic link", ...), or empty
// when it is a regular file or does not exist.
std::string state_file_problem(const std::string& path);
// The whole file when it is a regular file of at most `limit` bytes (a link
// followed only when `follow_links`); else false, with what is wrong in `why`.
bool read_regular_file(const std::string& path, size_t limit, bool follow_links, std::string& out, std::string& why);
// The whole file when it is a regular file of at most `max_bytes`, not a link; false otherwise.
bool read_state_file(const std::string& path, size_t max_bytes, std::vector<uint8_t>& out);
bool write_state_file(const std::string& path, const uint8_t* data, size_t size);

}  // namespace pc
