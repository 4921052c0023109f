/*
 * Updates the DOS start-up files for the card and its CD-ROM drive. An update opens an edit pass,
 * writes its new lines to a working file, copies over the old lines that do not clash with them,
 * closes the pass and commits the working file to the real path. The pass must be closed before
 * the working file is reopened by name for a second edit. apply_system_changes runs the
 * AUTOEXEC.BAT, CONFIG.SYS and configuration updates in order and carries on past failures,
 * collecting the names of files not updated.
 */
#include "setup/dos_files.h"

#include <cstdio>
#include <cstring>

#include "platform/dosrt/dos.h"
#include "setup/cfg_file.h"
#include "setup/strutil.h"
#include "setup/text_edit.h"

namespace setup {

namespace {

constexpr const char* AUTOEXEC_PATH = "c:\\autoexec.bat";
constexpr const char* CONFIG_PATH = "c:\\config.sys";
// Ends in its own newline, so a line built with it must not add another. MSCDEX finds the drive by
// the name after /D:, so the driver loaded in CONFIG.SYS has to register as MSCD000 too.
constexpr const char* MSCDEX_OPTIONS = " /D:MSCD000 /V /M:12\n";
constexpr int DOSSTART_LINE_SIZE = 160;

// Bare names in lower case, because they are compared exactly with the lower-cased name from
// config_driver_name.
const char* const KNOWN_CDROM_DRIVERS[] = {"slcd.sys",    "slcde.sys",   "mtmcdae.sys", "mtmcdas.sys", "mtmcde.sys",
                                           "cdmke.sys",   "cdatapi.sys", "mtmcdai.sys", "cde24c.sys"};

// A system file the editor reads is created empty when missing, as DOS
// leaves a machine without one.
void ensure_system_file(const char* path) {
    if (file_exists(path)) return;
    text_out created;
    if (open_out(created, path)) close_out(created);
}

void backup_name(char* out, size_t size, const char* base, const char* ext) {
    std::snprintf(out, size, "%s.%s", base, ext);
}

// The first word of an [AUTOEXEC] entry, lower-cased.
void entry_program(const install_line_entry& e, char* out, size_t size) {
    nth_word(e.text, 0, out, size);
    lower_case(out);
}

// Tells whether an old line starts a program that the [AUTOEXEC] entries start anew. Directory and
// arguments are ignored: the entry "CARDTUNE /b" matches "c:\old\cardtune /x". An extension is
// part of the name, so "cardtune.exe" does not match that entry.
bool drops_program_line(const dos_file_values& v, const char* norm) {
    if (!v.autoexec_lines) return false;
    char first[EDIT_LINE_SIZE];
    nth_word(norm, 0, first, sizeof first);
    const char* name = last_path_part(first);
    for (const install_line_entry& e : *v.autoexec_lines) {
        char program[LINE_TEXT_SIZE];
        entry_program(e, program, sizeof program);
        if (program[0] && std::strcmp(name, program) == 0) return true;
    }
    return false;
}

// What becomes of one old AUTOEXEC.BAT line; notes a PATH line that already
// holds the home directory.
bool keeps_autoexec_line(const dos_file_values& v, const char* raw, bool home_entries, bool& home_in_path) {
    char norm[EDIT_LINE_SIZE];
    normalise_line(raw, norm, sizeof norm);
    if (starts_with(norm, "path")) {
        char compact[EDIT_LINE_SIZE], second[EDIT_LINE_SIZE] = {};
        copy_bounded(compact, sizeof compact, raw);
        strip_blanks(compact);
        // Looks at the second entry alone, which is where update_autoexec_bat puts the home
        // directory in its own "PATH  %PATH%;<home>" line. The comparison uses the raw text, so
        // case counts.
        get_field(compact, ';', 2, second, sizeof second);
        if (std::strcmp(second, v.home_dir) == 0) home_in_path = true;
        return true;
    }
    int equals = count_char(norm, '=');
    if (equals == 1) {
        char first[EDIT_LINE_SIZE];
        nth_word(norm, 0, first, sizeof first);
        if (std::strcmp(first, "set") != 0) return true;
        char name[EDIT_LINE_SIZE];
        // Skips "set " and takes the text up to "=": in "set blaster=a220" the sign is at 11, so
        // 11 - 4 = 7 characters give "blaster". The first-word test above ensures a blank at index
        // 3, so the length cannot go below zero.
        copy_span(name, sizeof name, norm + 4, size_t(std::strchr(norm, '=') - norm) - 4);
        strip_blanks(name);
        // An old BLASTER line goes in both modes because a new one is always written. The home
        // variable's line goes only when home_entries has its replacement written.
        if (std::strcmp(name, "blaster") == 0) return false;
        char home_name[EDIT_LINE_SIZE];
        copy_bounded(home_name, sizeof home_name, v.home_variable);
        lower_case(home_name);
        return !(home_entries && std::strcmp(name, home_name) == 0);
    }
    return !(home_entries && drops_program_line(v, norm));
}

// A null result means that the drive uses none of the card's interfaces; write_cdrom_lines then
// writes /T:X.
const char* interface_type_text(uint16_t kind) {
    switch (kind) {
    case KIND_SONY: return "/T:S";
    case KIND_PANASONIC: return "/T:P";
    case KIND_MITSUMI: return "/T:M";
    case KIND_IDE: return "/T:I";
    default: return nullptr;
    }
}

bool has_driver_line(const cdrom_drive_type* s) { return s && std::strcmp(s->driver_template, "NONE") != 0; }

// The card's CD-ROM interface line and the selected drive's driver line.
void write_cdrom_lines(text_out& out, const dos_file_values& v, const cdrom_drive_type* s) {
    // These values stand when there is no CD-ROM database. A negative IRQ or DMA means none and is
    // written as X: a Panasonic drive with them gets "/T:P /P:340 /I:X /D:X".
    uint16_t port = 0x340;
    int16_t irq = -1, dma = -1;
    if (v.cdrom) get_cdrom_resources(*v.cdrom, port, irq, dma);
    const char* type = s ? interface_type_text(s->kind) : nullptr;
    if (type) {
        char irq_text[12] = "/I:X", dma_text[12] = "/D:X";
        if (irq >= 0) std::snprintf(irq_text, sizeof irq_text, "/I:%d", irq);
        if (dma >= 0) std::snprintf(dma_text, sizeof dma_text, "/D:%d", dma);
        putf(out, "DEVICE=%s\\dskinit.sys %s /P:%x %s %s\n", v.home_dir, type, unsigned(port), irq_text, dma_text);
    } else {
        // No drive type, or one that uses no interface of the card.
        putf(out, "DEVICE=%s\\dskinit.sys /T:X\n", v.home_dir);
    }
    if (has_driver_line(s)) put(out, cdrom_driver_line(v.home_dir, *s, port, irq, dma).c_str());
}

// The driver a CONFIG.SYS line loads: the last path part of the first word
// after the first "=".
void config_driver_name(const char* norm, char* out, size_t size) {
    out[0] = '\0';
    const char* eq = std::strchr(norm, '=');
    if (!eq) return;
    char value[EDIT_LINE_SIZE];
    // The text stops at a second "=", and its first word is the driver: "device=c:\cd\slcd.sys
    // /d:mscd000" gives "slcd.sys". The word before the "=" is not looked at, so DEVICEHIGH lines
    // are handled alike.
    const char* end = std::strchr(eq + 1, '=');
    copy_span(value, sizeof value, eq + 1, end ? size_t(end - eq - 1) : std::strlen(eq + 1));
    char word[EDIT_LINE_SIZE];
    nth_word(value, 0, word, sizeof word);
    copy_bounded(out, size, last_path_part(word));
}

bool is_known_cdrom_driver(const char* name) {
    for (const char* known : KNOWN_CDROM_DRIVERS)
        if (std::strcmp(name, known) == 0) return true;
    return false;
}

// Drops the first `skip` lines of `path` through a working file of its own.
bool drop_leading_lines(const char* path, int skip) {
    edit_pass pass;
    if (open_pass(pass, path) != PASS_OPEN) return false;
    char raw[EDIT_RAW_SIZE];
    bool line_start = true;
    while (next_line(pass.in, raw, sizeof raw)) {
        // A line longer than the buffer arrives in several reads, and the last of them holds the
        // newline. skip therefore drops by one per newline, not per read; otherwise the tail of a
        // long line would count as a line of its own.
        bool whole = std::strchr(raw, '\n') != nullptr;
        if (skip > 0 && line_start) {
            if (whole) --skip;
            else line_start = false;
            continue;
        }
        if (!line_start) {
            // The rest of an over-long line being dropped.
            if (whole) {
                line_start = true;
                --skip;
            }
            continue;
        }
        put(pass.out, raw);
    }
    if (!close_pass(pass)) return false;
    return commit_edit(path, pass.temp, nullptr, false) == 0;
}

// The end of the first word of a normalised line that names MSCDEX, and the
// word; -1 without one.
int mscdex_word(const char* norm, char* word, size_t size) {
    const char* p = norm;
    while (*p) {
        while (*p == ' ') ++p;
        const char* end = p;
        while (*end && *end != ' ') ++end;
        copy_span(word, size, p, size_t(end - p));
        const char* name = last_path_part(word);
        if (std::strcmp(name, "mscdex") == 0 || std::strcmp(name, "mscdex.exe") == 0) return int(end - norm);
        p = end;
    }
    return -1;
}

// Fills one $NAME of a driver template: the value, or without one the whole
// word that holds the last $NAME.
void fill_placeholder(char* text, size_t size, const char* name, int value) {
    // With 11, a word "/I:$IRQ" becomes "/I:11". With -1 the whole word is removed, since a switch
    // without its number would be left otherwise.
    if (value >= 0) {
        char number[12];
        std::snprintf(number, sizeof number, "%d", value);
        replace_substring(text, size, name, number);
        return;
    }
    const char* last = nullptr;
    for (const char* p = std::strstr(text, name); p; p = std::strstr(p + 1, name)) last = p;
    if (last) remove_word_at(text, int(last - text));
}

}  // namespace

// The result steers update_autoexec_bat: null writes no MSCDEX line, "1" writes it as a REM line,
// "2" rewrites the user's own line, and other text is the command itself, to which the options are
// added. no_mscdex_line outranks a line found in the user's file.
const char* mscdex_selector(bool no_mscdex_line, bool user_mscdex_found, const char* mscdex_selection) {
    if (no_mscdex_line) return nullptr;
    if (user_mscdex_found) return "2";
    return mscdex_selection;
}

int update_autoexec_bat(const dos_file_values& v, const char* mscdex, bool backup_only, bool home_entries) {
    ensure_system_file(AUTOEXEC_PATH);
    edit_pass pass;
    if (open_pass(pass, AUTOEXEC_PATH) != PASS_OPEN) return 1;
    bool rewrite_mscdex = false;
    if (mscdex && std::strcmp(mscdex, "1") == 0) putf(pass.out, "REM %s\\MSCDEX.EXE /D:MSCD000 /V /M:12\n", v.home_dir);
    else if (mscdex && std::strcmp(mscdex, "2") == 0) rewrite_mscdex = true;
    else if (mscdex) putf(pass.out, "%s%s", mscdex, MSCDEX_OPTIONS);

    // Port 0x220, IRQ 5 and DMA 1 give "A220 I5 D1 T4". The type has to stay a two-character last
    // word, because blaster_differs cuts off three characters, the blank included.
    putf(pass.out, "SET BLASTER=A%x I%d D%d T4\n", unsigned(v.sb_port), v.sb_irq, v.sb_dma);
    if (home_entries) {
        putf(pass.out, "SET %s=%s\n", v.home_variable, v.home_dir);
        if (v.autoexec_lines) {
            for (const install_line_entry& e : *v.autoexec_lines) {
                // Entries marked with "+" are programs of the home directory and get its path in
                // front; the others are written as they stand.
                if (e.add) putf(pass.out, "%s\\%s\n", v.home_dir, e.text);
                else putf(pass.out, "%s\n", e.text);
            }
        }
    }

    bool home_in_path = false;
    char raw[EDIT_RAW_SIZE];
    // The old lines must be copied before the PATH decision, as home_in_path is known only once
    // the whole file has been read.
    while (next_line(pass.in, raw, sizeof raw))
        if (keeps_autoexec_line(v, raw, home_entries, home_in_path)) put(pass.out, raw);
    if (home_entries && !home_in_path) putf(pass.out, "PATH  %%PATH%%;%s\n", v.home_dir);
    if (!close_pass(pass)) return 1;
    // Works on the closed working file and ahead of the commit, so the MSCDEX change reaches
    // AUTOEXEC.BAT together with the other lines.
    if (rewrite_mscdex) fix_mscdex_line(pass.temp, true);

    char backup[EDIT_PATH_SIZE];
    backup_name(backup, sizeof backup, "c:\\autoexec", v.backup_ext);
    return commit_edit(AUTOEXEC_PATH, pass.temp, backup, backup_only) == 0 ? 0 : 1;
}

// Returns 1 when a line starts an MSCDEX that exists on disk. Without rewrite it stops at the
// first such line; with rewrite it gives each one the options of MSCDEX_OPTIONS and returns 1 once
// the result is committed. 0 stands for nothing found as well as for a failure.
int fix_mscdex_line(const char* path, bool rewrite) {
    edit_pass pass;
    if (rewrite) {
        if (open_pass(pass, path) != PASS_OPEN) return 0;
    } else {
        pass.in = dos::fopen(path, "r");
        if (!pass.in) return 0;
    }
    int result = 0;
    char raw[EDIT_RAW_SIZE];
    while (next_line(pass.in, raw, sizeof raw)) {
        char norm[EDIT_LINE_SIZE];
        normalise_line(raw, norm, sizeof norm);
        char word[EDIT_LINE_SIZE];
        // A REM line is treated as having no MSCDEX word, so a command that is commented out
        // neither counts as found nor gets rewritten.
        int end = starts_with(norm, "rem") ? -1 : mscdex_word(norm, word, sizeof word);
        if (end < 0) {
            put(pass.out, raw);
            continue;
        }
        if (!file_exists(word)) continue;  // rewrite leaves it out; a test looks further
        if (!rewrite) {
            dos::fclose(pass.in);
            return 1;
        }
        // The line as read, squeezed, up to the end of the MSCDEX word.
        char line[EDIT_LINE_SIZE];
        squeeze_line(raw, line, sizeof line);
        // The offset comes from the normalised line, so squeezing must leave words at the same
        // positions. "LH C:\DOS\MSCDEX.EXE /D:CD1 /E" is cut at 20, which keeps the loader and
        // path but replaces the user's switches.
        line[end] = '\0';
        putf(pass.out, "%s%s", line, MSCDEX_OPTIONS);
        result = 1;
    }
    if (!rewrite) {
        dos::fclose(pass.in);
        return 0;
    }
    if (!close_pass(pass)) return 0;
    // With no line rewritten the working file is thrown away, so lines left out for a missing
    // program remain in the file after all.
    if (result == 0) {
        dos::delete_file(pass.temp);
        return 0;
    }
    return commit_edit(path, pass.temp, nullptr, false) == 0 ? 1 : 0;
}

// Builds the line from the drive's template. The port is always filled in, in hexadecimal without
// a prefix (0x340 becomes "340"); a negative IRQ or DMA removes its word instead.
std::string cdrom_driver_line(const char* home_dir, const cdrom_drive_type& type, uint16_t port, int16_t irq,
                              int16_t dma) {
    char text[CDROM_TEMPLATE_SIZE + 64];
    copy_bounded(text, sizeof text, type.driver_template);
    char hex[12];
    std::snprintf(hex, sizeof hex, "%x", unsigned(port));
    replace_substring(text, sizeof text, "$ADDR", hex);
    fill_placeholder(text, sizeof text, "$IRQ", irq);
    fill_placeholder(text, sizeof text, "$DMA", dma);
    return std::string("DEVICE=") + home_dir + "\\" + text + "\n";
}

int update_config_sys(const dos_file_values& v, bool backup_only) {
    ensure_system_file(CONFIG_PATH);
    edit_pass pass;
    if (open_pass(pass, CONFIG_PATH) != PASS_OPEN) return -1;
    // s is the drive now selected and decides what is written; c is the current drive on record
    // and tells which old driver line to remove.
    const cdrom_drive_type* s = v.cdrom ? get_selected_cdrom(*v.cdrom) : nullptr;
    const cdrom_drive_type* c = v.cdrom ? find_current_cdrom(*v.cdrom) : nullptr;
    write_cdrom_lines(pass.out, v, s);

    // A template may name its driver with a path: the file names alone are compared.
    char last_driver[EDIT_LINE_SIZE] = {};
    if (c) {
        char word[EDIT_LINE_SIZE];
        nth_word(c->driver_template, 0, word, sizeof word);
        copy_bounded(last_driver, sizeof last_driver, last_path_part(word));
        lower_case(last_driver);
    }
    // The card's lines are already at the top of the working file, since a dwcfgmg.sys line is
    // found only while copying. If one turns up, the lines are written again behind it and the top
    // copy is dropped afterwards.
    bool second_pass = false;
    char raw[EDIT_RAW_SIZE];
    while (next_line(pass.in, raw, sizeof raw)) {
        char norm[EDIT_LINE_SIZE];
        copy_bounded(norm, sizeof norm, raw);
        trim_blanks(norm);
        lower_case(norm);
        if (starts_with(norm, "rem") || !std::strchr(norm, '=')) {
            put(pass.out, raw);
            continue;
        }
        char driver[EDIT_LINE_SIZE];
        config_driver_name(norm, driver, sizeof driver);
        if (std::strcmp(driver, "dskinit.sys") == 0) continue;
        // The test of c is needed: without it last_driver is empty and would match a line such as
        // "device=" that names no driver.
        if (c && std::strcmp(driver, last_driver) == 0) continue;
        // Other known CD-ROM drivers go only when a drive is selected; without a selection the
        // user's driver lines stay.
        if (s && is_known_cdrom_driver(driver)) continue;
        put(pass.out, raw);
        if (std::strcmp(driver, "dwcfgmg.sys") == 0) {
            // The card's lines belong behind the configuration manager's driver.
            write_cdrom_lines(pass.out, v, s);
            second_pass = true;
        }
    }
    if (!close_pass(pass)) return -1;
    // Skips exactly what write_cdrom_lines put at the top, one or two lines. On failure the
    // working file is deleted and CONFIG.SYS is left uncommitted.
    if (second_pass && !drop_leading_lines(pass.temp, has_driver_line(s) ? 2 : 1)) {
        dos::delete_file(pass.temp);
        return -1;
    }
    char backup[EDIT_PATH_SIZE];
    backup_name(backup, sizeof backup, "c:\\config", v.backup_ext);
    return commit_edit(CONFIG_PATH, pass.temp, backup, backup_only) == 0 ? 0 : -1;
}

// Makes DOSSTART.BAT start the set-up program from program_dir, or from the TONEKIT directory when
// that is null. Returns 0 when done or when no Windows boot directory is set, which means there is
// nothing to update, and -1 on failure.
int update_dosstart_bat(const char* program_dir) {
    const char* boot_dir = dos::getenv("WINBOOTDIR");
    if (!boot_dir) boot_dir = dos::getenv("winbootdir");
    if (!boot_dir) boot_dir = dos::getenv("WinBootDir");
    if (!boot_dir) return 0;
    if (!program_dir) program_dir = dos::getenv("TONEKIT");
    if (!program_dir) return -1;
    char dir[EDIT_PATH_SIZE];
    copy_bounded(dir, sizeof dir, program_dir);
    // The lines are upper-cased before the search for this directory, so it has to be upper case
    // as well.
    upper_case(dir);

    char path[EDIT_PATH_SIZE], backup[EDIT_PATH_SIZE];
    std::snprintf(path, sizeof path, "%s\\dosstart.bat", boot_dir);
    std::snprintf(backup, sizeof backup, "%s\\dosstart.kex", boot_dir);

    if (!file_exists(path)) {
        text_out created;
        if (!open_out(created, path)) return -1;
        putf(created, "%s\\CARDTUNE /b\n", dir);
        return close_out(created) ? 0 : -1;
    }
    // Whether a non-empty, non-REM line starts the set-up program, and whether
    // it starts it from this directory.
    auto start_line = [&](const char* raw, bool& this_dir) {
        char upper[DOSSTART_LINE_SIZE];
        copy_bounded(upper, sizeof upper, raw);
        upper_case(upper);
        trim_blanks(upper);
        this_dir = false;
        if (!upper[0] || starts_with(upper, "REM")) return false;
        bool program = std::strstr(upper, "AUDPREP") || std::strstr(upper, "CARDTUNE");
        this_dir = program && std::strstr(upper, dir);
        return program;
    };
    dos::FILE* in = dos::fopen(path, "r");
    if (!in) return -1;
    char raw[EDIT_RAW_SIZE];
    bool present = false;
    while (!present && next_line(in, raw, sizeof raw)) start_line(raw, present);
    dos::fclose(in);
    // A line that already starts the program from this directory ends the work here, before a pass
    // is opened, so repeated runs add nothing.
    if (present) return 0;

    edit_pass pass;
    if (open_pass(pass, path) != PASS_OPEN) return -1;
    putf(pass.out, "%s\\CARDTUNE /b\n", dir);
    // Lines that start the program are left out, as the new first line replaces them; REM lines
    // naming it are kept.
    while (next_line(pass.in, raw, sizeof raw)) {
        bool this_dir = false;
        if (!start_line(raw, this_dir)) put(pass.out, raw);
    }
    if (!close_pass(pass)) return -1;
    return commit_edit(path, pass.temp, backup, false) == 0 ? 0 : -1;
}

int blaster_differs(setup_settings& s) {
    for (int row : {ROW_PORT1, ROW_IRQ1, ROW_DRQ1}) {
        // Changes the settings themselves: text up to the first comma is removed, so "5,220"
        // becomes "220". The moved length includes the terminator, and memmove is needed because
        // the ranges overlap.
        char* text = s.entries[row].value_text;
        if (char* comma = std::strchr(text, ',')) std::memmove(text, comma + 1, std::strlen(comma + 1) + 1);
    }
    char built[3 * SETTING_VALUE_SIZE_NON_PNP + 8];
    std::snprintf(built, sizeof built, "A%s I%s D%s", s.entries[ROW_PORT1].value_text,
                  s.entries[ROW_IRQ1].value_text, s.entries[ROW_DRQ1].value_text);
    const char* blaster = dos::getenv("BLASTER");
    if (!blaster) return 1;
    char text[EDIT_LINE_SIZE];
    copy_bounded(text, sizeof text, blaster);
    trim_blanks(text);
    squeeze_blanks(text, " ");
    size_t n = std::strlen(text);
    // The last word is the type the program writes; everything before it must match.
    if (n < 3) return 1;
    // "A220 I5 D1 T4" has 13 characters and is cut at 10, leaving "A220 I5 D1". The comparison is
    // exact, so another order of the words or an extra one counts as different.
    text[n - 3] = '\0';
    return std::strcmp(text, built) == 0 ? 0 : 1;
}

int com_number_from_base(uint16_t port) {
    switch (port) {
    case 0x3F8: return 1;
    case 0x2F8: return 2;
    case 0x3E8: return 3;
    case 0x2E8: return 4;
    default: return 0;
    }
}

// Without full, AUTOEXEC.BAT alone is updated, without the home entries. The result is the number
// of failed files, 0 for complete success.
int apply_system_changes(const dos_file_values& v, const char* mscdex, bool backup_only, const full_update* full,
                         std::vector<std::string>* not_updated) {
    int failures = 0;
    auto failed = [&](const std::string& name) {
        ++failures;
        if (not_updated) not_updated->push_back(name);
    };
    if (update_autoexec_bat(v, mscdex, backup_only, full != nullptr) != 0) failed("Autoexec.bat");
    if (!full) return failures;
    if (update_config_sys(v, backup_only) != 0) failed("Config.sys");
    if (full->cdrom) {
        if (save_cdrom_current_id(*full->cdrom, v.home_dir) != 0) failed("Cdrom.cfg");
        // Frees the database after its last use here. update_config_sys looks up drives through
        // v.cdrom, so it must run earlier where both point to the same database, and the caller
        // must not use that database afterwards.
        free_cdrom_database(*full->cdrom, full->cdrom_labels);
    }
    if (full->settings && full->card) {
        char cfg[EDIT_PATH_SIZE];
        std::snprintf(cfg, sizeof cfg, "%s\\%s.cfg", v.home_dir, v.home_variable);
        if (write_cfg_file(*full->settings, *full->card, cfg, full->windows_dir, v.backup_ext, full->cdrom_option,
                           full->modem_option) < 0)
            failed(std::string(v.home_variable) + ".cfg");
    }
    return failures;
}

}  // namespace setup
