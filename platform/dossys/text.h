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

// The next line of a text file from `at`: CR LF, LF or a CR alone ends it, as
// DOS reads CONFIG.SYS and batch files. False at the end of the text.
inline bool next_line(const std::string& text, size_t& at, std::string& line) {
    if (at >= text.size()) return false;
    size_t end = text.find_first_of("\r\n", at);
    if (end == std::string::npos) end = text.size();
    line = text.substr(at, end - at);
    at = end;
    if (at < text.size() && text[at] == '\r') ++at;
    if (at < text.size() && text[at] == '\n') ++at;
    return true;
}

// Writes text to the DOS console as DOS does; LF becomes CR LF.
void console_say(machine& m, const std::string& text);

}  // namespace pc
