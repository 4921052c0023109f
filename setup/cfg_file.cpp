/*
 * Reads the audio configuration file into the settings and writes it back with new contents. The
 * parser tracks the current section and hands each data line to that section's reader; a syntax
 * error goes through fail, which ends the program. The writer copies the old file line by line
 * into a temporary file, replaces [OPTION] and [ENVIRONMENT] on the way when it was given values
 * for them, stops at [SETTINGS] and generates that section from the settings in memory. Both
 * directions share section_of_name and split_key, so they agree on what a heading and a key are.
 */
#include "setup/cfg_file.h"

#include <cstdio>
#include <cstring>

#include "platform/dosrt/dos.h"
#include "platform/doslib/safe_write.h"
#include "setup/file_swap.h"
#include "setup/strutil.h"

namespace setup {

namespace {

// The values from 0 up index SECTION_NAMES and the parser's seen array, so the order here and in
// that table must match; SECTIONS is their count.
enum cfg_section : int { SEC_NONE = -1, SEC_HEADLINES = 0, SEC_VERSION, SEC_OPTION, SEC_ENVIRONMENT, SEC_COLORS, SEC_SETTINGS, SECTIONS };

struct section_name {
    const char* prefix;  // a heading is recognised by the beginning of its name
    const char* duplicate_message;
};

const section_name SECTION_NAMES[SECTIONS] = {
    {"HEAD", "Duplicate [HEADLINES] section not allowed"},
    {"VERSI", "Duplicate [VERSION] section not allowed"},
    {"OPTIO", "Duplicate [OPTION] section not allowed"},
    {"ENVIRON", "Duplicate [ENVIRONMENT] section not allowed"},
    {"COLOR", "Duplicate [COLORS] section not allowed"},
    {"SETT", "Duplicate [SETTINGS] section not allowed"},
};

constexpr const char* MSG_UNKNOWN = "UNKNOWN String";
constexpr const char* NO_WINDOWS_TEXT = "No Windows Installed";

// Name between "[" and the first "]", blanks cut, upper-cased.
void heading_name(const char* line, char* name, size_t size) {
    const char* close = std::strchr(line, ']');
    // For "[SETTINGS]" the "]" stands at index 9, which gives 9 - 1 = 8 characters. Without a "]"
    // the length is 0 and the name comes out empty.
    copy_span(name, size, line + 1, close ? size_t(close - line - 1) : 0);
    trim_blanks(name);
    upper_case(name);
}

// The prefixes are upper case, so the name must have been through heading_name. "OPTION" and
// "OPTIONS" both begin with "OPTIO" and give the same section.
int section_of_name(const char* name) {
    for (int i = 0; i < SECTIONS; ++i)
        if (starts_with(name, SECTION_NAMES[i].prefix)) return i;
    return SEC_NONE;
}

// The section a raw line opens, or SEC_NONE when it is no recognised heading.
int heading_section(const char* raw) {
    char line[CFG_LINE_SIZE];
    copy_bounded(line, sizeof line, raw);
    trim_blanks(line);
    if (line[0] != '[' || !std::strchr(line, ']')) return SEC_NONE;
    char name[CFG_LINE_SIZE];
    heading_name(line, name, sizeof name);
    return section_of_name(name);
}

// A line of blanks does not count as empty here; ahead of the first heading the parser reports it
// as an unknown character.
bool is_line_end_only(const char* raw) {
    return raw[0] == '\0' || std::strcmp(raw, "\n") == 0 || std::strcmp(raw, "\r\n") == 0;
}

// Splits "key=value": the key trimmed, the value as it follows "=" (empty without one).
void split_key(const char* line, char* key, size_t key_size, const char** value) {
    // Without "=" the whole line becomes the key. The value handed back points into line, so it is
    // valid only as long as that buffer is.
    const char* eq = std::strchr(line, '=');
    copy_span(key, key_size, line, eq ? size_t(eq - line) : std::strlen(line));
    trim_blanks(key);
    *value = eq ? eq + 1 : "";
}

// What the section readers share: the settings they fill directly, the open file that fail has to
// close, and the line number for its report.
struct cfg_reader {
    setup_settings& s;
    dos::FILE* file = nullptr;
    int line_number = 0;
    int header_lines = 0;
};

// The readers carry on after calling this without testing anything, so it must not return. The
// file is closed first because cfg_error ends the program.
[[noreturn]] void fail(const cfg_reader& r, const char* message) {
    dos::fclose(r.file);
    cfg_error(r.line_number, message, CFG_ERROR_ABORT);
    dos::exit(0);  // cfg_error with the abort code does not come back
}

void read_headline(cfg_reader& r, const char* line) {
    if (line[0] != '"') fail(r, "Beginning double quotes not found for message");
    if (++r.header_lines > 2) fail(r, "Maximum 2 lines of Header Message allowed");
    if (count_char(line, '"') != 2) fail(r, "Ending double quote missing from line");
    // The second header line is checked like the first, but its text is not stored.
    if (r.header_lines == 1) {
        // The count above proved there are exactly two quotes and the first opens the line, so
        // this search finds the closing one.
        const char* end = std::strchr(line + 1, '"');
        copy_span(r.s.headline, sizeof r.s.headline, line + 1, size_t(end - line - 1));
    }
}

// The text is a row of two-digit hexadecimal numbers: "1A2B" gives 0x1A from offset 0 and 0x2B
// from offset 2. A further line in the section overwrites the registers from the first one on.
void read_version(cfg_reader& r, const char* line) {
    char digits[CFG_LINE_SIZE];
    copy_bounded(digits, sizeof digits, line);
    strip_blanks(digits);
    size_t len = std::strlen(digits);
    for (int i = 0; i < POWER_ON_REGS; ++i) {
        char pair[3] = {};
        size_t at = size_t(i) * 2;
        // Keeps the read inside the text; when the line is too short, pair stays empty for the
        // remaining registers.
        if (at < len) copy_span(pair, sizeof pair, digits + at, 2);
        r.s.power_on_regs[i] = uint8_t(parse_hex(pair));
    }
    r.s.power_on_regs_read = 1;
}

// Case is ignored, but a blank beside the word counts as part of it and ends in the error.
void read_yes_no(cfg_reader& r, const char* value, uint8_t& option) {
    char text[CFG_LINE_SIZE];
    copy_bounded(text, sizeof text, value);
    lower_case(text);
    if (std::strcmp(text, "yes") == 0)
        option = 1;
    else if (std::strcmp(text, "no") == 0)
        option = 0;
    else
        fail(r, MSG_UNKNOWN);
}

void read_option(cfg_reader& r, const char* line) {
    char key[CFG_LINE_SIZE];
    const char* value;
    split_key(line, key, sizeof key, &value);
    // Keys are compared as written, so they must be in upper case, unlike section names.
    if (std::strcmp(key, "FM") == 0) {
        char fm[CFG_LINE_SIZE];
        copy_bounded(fm, sizeof fm, value);
        trim_blanks(fm);
        if (std::strcmp(fm, "OPL2") == 0) {
            r.s.fm_choice = 0;
        } else if (std::strcmp(fm, "OPL3") == 0) {
            r.s.fm_choice = 1;
        } else {
            char message[CFG_LINE_SIZE + 64];
            std::snprintf(message, sizeof message, "Unknown Synthsizer Clock Source '%s' Specified", fm);
            fail(r, message);
        }
    } else if (std::strcmp(key, "CDROM") == 0) {
        read_yes_no(r, value, r.s.cdrom_option);
    } else if (std::strcmp(key, "MODEM") == 0) {
        read_yes_no(r, value, r.s.modem_option);
    } else {
        fail(r, MSG_UNKNOWN);
    }
}

void read_environment(cfg_reader& r, const char* line) {
    char key[CFG_LINE_SIZE];
    const char* value;
    split_key(line, key, sizeof key, &value);
    char text[CFG_LINE_SIZE];
    copy_bounded(text, sizeof text, value);
    trim_blanks(text);
    if (std::strcmp(key, "WINDOWS") == 0) {
        copy_bounded(r.s.windows_dir, sizeof r.s.windows_dir, text);
        // The marker text is kept in windows_dir as well; no_windows is what tells it apart from a
        // real directory.
        if (std::strcmp(text, NO_WINDOWS_TEXT) == 0) r.s.no_windows = 1;
    } else if (std::strcmp(key, "BACKUP") == 0) {
        copy_bounded(r.s.backup_ext, sizeof r.s.backup_ext, text);
    } else if (std::strcmp(key, "MPUDRV") != 0) {
        // MPUDRV is accepted and its value dropped; other unknown keys are an error.
        fail(r, MSG_UNKNOWN);
    }
}

void read_colours(cfg_reader& r, const char* line) {
    char key[CFG_LINE_SIZE];
    const char* value;
    split_key(line, key, sizeof key, &value);
    if (std::strcmp(key, "PALETTE") == 0) {
        r.s.colour_scheme = uint8_t(parse_decimal(value));
    } else if (starts_with(key, "COLOR")) {
        colour_entry c;
        // The number follows the five letters of "COLOR": "COLOR12=10,20,30" gives index 12, red
        // 10, green 20 and blue 30.
        c.index = uint8_t(parse_decimal(key + 5));
        uint8_t* parts[3] = {&c.red, &c.green, &c.blue};
        for (int i = 0; i < 3; ++i) {
            char field[CFG_LINE_SIZE] = {};
            // get_field counts the fields from 1, hence i + 1.
            get_field(value, ',', i + 1, field, sizeof field);
            *parts[i] = uint8_t(parse_decimal(field));
        }
        r.s.colours.push_back(c);
    } else {
        fail(r, MSG_UNKNOWN);
    }
}

void read_setting(cfg_reader& r, const char* line) {
    // Lines without "=" are passed over here, where the other key sections would report an unknown
    // string.
    if (!std::strchr(line, '=')) return;
    char key[CFG_LINE_SIZE];
    const char* value;
    split_key(line, key, sizeof key, &value);
    char first[CFG_LINE_SIZE];
    char current[CFG_LINE_SIZE] = {};
    // "5,3" gives first "5" and current "3"; without a comma, current stays empty and
    // store_setting_text receives it that way.
    const char* comma = std::strchr(value, ',');
    if (comma) {
        copy_span(first, sizeof first, value, size_t(comma - value));
        copy_bounded(current, sizeof current, comma + 1);
        trim_blanks(current);
    } else {
        copy_bounded(first, sizeof first, value);
    }
    trim_blanks(first);
    if (!store_setting_text(r.s, key, first, current)) fail(r, MSG_UNKNOWN);
}

// Opens path, or its bare name in the current directory (which then replaces path).
dos::FILE* open_cfg(char* path, size_t path_size) {
    if (dos::FILE* f = dos::fopen(path, "r")) return f;
    const char* bare = path_file_name(path);
    if (*bare == '\0') return nullptr;
    dos::FILE* f = dos::fopen(bare, "r");
    // The bare name can lie inside path itself, so the move has to allow overlap. As the tail of
    // path it is no longer than what it replaces.
    if (f) std::memmove(path, bare, std::strlen(bare) + 1);
    (void)path_size;
    return f;
}

}  // namespace

void cfg_error(int line_number, const char* message, int code) {
    if (code != CFG_ERROR_ABORT) return;
    dos::printf("\nConfiguration file (.CFG) error! Program aborted.\n");
    dos::printf("    Line number: %d\n", line_number);
    dos::printf("Error Condition: %s\n\n", message);
    dos::exit(0);
}

int parse_audio_cfg(setup_settings& s, char* path, size_t path_size) {
    dos::FILE* f = open_cfg(path, path_size);
    if (!f) return -1;
    cfg_reader r{s, f};
    bool seen[SECTIONS] = {};
    int section = SEC_NONE;
    char raw[CFG_LINE_SIZE];
    while (dos::fgets(raw, sizeof raw, f)) {
        // Counted before the line is looked at, so skipped lines count too. A line longer than the
        // buffer arrives in pieces and adds one for each.
        ++r.line_number;
        if (is_line_end_only(raw)) continue;
        char line[CFG_LINE_SIZE];
        // raw is kept beside the trimmed copy, because the unknown character message below may
        // need its first character.
        copy_bounded(line, sizeof line, raw);
        trim_blanks(line);
        if (line[0] == ';') continue;
        if (line[0] == '[') {
            if (!std::strchr(line, ']')) fail(r, "Expected ']' not found for heading");
            char name[CFG_LINE_SIZE];
            heading_name(line, name, sizeof name);
            int found = section_of_name(name);
            if (found == SEC_NONE) {
                char message[CFG_LINE_SIZE + 64];
                std::snprintf(message, sizeof message, "Unknown Section Name '%s' found", name);
                fail(r, message);
            }
            // Since headings match by prefix, two different spellings of one section also count as
            // a duplicate.
            if (seen[found]) fail(r, SECTION_NAMES[found].duplicate_message);
            seen[found] = true;
            section = found;
            continue;
        }
        if (section == SEC_NONE) {
            char message[64];
            // A line of blanks has no character left after trimming: name the blank.
            std::snprintf(message, sizeof message, "Unknown Character '%c' found", line[0] ? line[0] : raw[0]);
            fail(r, message);
        }
        // Cuts a trailing comment before the section reader sees the line. This looks at no
        // quotes, so a ";" inside a headline ends that line as well.
        if (char* comment = std::strchr(line, ';')) *comment = '\0';
        switch (section) {
        case SEC_HEADLINES: read_headline(r, line); break;
        case SEC_VERSION: read_version(r, line); break;
        case SEC_OPTION: read_option(r, line); break;
        case SEC_ENVIRONMENT: read_environment(r, line); break;
        case SEC_COLORS: read_colours(r, line); break;
        case SEC_SETTINGS: read_setting(r, line); break;
        default: break;
        }
    }
    dos::fclose(f);
    // Done after the whole file is read, because the two rows may come in either order. Playback 1
    // with capture 3 makes capture 0; playback 0 with capture 3 makes it 1; equal channels stay.
    setting_pair& drq2 = s.table[ROW_DRQ2];
    setting_pair& drq3 = s.table[ROW_DRQ3];
    // A capture channel apart from playback is the playback channel's partner: 1 beside 0, else 0.
    if (drq3.current != drq2.current) drq3.current = drq2.current == 0 ? 1 : 0;
    return 0;
}

namespace {

// The first failed write clears ok and turns later calls into nothing, so the caller can write
// freely and test once at the end.
struct cfg_writer {
    dos::FILE* out = nullptr;
    bool ok = true;

