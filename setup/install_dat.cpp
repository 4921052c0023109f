/*
 * Finds numbered text pages in install.dat in two steps. Indexing reads the file once and keeps,
 * per page number, the offset of its header line; loading opens the file again, seeks to that
 * offset and parses one record: header lines first, then the text between two "$" lines. Both
 * steps need the same directory and an unchanged file, so loading checks the page number again
 * where it lands.
 */
#include "setup/install_dat.h"

#include <cstdio>
#include <cstring>

#include "platform/dosrt/dos.h"
#include "setup/strutil.h"

namespace setup {

namespace {

dos::FILE* open_install_dat(const char* dir) {
    char path[160];
    if (dir[0] == '\0')
        copy_bounded(path, sizeof path, "install.dat");
    else
        std::snprintf(path, sizeof path, "%s\\install.dat", dir);
    return dos::fopen(path, "r");
}

bool is_page_header(const char* trimmed) { return starts_with(trimmed, "#MESSAGE") || starts_with(trimmed, "#PAGE"); }

// The page number of a trimmed header line: the decimal after "=", blanks ignored.
// -1 when the line has no "=".
int header_page_number(const char* trimmed) {
    char line[INSTALL_DAT_READ];
    copy_bounded(line, sizeof line, trimmed);
    strip_blanks(line);
    const char* eq = std::strchr(line, '=');
    return eq ? int(parse_decimal(eq + 1)) : -1;
}

// A text line as a screen shows it: trailing blanks cut, tabs widened to four blanks.
void store_text_line(const char* raw, char* out) {
    char line[INSTALL_DAT_READ];
    copy_bounded(line, sizeof line, raw);
    size_t len = std::strlen(line);
    while (len > 0 && is_blank_char(line[len - 1])) --len;
    line[len] = '\0';
    size_t o = 0;
    for (size_t i = 0; i < len && o < PAGE_LINE_SIZE - 1; ++i) {
        if (line[i] == '\t') {
            // A tab near the right edge gives only the blanks that fit: after 62 characters it
            // adds two, because the 65th byte is kept for the terminator.
            for (int k = 0; k < 4 && o < PAGE_LINE_SIZE - 1; ++k) out[o++] = ' ';
        } else {
            out[o++] = line[i];
        }
    }
    out[o] = '\0';
}

}  // namespace

int index_install_dat(install_page_index& index, const char* dir) {
    dos::FILE* f = open_install_dat(dir);
    if (!f) return -1;
    // Cleared only after the file is open, so a missing file leaves the caller's index as it was.
    index = install_page_index{};
    char line[INSTALL_DAT_READ];
    for (;;) {
        // Taken before the read, so that it points at the header line itself and not at the line
        // after it.
        long position = dos::ftell(f);
        if (position < 0) {
            dos::fclose(f);
            return -1;
        }
        if (!dos::fgets(line, sizeof line, f)) break;
        trim_blanks(line);
        if (!is_page_header(line)) continue;
        int n = header_page_number(line);
        if (n < 0 || n >= INSTALL_PAGES) continue;
        // If two headers carry the same number, the later one wins.
        index.position[n] = uint32_t(position);
        index.present[n] = true;
    }
    dos::fclose(f);
    return 0;
}

int load_install_page(const install_page_index& index, const char* dir, int n, char* title, size_t title_size,
                      char* const lines[PAGE_LINES]) {
    if (n < 0 || n >= INSTALL_PAGES || !index.present[n]) return 0;
    dos::FILE* f = open_install_dat(dir);
    if (!f) return -1;
    if (dos::fseek(f, long(index.position[n]), dos::SEEK_FROM_START) != 0) {
        dos::fclose(f);
        return -1;
    }
    char raw[INSTALL_DAT_READ];
    bool text_mode = false;
    while (!text_mode) {
        if (!dos::fgets(raw, sizeof raw, f)) {
            dos::fclose(f);
            return 0;
        }
        char line[INSTALL_DAT_READ];
        copy_bounded(line, sizeof line, raw);
        trim_blanks(line);
        if (is_page_header(line)) {
            // Another page's header before any "$" means this page has no text here.
            if (header_page_number(line) != n) {
                dos::fclose(f);
                return 0;
            }
        } else if (starts_with(line, "TITLE")) {
            const char* open = std::strchr(line, '"');
            const char* close = open ? std::strchr(open + 1, '"') : nullptr;
            // A title without its closing quote runs to the end of the line.
            if (open) copy_span(title, title_size, open + 1, close ? size_t(close - open - 1) : std::strlen(open + 1));
        } else if (line[0] == '$') {
            text_mode = true;
        } else if (!starts_with(line, "LINES")) {
            dos::fclose(f);
            return -1;
        }
    }
    int count = 0;
    // Only a "$" in the first column, or the end of the file, ends the text. Lines past the
    // twelfth are read and dropped.
    while (dos::fgets(raw, sizeof raw, f) && raw[0] != '$') {
        if (count < PAGE_LINES) store_text_line(raw, lines[count++]);
    }
    dos::fclose(f);
    return count;
}

}  // namespace setup
