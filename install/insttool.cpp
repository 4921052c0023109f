#include "install/insttool.h"

#include <cctype>
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/dosrt/dos.h"

namespace install {

namespace {

constexpr uint16_t READ_CHUNK = 4096;
// Bounds what a start-up file may hold before it is refused rather than cut.
constexpr uint32_t FILE_MAX_BYTES = 512u * 1024u;
constexpr const char* TEMP_NAME = "HVRNEW.TMP";
constexpr const char* ASIDE_NAME = "HVROLD.TMP";
constexpr uint8_t KEPT_ATTRIBUTES = dos::FA_HIDDEN | dos::FA_SYSTEM;

bool contains_i(const std::string& line, const char* pattern) { return strstri(line.c_str(), pattern) != nullptr; }

bool is_rem_line(const std::string& line) { return contains_i(line, "REM "); }

bool has_line_break(const std::string& line) { return !line.empty() && line.back() == '\n'; }

void upper_case_name(const char* file, char (&out)[128]) {
    size_t n = strnlen(file, sizeof out - 1);
    for (size_t i = 0; i < n; ++i) out[i] = char(toupper(uint8_t(file[i])));
    out[n] = 0;
}

int write_all(int handle, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        uint16_t n = uint16_t(std::min<size_t>(text.size() - done, READ_CHUNK));
        uint16_t written = 0;
        if (dos::write_file(handle, text.data() + done, n, written) != 0 || written != n) return -1;
        done += n;
    }
    return 0;
}

// Writes the lines to a temporary file that then takes the file's place; -1
// when the file is read-only or the new one could not be written whole.
int write_lines(const char* path, const std::vector<std::string>& lines) {
    if (read_only(path)) return -1;
    char temp[128];
    sibling_name(path, TEMP_NAME, temp);
    int handle = -1;
    if (dos::create_file(temp, 0, handle) != 0) return -1;
    int result = 0;
    for (const std::string& line : lines)
        if (write_all(handle, line) != 0) {
            result = -1;
            break;
        }
    if (dos::close_file(handle) != 0) result = -1;
    if (result != 0) {
        dos::delete_file(temp);
        return -1;
    }
    return replace_with(path, temp);
}

}  // namespace

const char* strstri(const char* text, const char* pattern) {
    if (!text || !pattern) return nullptr;
    const size_t plen = strlen(pattern);
    for (const char* p = text;; ++p) {
        size_t i = 0;
        while (i < plen && p[i] && toupper(uint8_t(p[i])) == toupper(uint8_t(pattern[i]))) ++i;
        if (i == plen) return p;
        if (!*p) return nullptr;
    }
}

int read_lines(const char* path, int piece_chars, size_t max_lines, std::vector<std::string>& lines) {
    lines.clear();
    int handle = -1;
    if (dos::open_file(path, dos::O_READ, handle) != 0) return -1;
    std::string data;
    char chunk[READ_CHUNK];
    int result = 0;
    for (;;) {
        uint16_t got = 0;
        if (dos::read_file(handle, chunk, READ_CHUNK, got) != 0) {
            result = -1;
            break;
        }
        if (got == 0) break;
        data.append(chunk, got);
        if (data.size() > FILE_MAX_BYTES) {
            result = -2;
            break;
        }
    }
    dos::close_file(handle);
    if (result != 0) return result;
    lines = split_pieces(data, piece_chars);
    if (lines.size() > max_lines) {
        lines.clear();
        return -2;
    }
    return 0;
}

bool read_only(const char* path) {
    uint8_t attributes = 0;
    return dos::get_attributes(path, attributes) == 0 && (attributes & dos::FA_RDONLY);
}

void sibling_name(const char* path, const char* name, char (&out)[128]) {
    size_t dir = 0;
    for (size_t i = 0; path[i]; ++i)
        if (path[i] == '\\' || path[i] == ':') dir = i + 1;
    snprintf(out, sizeof out, "%.*s%s", int(std::min<size_t>(dir, 100)), path, name);
}

int replace_with(const char* path, const char* temp) {
    uint8_t attributes = 0;
    bool had_file = dos::get_attributes(path, attributes) == 0;
    if (had_file && (attributes & (dos::FA_RDONLY | dos::FA_DIREC))) {
        dos::delete_file(temp);
        return -1;
    }
    char aside[128];
    sibling_name(path, ASIDE_NAME, aside);
    dos::delete_file(aside);
    if (had_file && dos::rename_file(path, aside) != 0) {
        dos::delete_file(temp);
        return -1;
    }
    if (dos::rename_file(temp, path) != 0) {
        if (had_file) dos::rename_file(aside, path);
        dos::delete_file(temp);
        return -1;
    }
    if (had_file) {
        dos::delete_file(aside);
        if (attributes & KEPT_ATTRIBUTES) dos::set_attributes(path, attributes & KEPT_ATTRIBUTES);
    }
    return 0;
}