    void put(const char* text) {
        if (ok && dos::fputs(text, out) < 0) ok = false;
    }
};

// Lets the writer drop the old [OPTION] values while its blank and comment lines are kept.
bool is_data_line(const char* raw) {
    char line[CFG_LINE_SIZE];
    copy_bounded(line, sizeof line, raw);
    trim_blanks(line);
    return line[0] != '\0' && line[0] != ';';
}

// A commented-out ";WINDOWS=" line has ";WINDOWS" as its key, does not match and is therefore
// kept.
bool is_key_line(const char* raw, const char* wanted) {
    char line[CFG_LINE_SIZE];
    copy_bounded(line, sizeof line, raw);
    trim_blanks(line);
    if (!std::strchr(line, '=')) return false;
    char key[CFG_LINE_SIZE];
    const char* value;
    split_key(line, key, sizeof key, &value);
    return std::strcmp(key, wanted) == 0;
}

}  // namespace

int write_cfg_file(setup_settings& s, const card_settings& card, const char* path, const char* windows_dir,
                   const char* backup_ext, int cdrom_option, int modem_option) {
    // Returns before a file is opened, so the configuration file is not touched.
    if (card.settings_stored != 1) return 1;
    build_value_lists(s);

    dos::FILE* in = dos::fopen(path, "r");
    if (!in) return -1;
    cfg_writer w;
    // The new file is made under a name no file has: nothing of the user's is emptied.
    char temp[safe_write::PATH_SIZE];
    w.out = safe_write::open_working_file(path, temp, "w");
    if (!w.out) {
        dos::fclose(in);
        return -1;
    }

    // Given a Windows directory but no backup extension, [OPTION] keeps its old lines, while
    // [ENVIRONMENT] is still rewritten, with an empty BACKUP value.
    const bool rewrite_options = windows_dir[0] != '\0' && backup_ext[0] != '\0';
    const bool rewrite_environment = windows_dir[0] != '\0';
    bool option_done = false, environment_done = false;
    int dropping = SEC_NONE;  // the rewritten section whose old lines are being left out
    bool last_line_open = false;
    char raw[CFG_LINE_SIZE];
    while (dos::fgets(raw, sizeof raw, in)) {
        int heading = heading_section(raw);
        // The old [SETTINGS] heading and what follows it are not copied; the lines written after
        // the loop take their place.
        if (heading == SEC_SETTINGS) break;
        // The next recognised heading ends the dropping, so the section after a rewritten one is
        // copied again.
        if (heading != SEC_NONE) dropping = SEC_NONE;
        if (heading == SEC_OPTION && !option_done) {
            option_done = true;
            w.put("[OPTION]\n");
            if (rewrite_options) {
                w.put(s.fm_choice == 0 ? "FM=OPL2\n" : "FM=OPL3\n");
                w.put(cdrom_option == 1 ? "CDROM=YES\n" : "CDROM=NO\n");
                w.put(modem_option == 1 ? "MODEM=YES\n" : "MODEM=NO\n");
                dropping = SEC_OPTION;
            }
            continue;
        }
        if (heading == SEC_ENVIRONMENT && !environment_done && rewrite_environment) {
            environment_done = true;
            w.put("[ENVIRONMENT]\n");
            char line[CFG_LINE_SIZE + 16];
            std::snprintf(line, sizeof line, "WINDOWS=%s\n", windows_dir);
            w.put(line);
            std::snprintf(line, sizeof line, "BACKUP=%s\n", backup_ext);
            w.put(line);
            dropping = SEC_ENVIRONMENT;
            continue;
        }
        // The new lines above must be the only ones the next read sees.
        if (dropping == SEC_OPTION && is_data_line(raw)) continue;
        // Only the two keys just written are dropped; other lines of the section, such as MPUDRV,
        // are kept.
        if (dropping == SEC_ENVIRONMENT && (is_key_line(raw, "WINDOWS") || is_key_line(raw, "BACKUP"))) continue;
        w.put(raw);
        // fgets leaves the line end in the buffer, so a missing one means the file's last line was
        // unfinished or a long line has more to come.
        size_t len = std::strlen(raw);
        last_line_open = len > 0 && raw[len - 1] != '\n';
    }
    // A last line without its line end would swallow the [SETTINGS] heading.
    if (last_line_open) w.put("\n");
    // A read error ends the loop like the end of the file does, and has to be asked for before the
    // file is closed.
    bool read_ok = dos::ferror(in) == 0;
    dos::fclose(in);

    w.put("[SETTINGS]\n");
    char line[SETTING_KEY_SIZE + SETTING_VALUE_SIZE_NON_PNP + 4];
    for (int r = 0; r < SETTING_ROWS; ++r) {
        std::snprintf(line, sizeof line, "%s=%s\n", s.entries[r].key, s.entries[r].value_text);
        w.put(line);
    }
    for (int r = 0; r < MIXER_ROWS; ++r) {
        // Written as "first,current", the form read_setting splits at the comma.
        std::snprintf(line, sizeof line, "%s=%d,%d\n", mixer_key(r), s.mixer[r].first, s.mixer[r].current);
        w.put(line);
    }
    // Closing writes out the remaining buffer and can fail by itself; only a complete file may
    // take the old one's place.
    if (dos::fclose(w.out) != 0) w.ok = false;
    if (!w.ok || !read_ok) {
        dos::delete_file(temp);
        return -1;
    }
    return safe_write::replace_file(path, temp) == 0 ? 0 : -1;
}

}  // namespace setup
