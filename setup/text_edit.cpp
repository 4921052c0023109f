/*
 * Copies a text file line by line into a working file and puts that file in place only when
 * everything worked. open_pass opens both files, next_line and put or putf carry the lines across,
 * close_pass closes both, and commit_edit does the exchange. A failed write is remembered in the
 * output's ok flag, so an editor needs to check only once, at the close. The other functions bring
 * lines into a form that can be compared, and refuse names that could change the meaning of a
 * command line.
 */
#include "setup/text_edit.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/doslib/safe_write.h"
#include "setup/strutil.h"

namespace setup {

bool open_out(text_out& out, const char* path) {
    out.f = dos::fopen(path, "w");
    out.ok = out.f != nullptr;
    return out.ok;
}

void put(text_out& out, const char* text) {
    if (!out.f) return;
    if (dos::fputs(text, out.f) < 0) out.ok = false;
}

void putf(text_out& out, const char* format, ...) {
    char line[COMMAND_SIZE];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    // A line cut short would be written wrong: better not written at all.
    if (n < 0 || size_t(n) >= sizeof line) {
        // Fails the whole output, so that close_pass deletes the working file; the longest line
        // that passes has 399 characters.
        out.ok = false;
        return;
    }
    put(out, line);
}

bool close_out(text_out& out) {
    if (!out.f) return false;
    // Buffered text may reach the disk only now, so a full disk can show up here first.
    if (dos::fclose(out.f) != 0) out.ok = false;
    out.f = nullptr;
    return out.ok;
}

pass_open open_pass(edit_pass& p, const char* path) {
    p.temp[0] = '\0';
    p.in = dos::fopen(path, "r");
    if (!p.in) return PASS_NO_FILE;
    p.out.f = safe_write::open_working_file(path, p.temp, "w");
    p.out.ok = p.out.f != nullptr;
    if (!p.out.ok) {
        dos::fclose(p.in);
        p.in = nullptr;
        return PASS_NO_TEMP;
    }
    return PASS_OPEN;
}

bool close_pass(edit_pass& p) {
    // The error flag must be read while the stream is still open.
    bool read_ok = dos::ferror(p.in) == 0;
    dos::fclose(p.in);
    p.in = nullptr;
    // close_out stands first in the test so that the working file is closed even after a read
    // error, before it is deleted.
    if (close_out(p.out) && read_ok) return true;
    dos::delete_file(p.temp);
    return false;
}

bool next_line(dos::FILE* in, char* raw, size_t size) {
    // The smallest useful buffer holds one character, the line end and the terminator.
    if (size < 3) return false;
    // A text stream hands CR LF over as LF: a CR still seen stands alone, and
    // ends the line as it does for DOS. The line end is stored as LF.
    size_t n = 0;
    for (;;) {
        int c = dos::fgetc(in);
        if (c < 0) {
            if (n == 0) return false;
            c = '\n';
        }
        bool line_end = c == '\n' || c == '\r';
        raw[n++] = line_end ? '\n' : char(c);
        // A full buffer ends the piece without a line end: with size 1024 after 1023 characters,
        // and the next call reads on from there.
        if (line_end || n + 1 == size) break;
    }
    raw[n] = '\0';
    return true;
}

// "  Device = a  b " becomes "Device=a b". Working on a copy lets raw and out be the same buffer.
static void squeeze_into(const char* raw, char* out, size_t size, bool fold) {
    char line[EDIT_LINE_SIZE];
    copy_bounded(line, sizeof line, raw);
    trim_blanks(line);
    size_t n = 0;
    for (const char* p = line; *p && n + 1 < size; ++p) {
        char c = is_blank_char(*p) ? ' ' : *p;
        if (c == ' ') {
            // A blank survives only between two words, never beside "=".
            if (n == 0 || out[n - 1] == ' ' || out[n - 1] == '=') continue;
            const char* next = p + 1;
            while (is_blank_char(*next)) ++next;
            if (*next == '=') continue;
        }
        out[n++] = c;
    }
    out[n] = '\0';
    if (fold) lower_case(out);
}

void normalise_line(const char* raw, char* out, size_t size) { squeeze_into(raw, out, size, true); }

void squeeze_line(const char* raw, char* out, size_t size) { squeeze_into(raw, out, size, false); }

void compact_line(const char* raw, char* out, size_t size) {
    copy_bounded(out, size, raw);
    strip_blanks(out);
    lower_case(out);
}

void line_key(const char* compact, char* out, size_t size) {
    const char* eq = std::strchr(compact, '=');
    copy_span(out, size, compact, eq ? size_t(eq - compact) : std::strlen(compact));
}

const char* last_path_part(const char* path) {
    const char* slash = std::strrchr(path, '\\');
    return slash ? slash + 1 : path;
}

void nth_word(const char* s, int n, char* out, size_t size) {
    // Emptied first, so a word number past the last gives "", which callers can use as the end of
    // their loop.
    out[0] = '\0';
    const char* p = s;
    for (int i = 0;; ++i) {
        while (*p && is_blank_char(*p)) ++p;
        if (!*p) return;
        const char* end = p;
        while (*end && !is_blank_char(*end)) ++end;
        if (i == n) {
            copy_span(out, size, p, size_t(end - p));
            return;
        }
        p = end;
    }
}

bool file_exists(const char* path) {
    uint8_t attributes = 0;
    return dos::get_attributes(path, attributes) == 0 && !(attributes & dos::FA_DIREC);
}

int commit_edit(const char* target, const char* temp, const char* backup, bool backup_only) {
    if (!backup_only) return safe_write::replace_file(target, temp, backup);
    // DOS does not rename onto an existing name, so the old backup goes first; having none is no
    // error.
    dos::delete_file(backup);
    int err = dos::rename_file(temp, backup);
    if (err != 0) dos::delete_file(temp);
    return err;
}

static bool is_name_char(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x21 || u > 0x7E) return false;
    return std::strchr("\"*+,/:;<=>?[\\]|%", c) == nullptr;
}

bool is_plain_name(const char* name) {
    // A leading "-" could be read as a switch; refusing a leading dot also keeps out "." and "..".
    if (!name[0] || name[0] == '-' || name[0] == '.') return false;
    for (const char* p = name; *p; ++p)
        if (!is_name_char(*p)) return false;
    return true;
}

bool is_command_path(const char* path) {
    if (!path[0]) return false;
    const char* p = path;
    if (((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z')) && p[1] == ':') p += 2;
    if (*p == '\\') ++p;
    while (*p) {
        const char* end = std::strchr(p, '\\');
        size_t n = end ? size_t(end - p) : std::strlen(p);
        char part[EDIT_PATH_SIZE];
        if (n >= sizeof part) return false;
        copy_span(part, sizeof part, p, n);
        // An empty part fails here, so a doubled backslash is refused, while "c:\" passes because
        // no part follows it.
        if (!is_plain_name(part)) return false;
        if (!end) break;
        p = end + 1;  // a trailing backslash ends the path
    }
    return true;
}

int run_command(const char* format, ...) {
    char line[COMMAND_SIZE];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (n < 0 || size_t(n) >= sizeof line) return -1;
    return dos::system(line);
}

}  // namespace setup
