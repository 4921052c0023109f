/*
 * Reads one DISKn text file into install_lists, a line at a time. parse_disk_list trims the line,
 * removes its comment, follows the bracketed headings and hands other lines to read_line, which
 * picks the reader for the current section. A reader that returns false ends the parse with a
 * syntax error. The file list is emptied at the start of a real parse, while the other lists are
 * appended to, so they must be cleared before DISK1 is parsed again or their entries double.
 */
#include "setup/disk_list.h"

#include <cstdio>
#include <cstring>

#include "platform/dosrt/dos.h"
#include "setup/strutil.h"

namespace setup {

namespace {

// The values index SECTION_SPECS and the seen array of parse_disk_list, so a new section needs its
// table row at the same position, before SECTIONS. SEC_NONE must be ruled out before indexing.
enum disk_section : int {
    SEC_NONE = -1,
    SEC_DISK = 0,
    SEC_TITL,
    SEC_SIZE,
    SEC_CUSTOM,
    SEC_CONFIG,
    SEC_AUTOEXEC,
    SEC_FILES,
    SEC_DELETE,
    SEC_WINDOW,
    SEC_CONTROL_INI,
    SECTIONS
};

// Matching by prefix lets "[CUSTOM]" match "CUST" and "[FILES]" match "FILE". No prefix in the
// table may begin another one, because section_of_heading takes the first match.
struct section_spec {
    const char* prefix;  // compared with the text after "[" over its own length
    bool disk1_only;
};

const section_spec SECTION_SPECS[SECTIONS] = {
    {"DISK", false},   {"TITL", true},   {"SIZE", true},   {"CUST", true},   {"CONFIG", true},
    {"AUTOEXEC", true}, {"FILE", false}, {"DELETE", true}, {"WINDOW", true}, {"CONTROL.INI", true},
};

// Must stay in the same order as CUSTOM_PREFIXES: the index found there is used as the key in
// read_custom.
enum custom_key : int { KEY_HOME, KEY_SET_HOME, KEY_WINDRV, KEY_VXD, KEY_COMPANY, KEY_PRODUCT, KEY_WINAPP,
                        KEY_CDROM, KEY_MODEM, KEY_MPUDRV, KEY_BACKUP, KEY_WIN31, CUSTOM_KEYS };

// Recognised by these leading characters, in this order.
const char* const CUSTOM_PREFIXES[CUSTOM_KEYS] = {"HOME",   "SET_HO", "WINDRV", "VxD",    "COMPAN", "PRODUC",
                                                  "WINAPP", "CDROM",  "MODEM",  "MPUDRV", "BACKUP", "WIN31"};

// Copies src into a fixed field; false when it does not fit.
bool fits(char* dst, size_t size, const char* src, size_t n) {
    // One byte is kept for the terminator: a 16-byte name field takes 15 characters, and a
    // sixteenth makes the line a syntax error.
    if (n > size - 1) return false;
    copy_span(dst, size, src, n);
    return true;
}
bool fits(char* dst, size_t size, const char* src) { return fits(dst, size, src, std::strlen(src)); }

// Case does not matter, but the word must be complete: "YES" gives 1, while "y" or an empty value
// gives 0.
uint8_t is_yes(const char* value) {
    char text[DISK_LINE_SIZE];
    copy_bounded(text, sizeof text, value);
    lower_case(text);
    return std::strcmp(text, "yes") == 0 ? 1 : 0;
}

// The line has the form "1/3": this disk's number, then the total. The first number must equal the
// disk being parsed, which catches a list stored under the wrong name. The total is taken from
// DISK1 alone.
bool read_disk_line(install_lists& l, char* line, int disk) {
    strip_blanks(line);
    if (count_char(line, '/') != 1) return false;
    if (parse_decimal(line) != disk) return false;
    if (disk == 1) l.disk_count = uint16_t(parse_decimal(std::strchr(line, '/') + 1));
    return true;
}

bool read_title(install_lists& l, const char* line) {
    // Exactly two quotes are required, so neither search below can come back empty.
    if (count_char(line, '"') != 2) return false;
    const char* open = std::strchr(line, '"');
    const char* close = std::strchr(open + 1, '"');
    copy_span(l.title, sizeof l.title, open + 1, size_t(close - open - 1));
    return true;
}

bool read_custom(install_lists& l, char* line) {
    // A second "=" is refused, so a value here cannot contain one. The check also guarantees that
    // the search for the value finds its "=".
    if (count_char(line, '=') != 1) return false;
    strip_blanks(line);
    int key = 0;
    while (key < CUSTOM_KEYS && !starts_with(line, CUSTOM_PREFIXES[key])) ++key;
    const char* value = std::strchr(line, '=') + 1;
    install_custom& c = l.custom;
    switch (key) {
    case KEY_HOME: return fits(c.home, sizeof c.home, value);
    case KEY_SET_HOME: return fits(c.set_home, sizeof c.set_home, value);
    case KEY_WINDRV: return fits(c.windrv, sizeof c.windrv, value);
    case KEY_VXD: return fits(c.vxd, sizeof c.vxd, value);
    // These keys are accepted without storing their values, so a list that has them still parses.
    // An unknown key ends in the default case and fails the parse.
    case KEY_COMPANY:
    case KEY_PRODUCT:
    case KEY_MPUDRV: return true;
    case KEY_WINAPP: c.winapp = is_yes(value); return true;
    case KEY_CDROM: c.cdrom = is_yes(value); return true;
    case KEY_MODEM: c.modem = is_yes(value); return true;
    case KEY_WIN31: c.win31 = is_yes(value); return true;
    case KEY_BACKUP: {
        char ext[DISK_LINE_SIZE];
        copy_bounded(ext, sizeof ext, value);
        lower_case(ext);
        return fits(c.backup, sizeof c.backup, ext);
    }
    default: return false;
    }
}

bool read_system_line(std::vector<install_line_entry>& list, char* line) {
    squeeze_blanks(line, "+ ");
    install_line_entry e;
    // The flag doubles as the offset of the text: "+CARDTUNE /b" is stored as "CARDTUNE /b" with
    // add 1, and a line without the plus is stored from its first character with add 0.
    e.add = line[0] == '+' ? 1 : 0;
    if (!fits(e.text, sizeof e.text, line + e.add)) return false;
    list.push_back(e);
    return true;
}

bool read_file_line(install_lists& l, char* line) {
    squeeze_blanks(line, ", ");
    // Four fields mean three commas, counted over the whole line, so a comma inside the quoted
    // description makes the line invalid.
    if (count_char(line, ',') != 3 || count_char(line, '"') != 2) return false;
    install_file_entry e;
    char field[DISK_LINE_SIZE];
    get_field(line, ',', 1, field, sizeof field);
    trim_blanks(field);
    if (!fits(e.name, sizeof e.name, field)) return false;
    // The description is taken from between the quotes and not as field 2, which leaves the quotes
    // out. Unlike the name and the subdirectory, it is cut when too long.
    const char* open = std::strchr(line, '"');
    const char* close = std::strchr(open + 1, '"');
    copy_span(e.description, sizeof e.description, open + 1, size_t(close - open - 1));
    get_field(line, ',', 3, field, sizeof field);
    trim_blanks(field);
    if (!fits(e.subdir, sizeof e.subdir, field)) return false;
    get_field(line, ',', 4, field, sizeof field);
    trim_blanks(field);
    e.share = int16_t(parse_decimal(field));
    l.files.push_back(e);
    return true;
}

// Shared by the [DELETE] and [WINDOW] lists; a name of more than 15 characters is refused.
bool read_name_line(std::vector<install_name_entry>& list, char* line) {
    strip_blanks(line);
    install_name_entry e;
    if (!fits(e.name, sizeof e.name, line)) return false;
    list.push_back(e);
    return true;
}

bool read_control_line(install_lists& l, const char* line) {
    control_ini_entry e;
    const char* eq = std::strchr(line, '=');
    if (!eq) {
        // Without "=" the whole line becomes both key and value, so it has to fit the shorter key
        // field of 15 characters.
        if (!fits(e.key, sizeof e.key, line) || !fits(e.value, sizeof e.value, line)) return false;
        l.control_ini.push_back(e);
        return true;
    }
    char key[DISK_LINE_SIZE];
    copy_span(key, sizeof key, line, size_t(eq - line));
    trim_blanks(key);
    strip_blanks(key);
    const char* value = eq + 1;
    const char* second = std::strchr(value, '=');
    // The value ends at a second "=" if there is one: "a=b=c" gives key "a" and value "b". The
    // rest is ignored, not refused.
    size_t value_len = second ? size_t(second - value) : std::strlen(value);
    if (!fits(e.key, sizeof e.key, key) || !fits(e.value, sizeof e.value, value, value_len)) return false;
    l.control_ini.push_back(e);
    return true;
}

int section_of_heading(const char* line) {
    for (int i = 0; i < SECTIONS; ++i)
        if (starts_with(line + 1, SECTION_SPECS[i].prefix)) return i;
    return SEC_NONE;
}

bool read_line(install_lists& l, int section, char* line, int disk) {
    // On later disks, lines of these sections are skipped without being checked, so a malformed
    // one there is no syntax error.
    if (SECTION_SPECS[section].disk1_only && disk != 1) return true;
    switch (section) {
    case SEC_DISK: return read_disk_line(l, line, disk);
    case SEC_TITL: return read_title(l, line);
    case SEC_SIZE:
        strip_blanks(line);
        l.size_bytes = uint32_t(parse_decimal(line));
        return true;
    case SEC_CUSTOM: return read_custom(l, line);
    case SEC_CONFIG: return read_system_line(l.config_lines, line);
    case SEC_AUTOEXEC: return read_system_line(l.autoexec_lines, line);
    case SEC_FILES: return read_file_line(l, line);
    case SEC_DELETE: return read_name_line(l.delete_names, line);
    case SEC_WINDOW: return read_name_line(l.window_names, line);
    case SEC_CONTROL_INI: return read_control_line(l, line);
    default: return false;
    }
}

}  // namespace

void free_file_entries(install_lists& lists) { lists.files.clear(); }

int16_t parse_disk_list(install_lists& l, const char* source_dir, int disk, bool probe) {
    char path[DISK_LINE_SIZE];
    std::snprintf(path, sizeof path, "%s\\DISK%d", source_dir, disk);
    dos::FILE* f = dos::fopen(path, "r");
    if (!f) return DISK_LIST_NOT_FOUND;
    // A probe returns before the lists are touched, so entries parsed earlier survive it.
    if (probe) {
        dos::fclose(f);
        return 0;
    }
    free_file_entries(l);
    bool seen[SECTIONS] = {};
    int section = SEC_NONE;
    bool ok = true;
    char line[DISK_LINE_SIZE];
    while (ok && dos::fgets(line, sizeof line, f)) {
        trim_blanks(line);
        if (line[0] == '\0' || line[0] == ';') continue;
        // The cut ignores quotes, so a title or description cannot contain a semicolon: its
        // closing quote would be lost and the line refused. Some text always remains here, as
        // lines starting with ";" were skipped above.
        if (char* comment = std::strchr(line, ';')) {
            *comment = '\0';
            trim_blanks(line);
        }
        if (line[0] == '[') {
            section = section_of_heading(line);
            // An unknown heading and a repeated one both end the parse as syntax errors, even if
            // the first section of that name was empty.
            ok = section != SEC_NONE && !seen[section];
            if (ok) seen[section] = true;
            continue;
        }
        // The section test must come first: it refuses text ahead of the first heading and keeps
        // read_line from indexing its table with -1.
        ok = section != SEC_NONE && read_line(l, section, line, disk);
        // WIN31 switched off anywhere in [CUSTOM] also switches off the Windows applications.
        if (section == SEC_CUSTOM && !l.custom.win31) l.custom.winapp = 0;
    }
    dos::fclose(f);
    if (!ok) {
        // Just the file entries are dropped; title, options and system lines read before the
        // failing line stay in the lists.
        free_file_entries(l);
        return DISK_LIST_SYNTAX;
    }
    return int16_t(l.files.size());
}

}  // namespace setup
