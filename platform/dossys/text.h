// Small text helpers of DOS's boot and the command processor.
#pragma once
#include <cctype>
#include <string>

namespace pc {

struct machine;

inline std::string upper_case(std::string s) {
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Without leading blanks and tabs, and without trailing blanks, tabs, CR and LF.
inline std::string trim_line(const std::string& s) {
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

// Writes text to the DOS console as DOS does; LF becomes CR LF.
void console_say(machine& m, const std::string& text);

}  // namespace pc
