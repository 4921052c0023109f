/*
 * Edits DOS start-up files as lists of text pieces. read_lines loads a whole file and split_pieces
 * cuts it so that each piece keeps its own line break, which lets write_lines rebuild the content
 * by plain joining. fileline_edit and iniline_edit work in memory only; rp_filelines and
 * rp_iniline put them between one read and at most one write. The LASTDRIVE lookup shares the
 * reader but writes nothing, and no state is kept between calls.
 */
#include "install/insttool.h"

#include <cctype>
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/doslib/safe_write.h"
#include "platform/dosrt/dos.h"

namespace install {

namespace {

constexpr uint16_t READ_CHUNK = 4096;
// Bounds what a start-up file may hold before it is refused rather than cut.
constexpr uint32_t FILE_MAX_BYTES = 512u * 1024u;
bool contains_i(const std::string& line, const char* pattern) { return strstri(line.c_str(), pattern) != nullptr; }

bool is_rem_line(const std::string& line) { return contains_i(line, "REM "); }

// CR LF, LF, or a CR alone: each ends a line as DOS reads text.
bool has_line_break(const std::string& line) { return !line.empty() && (line.back() == '\n' || line.back() == '\r'); }

void upper_case_name(const char* file, char (&out)[128]) {
    size_t n = strnlen(file, sizeof out - 1);
    for (size_t i = 0; i < n; ++i) out[i] = char(toupper(uint8_t(file[i])));
    out[n] = 0;
}

// The lines as the whole new content of the file, which takes its place only
// once written whole; -1 when the file is read-only or cannot be written.
int write_lines(const char* path, const std::vector<std::string>& lines) {
    // No separator is added here: a line that lacks its own break would run into the next one.
    std::string text;
    for (const std::string& line : lines) text += line;
    return safe_write::write_whole_file(path, text.data(), text.size()) == 0 ? 0 : -1;
}

}  // namespace

// Tries the pattern at each position up to and including the terminator, so an empty pattern
// matches at once, even in an empty text. Characters pass through uint8_t because toupper is
// undefined for negative values other than EOF.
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

// The list is emptied first and stays empty on failure. A file of exactly FILE_MAX_BYTES passes;
// one byte more gives -2, the same result as too many lines.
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

std::vector<std::string> split_pieces(const std::string& data, int piece_chars) {
    std::vector<std::string> lines;
    // Zero or a negative size means no limit, which is how WHOLE_LINES works.
    const size_t piece = piece_chars > 0 ? size_t(piece_chars) : SIZE_MAX;
    size_t at = 0;
    while (at < data.size()) {
        size_t end = at;
        while (end < data.size() && end - at < piece) {
            char c = data[end++];
            if (c == '\n') break;
            if (c == '\r') {
                // The LF is taken even when the piece is full, so a CR LF pair is never split:
                // with a limit of 4, "ABC" CR LF becomes one piece of 5 characters.
                if (end < data.size() && data[end] == '\n') ++end;
                break;
            }
        }
        lines.emplace_back(data, at, end - at);
        at = end;
    }
    return lines;
}

// Takes the first non-blank character after the first "=": "LASTDRIVE = h" gives 8.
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

// The last line that sets a value wins. A file that cannot be read counts as one without LASTDRIVE
// and gives 4 and 4, so the caller gets usable numbers either way.
int get_lastdrive(int& firstdisk, int& lastdrive, const char* path) {
    std::vector<std::string> lines;
    int value = 0;
    // Read-only: every line is looked at, however long the file.
    if (read_lines(path, LASTDRIVE_PIECE_CHARS, SIZE_MAX, lines) == 0)
        for (const std::string& line : lines)
            if (int v = lastdrive_value(line)) value = v;
    // Z is the one case where the two results differ: LASTDRIVE=Z gives 4 and 25, while
    // LASTDRIVE=H gives 8 and 8.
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
    // DOS takes Ctrl-Z as the end of a text file. A piece that starts with it is dropped with all
    // that follows, so an appended line does not land behind the end mark.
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
        // Pieces first + 1 to last go and piece first is overwritten: with first 2 and last 4,
        // pieces 3 and 4 are erased. For a line in one piece the range is empty.
        lines.erase(lines.begin() + long(first) + 1, lines.begin() + long(last) + 1);
        lines[first] = added;
        return lines;
    }
    if (mode == RP_INSERT_FIRST) {
        lines.insert(lines.begin(), added);
    } else {
        // Without this break the new line would be joined to an unfinished last line.
        if (!lines.empty() && !has_line_break(lines.back())) lines.back() += "\r\n";
        lines.push_back(added);
    }
    return lines;
}

// False covers two cases: no line contains the section text, or new_line already stands between
// the heading and the next line that starts with "[". The second makes a repeated installation
// harmless to the list.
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
    const line_edit edit{key, new_line, mode};
    return rp_filelines(file, &edit, 1);
}

// Each edit works on the result of the one before, so order counts: of two RP_INSERT_FIRST edits
// that both add a line, the later one ends up on top.
int rp_filelines(const char* file, const line_edit* edits, size_t count) {
    char name[128];
    upper_case_name(file, name);
    std::vector<std::string> lines;
    // Whole lines: a key across a read's piece boundary is still found.
    if (read_lines(name, WHOLE_LINES, FILELINE_MAX_LINES, lines) != 0) return -1;
    for (size_t i = 0; i < count; ++i)
        lines = fileline_edit(std::move(lines), edits[i].key, edits[i].new_line, edits[i].mode);
    return write_lines(name, lines);
}

int rp_iniline(const char* file, const char* section, const char* new_line) {
    char name[128];
    upper_case_name(file, name);
    std::vector<std::string> lines;
    if (read_lines(name, WHOLE_LINES, INILINE_MAX_LINES, lines) != 0) return -1;
    // Nothing to add is a success, and the file is not rewritten.
    if (!iniline_edit(lines, section, new_line)) return 0;
    return write_lines(name, lines);
}

}  // namespace install