std::vector<std::string> split_pieces(const std::string& data, int piece_chars) {
    std::vector<std::string> lines;
    const size_t piece = piece_chars > 0 ? size_t(piece_chars) : SIZE_MAX;
    size_t at = 0;
    while (at < data.size()) {
        size_t end = at;
        while (end < data.size() && end - at < piece) {
            if (data[end++] == '\n') break;
        }
        lines.emplace_back(data, at, end - at);
        at = end;
    }
    return lines;
}

int lastdrive_value(const std::string& line) {
    if (is_rem_line(line) || !contains_i(line, "lastdrive")) return 0;
    size_t eq = line.find('=');
    if (eq == std::string::npos) return 0;
    size_t i = eq + 1;
    while (i < line.size() && isspace(uint8_t(line[i]))) ++i;
    if (i >= line.size()) return 0;
    char letter = char(toupper(uint8_t(line[i])));
    if (letter < 'A' || letter > 'Z') return 0;
    return letter == 'Z' ? 25 : letter - 'A' + 1;
}

int get_lastdrive(int& firstdisk, int& lastdrive, const char* path) {
    std::vector<std::string> lines;
    int value = 0;
    // Read-only: every line is looked at, however long the file.
    if (read_lines(path, LASTDRIVE_PIECE_CHARS, SIZE_MAX, lines) == 0)
        for (const std::string& line : lines)
            if (int v = lastdrive_value(line)) value = v;
    if (value == 25) {
        firstdisk = 4;
        lastdrive = 25;
    } else if (value == 0) {
        firstdisk = 4;
        lastdrive = 4;
    } else {
        firstdisk = value;
        lastdrive = value;
    }
    return 0;
}

std::vector<std::string> fileline_edit(std::vector<std::string> lines, const char* key, const char* new_line,
                                       int mode) {
    for (size_t i = 0; i < lines.size(); ++i)
        if (!lines[i].empty() && lines[i][0] == CTRL_Z) {
            lines.resize(i);
            break;
        }
    const std::string added = std::string(new_line) + "\r\n";
    for (size_t i = 0; i < lines.size(); ++i) {
        if (is_rem_line(lines[i]) || !contains_i(lines[i], key)) continue;
        // A line read in pieces is replaced whole: no piece of it may stay behind as a line of its own.
        size_t first = i, last = i;
        while (first > 0 && !has_line_break(lines[first - 1])) --first;
        while (last + 1 < lines.size() && !has_line_break(lines[last])) ++last;
        lines.erase(lines.begin() + long(first) + 1, lines.begin() + long(last) + 1);
        lines[first] = added;
        return lines;
    }
    if (mode == RP_INSERT_FIRST) {
        lines.insert(lines.begin(), added);
    } else {
        if (!lines.empty() && !has_line_break(lines.back())) lines.back() += "\r\n";
        lines.push_back(added);
    }
    return lines;
}

bool iniline_edit(std::vector<std::string>& lines, const char* section, const char* new_line) {
    size_t heading = 0;
    while (heading < lines.size() && !contains_i(lines[heading], section)) ++heading;
    if (heading == lines.size()) return false;
    for (size_t i = heading + 1; i < lines.size() && !(lines[i].size() > 0 && lines[i][0] == '['); ++i)
        if (contains_i(lines[i], new_line)) return false;
    // A heading that ends the file without a line break keeps the new lines apart from it.
    if (!has_line_break(lines[heading])) lines[heading] += "\r\n";
    lines.insert(lines.begin() + long(heading) + 1,
                 {std::string(INI_COMMENT) + "\r\n", std::string(new_line) + "\r\n"});
    return true;
}

int rp_fileline(const char* file, const char* key, const char* new_line, int mode) {
    char name[128];
    upper_case_name(file, name);
    std::vector<std::string> lines;
    // Whole lines: a key across a read's piece boundary is still found.
    if (read_lines(name, WHOLE_LINES, FILELINE_MAX_LINES, lines) != 0) return -1;
    return write_lines(name, fileline_edit(std::move(lines), key, new_line, mode));
}

int rp_iniline(const char* file, const char* section, const char* new_line) {
    char name[128];
    upper_case_name(file, name);
    std::vector<std::string> lines;
    if (read_lines(name, WHOLE_LINES, INILINE_MAX_LINES, lines) != 0) return -1;
    if (!iniline_edit(lines, section, new_line)) return 0;
    return write_lines(name, lines);
}

}  // namespace install
