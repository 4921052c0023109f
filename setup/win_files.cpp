/*
 * Makes the Windows side of the set-up: edits SYSTEM.INI, CONTROL.INI and WIN.INI, swaps the MIDI
 * maps and installs an application list. There are two line-by-line editors for SYSTEM.INI. The
 * installer's one, driven by ini_edit_state, drops old driver entries and writes new ones; the
 * settings update, driven by settings_pass, only changes values in sections already there. Both
 * track the current section and add what it lacks when the next header or the end of the file
 * closes it. Each edit goes to a working file, which commit_edit puts in place once close_pass has
 * reported success.
 */
#include "setup/win_files.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "platform/dosrt/dos.h"
#include "setup/dos_files.h"
#include "platform/doslib/safe_write.h"
#include "setup/strutil.h"
#include "setup/text_edit.h"

namespace setup {

namespace {

// Lower case because it is compared with compacted headers; the same text is written as the new
// section's header.
constexpr const char* DRIVER_SECTION = "wvx16.drv";
constexpr const char* MODEM_MARKER = ";Zelt617 COMM Interface. Please do not remove/modify this line\n";
// What MODEM_MARKER begins with after compact_line has removed its blanks and lower-cased it; the
// two must be changed together.
constexpr const char* MODEM_MARKER_PREFIX = ";zelt617comm";

// Virtual devices of sound cards the card replaces.
const char* const OLD_DEVICES[] = {"device=vsndsys.386", "device=vvdkex.386",   "device=vsbpd.386",
                                   "device=vsbd.386",    "device=vadlibd.386",  "device=vkex16.386",
                                   "device=vwvx16d.386", "device=v655d.386",    "device=vsnd617d.386",
                                   "device=vjazzd.386",  "device=vjazzfm.386",  "device=vsc400.386",
                                   "device=vsc500.386",  "device=mozart.386"};

// How an editor's pass over one file ended.
enum edit_result : int { EDITED = 0, NOT_OPENED = 1, NOT_WRITTEN = 2 };

// SEC_NONE holds until the first header. Lines of SEC_DROPPED and SEC_MPU401 are left out together
// with their headers, and SEC_OTHER is copied unchanged.
enum ini_section : int {
    SEC_NONE = 0,
    SEC_BOOT = 1,
    SEC_OTHER = 2,
    SEC_DRIVERS = 3,
    SEC_386ENH = 4,
    SEC_DROPPED = 5,  // an old driver section, header and lines
    SEC_MCI = 6,
    SEC_MPU401 = 7,
    SEC_DRIVERS_DESC = 9,
};

// What the installer's pass over SYSTEM.INI and CONTROL.INI has seen and
// written; `section` starts anew with each file, the rest lasts the run.
struct ini_edit_state {
    // Both pointers refer to the caller's objects, which must outlive the state. values may be
    // null when only CONTROL.INI is edited.
    const install_lists* lists = nullptr;
    const windows_driver_values* values = nullptr;
    char driver[CUSTOM_DRIVER_SIZE] = {};           // WINDRV, lower-cased
    char device_line[CUSTOM_DRIVER_SIZE + 8] = {};  // "device=<VxD>", lower-cased
    bool modem = false;
    int section = SEC_NONE;
    bool drivers_seen = false;
    bool mci_seen = false;
    // Set once the mixer manager is in a drivers line, so a second [boot] section gets none.
    bool boot_line_done = false;
    bool cdaudio_seen = false;
    bool driver_section_written = false;
    // Turns the result of update_windows_files from 0 into 2.
    bool other_driver_replaced = false;
    bool modem_marker_dropped = false;
    // Counts down the COM lines still to be left out after the modem marker: one for the
    // interrupt, one for the base address.
    int com_lines_to_drop = 0;
};

// No sizes are passed: raw must hold EDIT_RAW_SIZE characters and compact EDIT_LINE_SIZE.
bool read_line(dos::FILE* in, char* raw, char* compact) {
    if (!next_line(in, raw, EDIT_RAW_SIZE)) return false;
    compact_line(raw, compact, EDIT_LINE_SIZE);
    return true;
}

// Expects a compacted line beginning with "[". The whole name is compared, so "[drivers.desc]" is
// not taken for "[drivers]"; without a "]" the rest of the line is the name.
int section_of_header(const char* compact) {
    char name[EDIT_LINE_SIZE];
    const char* close = std::strchr(compact, ']');
    copy_span(name, sizeof name, compact + 1, close ? size_t(close - compact - 1) : std::strlen(compact + 1));
    struct named {
        const char* name;
        int section;
    };
    static const named SECTIONS[] = {{"boot", SEC_BOOT},          {"drivers", SEC_DRIVERS},
                                     {"386enh", SEC_386ENH},      {"mci", SEC_MCI},
                                     {"kex16c.drv", SEC_DROPPED}, {"mpu401.drv", SEC_MPU401},
                                     {DRIVER_SECTION, SEC_DROPPED}, {"drivers.desc", SEC_DRIVERS_DESC}};
    for (const named& n : SECTIONS)
        if (std::strcmp(name, n.name) == 0) return n.section;
    return SEC_OTHER;
}

// Called before a new header is written and at the end of the file, while st.section still names
// the section that ends. Blank lines have been copied by then, so the added lines follow those at
// the section's end.
void close_ini_section(ini_edit_state& st, text_out& out) {
    switch (st.section) {
    case SEC_BOOT:
        if (!st.boot_line_done) put(out, "drivers=msmixmgr.dll\n\n");
        st.boot_line_done = true;
        break;
    case SEC_DRIVERS:
        // The old lines for these four keys were left out on the way through, so they are not
        // doubled.
        putf(out, "aux=%s\nmidi=%s\nmixer=%s\nwave=%s\n", st.driver, st.driver, st.driver, st.driver);
        break;
    case SEC_386ENH: putf(out, "%s\n\n", st.device_line); break;
    case SEC_MCI:
        if (!st.cdaudio_seen) put(out, "CDAudio=mcicda.drv\n\n");
        st.cdaudio_seen = true;
        break;
    case SEC_DRIVERS_DESC:
        // edit_system_ini leaves out existing lines with these keys, so running the installer
        // again replaces the entries instead of repeating them.
        for (const control_ini_entry& e : st.lists->control_ini) putf(out, "%s=%s\n", e.key, e.value);
        break;
    default: break;
    }
}

// The [boot] drivers line with the mixer manager among its drivers.
void edit_boot_drivers(const char* raw, text_out& out) {
    const char* eq = std::strchr(raw, '=');
    char value[EDIT_LINE_SIZE];
    // Without "=" the value is empty, no word matches, and the driver name is appended.
    copy_bounded(value, sizeof value, eq ? eq + 1 : "");
    trim_blanks(value);
    squeeze_blanks(value, " ");
    char word[EDIT_LINE_SIZE];
    for (int i = 0;; ++i) {
        nth_word(value, i, word, sizeof word);
        if (!word[0]) break;
        if (std::strcmp(word, "msmixmgr.dll") == 0) {
            put(out, raw);
            return;
        }
    }
    // Starts again from raw, since value was cut to 199 characters. Trimming takes off the line
    // end, so "drivers=mmsystem.dll" becomes "drivers=mmsystem.dll msmixmgr.dll". put is used
    // because putf refuses lines of 400 characters or more.
    char line[EDIT_RAW_SIZE];
    copy_bounded(line, sizeof line, raw);
    trim_blanks(line);
    put(out, line);
    put(out, " msmixmgr.dll\n");
}

bool is_control_key(const ini_edit_state& st, const char* key) {
    for (const control_ini_entry& e : st.lists->control_ini) {
        char own[CONTROL_KEY_SIZE];
        // The list's key gets the same treatment as the line's key, so blanks and case make no
        // difference.
        compact_line(e.key, own, sizeof own);
        if (std::strcmp(key, own) == 0) return true;
    }
    return false;
}

bool is_dropped_device(const ini_edit_state& st, const char* compact) {
    for (const char* d : OLD_DEVICES)
        if (std::strcmp(compact, d) == 0) return true;
    // The card's own device line is dropped too, because close_ini_section writes it again at the
    // end of the section.
    return std::strcmp(compact, st.device_line) == 0;
}

// Decides for one line whether it is copied, replaced or left out. A return without a put drops
// the line; a break out of the switch leads to the copy at the end.
void edit_system_ini(ini_edit_state& st, const char* raw, const char* compact, text_out& out) {
    if (!compact[0]) {
        put(out, raw);
        return;
    }
    if (compact[0] == '[') {
        // The old section must be closed before st.section changes and before the new header goes
        // out, or the added lines would land in the wrong section.
        close_ini_section(st, out);
        st.section = section_of_header(compact);
        if (st.section == SEC_DRIVERS) st.drivers_seen = true;
        if (st.section == SEC_MCI) st.mci_seen = true;
        if (st.section != SEC_DROPPED && st.section != SEC_MPU401) put(out, raw);
        return;
    }
    char key[EDIT_LINE_SIZE];
    line_key(compact, key, sizeof key);
    switch (st.section) {
    case SEC_DROPPED:
    case SEC_MPU401: return;
    case SEC_BOOT:
        if (!st.boot_line_done && std::strcmp(key, "drivers") == 0) {
            edit_boot_drivers(raw, out);
            st.boot_line_done = true;
            return;
        }
        break;
    case SEC_DRIVERS:
        // Keys such as "midimapper" and "wavemapper" are kept; without this test the prefixes
        // "midi" and "wave" below would catch them.
        if (starts_with(key, "midim") || starts_with(key, "wavem")) break;
        if (starts_with(key, "aux") || starts_with(key, "midi") || starts_with(key, "mixer") ||
            starts_with(key, "wave")) {
            // Set for each line removed here, whichever driver it names.
            st.other_driver_replaced = true;
            return;
        }
        break;
    case SEC_386ENH:
        if (is_dropped_device(st, compact)) return;
        // With a modem the marker and its COM lines stay as they are.
        if (st.modem) break;
        if (!st.modem_marker_dropped && starts_with(compact, MODEM_MARKER_PREFIX)) {
            st.modem_marker_dropped = true;
            // Only COM lines after the marker are dropped, and at most two. Other lines may stand
            // between them without using up the count.
            st.com_lines_to_drop = 2;
            return;
        }
        if (st.com_lines_to_drop > 0 && starts_with(compact, "com")) {
            --st.com_lines_to_drop;
            return;
        }
        break;
    case SEC_MCI:
        if (starts_with(key, "cdaudio")) st.cdaudio_seen = true;
        break;
    case SEC_DRIVERS_DESC:
        if (is_control_key(st, key)) return;
        break;
    default: break;
    }
    put(out, raw);
}

// Runs after the last section has been closed. Old sections of this driver were left out on the
// way, so the one written here replaces them. st.values must not be null.
void write_driver_section(ini_edit_state& st, bool section_open, text_out& out) {
    const windows_driver_values& v = *st.values;
    if (!st.drivers_seen)
        putf(out, "[drivers]\naux=%s\nmidi=%s\nmixer=%s\nwave=%s\n", st.driver, st.driver, st.driver, st.driver);
    if (!section_open) putf(out, "\n[%s]\n", DRIVER_SECTION);
    putf(out, "IOAddress=%x\nInterrupt=%d\nDMADAC=%d\nDMAADC=%d\n", unsigned(v.wss_port), v.wss_irq, v.play_dma,
         v.capture_dma);
    put(out, "SingleModeDMA=Yes\n");
    static const char* const CODECS[] = {nullptr, "AD1848", "AD1845", "CS4231"};
    // Entry 0 only fills the place, as the types count from 1: type 3 gives "CodecType=CS4231",
    // and a type outside 1 to 3 gives no line.
    if (v.codec_type >= 1 && v.codec_type <= 3) putf(out, "CodecType=%s\n\n", CODECS[v.codec_type]);
    put(out, v.mpu_on ? "MPU401=YES\n" : "MPU401=NO\n");
    putf(out, "MPU401IO=%x\nMPU401Int=%d\n\n", unsigned(v.mpu_port), v.mpu_irq);
    if (v.modem_lines) {
        put(out, v.modem_on ? "MODEM=ON\n" : "MODEM=OFF\n");
        putf(out, "MODEMIO=%x\nMODEMInt=%d\n\n", unsigned(v.modem_port), v.modem_irq);
    }
    st.driver_section_written = true;
}

// Runs every line of `path` through the installer's state machine into the
// pass's working file (which is gone again when it could not be written).
edit_result edit_ini_file(ini_edit_state& st, const char* path, edit_pass& pass, bool system_ini) {
    if (pass_open opened = open_pass(pass, path); opened != PASS_OPEN)
        return opened == PASS_NO_FILE ? NOT_OPENED : NOT_WRITTEN;
    // Keeps the last section of one file from being closed in the next; the other marks in st
    // carry over.
    st.section = SEC_NONE;
    char raw[EDIT_RAW_SIZE], compact[EDIT_LINE_SIZE];
    while (read_line(pass.in, raw, compact)) edit_system_ini(st, raw, compact, pass.out);
    // No header follows the last section, so it is closed here, before new sections are appended.
    close_ini_section(st, pass.out);
    if (system_ini) {
        write_driver_section(st, false, pass.out);
        if (!st.mci_seen) put(pass.out, "\n[mci]\nCDAudio=mcicda.drv\n");
    }
    if (!close_pass(pass)) return NOT_WRITTEN;
    // The working file now exists under pass.temp, and the caller has to hand it to commit_edit.
    return EDITED;
}

// True when both files hold the same bytes.
bool same_content(const char* a, const char* b) {
    // b is opened only when a could be. If either is missing, same starts as false and the loop is
    // skipped.
    dos::FILE* fa = dos::fopen(a, "rb");
    dos::FILE* fb = fa ? dos::fopen(b, "rb") : nullptr;
    bool same = fa && fb;
    char x[512], y[512];
    while (same) {
        size_t na = dos::fread(x, 1, sizeof x, fa), nb = dos::fread(y, 1, sizeof y, fb);
        // Unequal counts end the test before memcmp looks at bytes that were not read. The error
        // checks keep a failed read from passing for the end of the file.
        same = na == nb && std::memcmp(x, y, na) == 0 && dos::ferror(fa) == 0 && dos::ferror(fb) == 0;
        // Both files ended together: two files of 700 bytes give 512, 188 and then 0.
        if (na == 0) break;
    }
    if (fa) dos::fclose(fa);
    if (fb) dos::fclose(fb);
    return same;
}

// Puts the card's MIDI map in the SYSTEM directory in place of the one in
// use, which keeps the card map's name. Only the card's own map (as unpacked
// in the home directory) is swapped in: a file under that name that holds the
// user's map kept by an earlier installation stays where it is. The map in
// use waits under a name no file has. False when the maps could not trade
// places; both are then where they were, as far as DOS lets them back.
bool swap_midi_map(const char* windows_dir, const char* home_dir, const char* ext) {
    char card_map[EDIT_PATH_SIZE], in_use[EDIT_PATH_SIZE], unpacked[EDIT_PATH_SIZE];
    std::snprintf(card_map, sizeof card_map, "%s\\system\\midimap.%s", windows_dir, ext);
    std::snprintf(in_use, sizeof in_use, "%s\\system\\midimap.cfg", windows_dir);
    std::snprintf(unpacked, sizeof unpacked, "%s\\windrv\\midimap.cfg", home_dir);
    // Without a card map there is nothing to swap, which counts as success.
    if (!file_exists(card_map)) return true;
    if (file_exists(unpacked) && !same_content(card_map, unpacked)) return true;
    // Tested before the first rename, so a refusal leaves all names as they were.
    if (safe_write::is_read_only(in_use)) return false;
    char transit[safe_write::PATH_SIZE] = {};
    bool had_map = file_exists(in_use);
    // DOS cannot rename onto a name in use, so the trade takes three steps: map in use to transit,
    // card map to in use, transit to card map. Without a map in use only the middle step is done.
    if (had_map &&
        (safe_write::free_name_beside(in_use, transit) != 0 || dos::rename_file(in_use, transit) != 0))
        return false;
    if (dos::rename_file(card_map, in_use) != 0) {
        if (had_map) dos::rename_file(transit, in_use);
        return false;
    }
    if (had_map && dos::rename_file(transit, card_map) != 0) {
        // The card's map steps back under the backup name so that the user's
        // map can be in use again; failing that, the user's map keeps the name
        // DOS made up for it.
        if (dos::rename_file(in_use, card_map) == 0) dos::rename_file(transit, in_use);
        return false;
    }
    return true;
}

edit_result update_control_ini_with(ini_edit_state& st, const char* windows_dir, bool backup_only) {
    // An empty list is a success without the file being opened, so a missing CONTROL.INI does not
    // matter then.
    if (st.lists->control_ini.empty()) return EDITED;
    char path[EDIT_PATH_SIZE], backup[EDIT_PATH_SIZE];
    std::snprintf(path, sizeof path, "%s\\control.ini", windows_dir);
    std::snprintf(backup, sizeof backup, "%s\\control.%s", windows_dir, st.lists->custom.backup);
    edit_pass pass;
    edit_result r = edit_ini_file(st, path, pass, false);
    if (r != EDITED) return r;
    return commit_edit(path, pass.temp, backup, backup_only) == 0 ? EDITED : NOT_WRITTEN;
}

void init_edit_state(ini_edit_state& st, const install_lists& lists, const windows_driver_values* v) {
    st.lists = &lists;
    st.values = v;
    copy_bounded(st.driver, sizeof st.driver, lists.custom.windrv);
    lower_case(st.driver);
    std::snprintf(st.device_line, sizeof st.device_line, "device=%s", lists.custom.vxd);
    // Lines are compared in lower case, so the device line must be too, or is_dropped_device would
    // not find an earlier entry.
    lower_case(st.device_line);
    st.modem = lists.custom.modem != 0;
}

// The settings update's view of one SYSTEM.INI.
struct settings_pass {
    enum { NONE, DRIVER, MODEM } state = NONE;
    // Each flag stays true until its line has been written. The flags last for the whole file, so
    // what has been written once is not added to a later section.
    bool io_missing = true, irq_missing = true, dac_missing = true, adc_missing = true;
    bool marker_missing = true, com_irq_missing = true, com_base_missing = true;
};

struct settings_values {
    unsigned wss_port = 0;
    int wss_irq = 0, play_dma = 0, capture_dma = 0, mpu_irq = 0;
    unsigned mpu_port = 0;
    bool mpu_on = false;
    bool modem_option = false;
    bool modem_keys = false;  // the driver's section carries the modem's keys
    bool modem_on = false;
    int com = 0;
    unsigned modem_port = 0;
    int modem_irq = 0;
};

// The resource keys of the driver's section, longer names first so that
// "mpu401io" is not taken for "mpu401". The first four are added when missing.
struct driver_key {
    const char* prefix;
    const char* format;
    unsigned value;
    // Null for a key that is only updated where it is found and not added.
    bool* missing;
};
// Covers just the entries with a missing flag. write_missing_driver_keys follows that pointer
// unchecked, so these entries must stay at the front of the table.
constexpr int ADDED_DRIVER_KEYS = 4;

// The table points into p, so it must not be used after p is gone. It is built anew for each use,
// which is cheap.
std::array<driver_key, 6> driver_keys(settings_pass& p, const settings_values& v) {
    return {{{"ioaddress", "IOAddress=%x\n", v.wss_port, &p.io_missing},
             {"interrupt", "Interrupt=%u\n", unsigned(v.wss_irq), &p.irq_missing},
             {"dmadac", "DMADAC=%u\n", unsigned(v.play_dma), &p.dac_missing},
             {"dmaadc", "DMAADC=%u\n", unsigned(v.capture_dma), &p.adc_missing},
             {"mpu401io", "MPU401IO=%x\n", v.mpu_port, nullptr},
             {"mpu401int", "MPU401Int=%u\n", unsigned(v.mpu_irq), nullptr}}};
}

void write_missing_driver_keys(settings_pass& p, const settings_values& v, text_out& out) {
    auto keys = driver_keys(p, v);
    for (int i = 0; i < ADDED_DRIVER_KEYS; ++i) {
        if (*keys[size_t(i)].missing) putf(out, keys[size_t(i)].format, keys[size_t(i)].value);
        *keys[size_t(i)].missing = false;
    }
}

void write_com_irq(settings_pass& p, const settings_values& v, text_out& out) {
    // With com 3 and interrupt 5 this writes "COM3Irq=5"; with the modem off or no COM number, the
    // empty COM0 line holds the place.
    if (v.modem_on && v.com != 0) putf(out, "COM%dIrq=%d\n", v.com, v.modem_irq);
    else put(out, "COM0Irq=\n");
    p.com_irq_missing = false;
}

void write_com_base(settings_pass& p, const settings_values& v, text_out& out) {
    // The 0 before the upper-case hexadecimal digits is part of the text: com 3 at port 0x3E8
    // gives "COM3Base=03E8".
    if (v.modem_on && v.com != 0) putf(out, "COM%dBase=0%X\n", v.com, v.modem_port);
    else put(out, "COM0Base=\n");
    p.com_base_missing = false;
}

// The marker and the COM lines a [386enh] section ending here still lacks.
void close_modem_section(settings_pass& p, const settings_values& v, text_out& out) {
    // The marker has to come before the COM lines, since a later run looks for them only after it.
    if (p.marker_missing) {
        put(out, MODEM_MARKER);
        p.marker_missing = false;
        if (p.com_irq_missing) write_com_irq(p, v, out);
        if (p.com_base_missing) {
            write_com_base(p, v, out);
            put(out, "\n");
        }
        return;
    }
    if (p.com_irq_missing) write_com_irq(p, v, out);
    if (p.com_base_missing) write_com_base(p, v, out);
}

void enter_section(settings_pass& p, const settings_values& v, const char* compact) {
    // The length includes the closing bracket, so a longer section name does not match, while text
    // after the bracket does no harm.
    if (std::strncmp(compact, "[wvx16.drv]", 11) == 0) p.state = settings_pass::DRIVER;
    else if (v.modem_option && std::strncmp(compact, "[386enh]", 8) == 0) p.state = settings_pass::MODEM;
    else p.state = settings_pass::NONE;
}

// One line inside the driver's section: its resource keys take the settings.
void settings_driver_line(settings_pass& p, const settings_values& v, const char* raw, const char* key,
                          text_out& out) {
    // The first matching prefix wins. The line is replaced whole, and clearing its flag keeps the
    // key from being added again at the end of the section.
    for (const driver_key& k : driver_keys(p, v)) {
        if (!starts_with(key, k.prefix)) continue;
        putf(out, k.format, k.value);
        if (k.missing) *k.missing = false;
        return;
    }
    // The on/off keys are tested after the longer ones: "mpu401io" was caught by the table, and
    // "modemio" and "modemint" must come before "modem".
    if (starts_with(key, "mpu401")) put(out, v.mpu_on ? "MPU401=YES\n" : "MPU401=NO\n");
    else if (v.modem_keys && starts_with(key, "modemio")) putf(out, "ModemIO=%x\n", v.modem_port);
    else if (v.modem_keys && starts_with(key, "modemint")) putf(out, "ModemInt=%d\n", v.modem_irq);
    else if (v.modem_keys && starts_with(key, "modem")) put(out, v.modem_on ? "Modem=ON\n" : "Modem=OFF\n");
    else put(out, raw);
}

void settings_modem_line(settings_pass& p, const settings_values& v, const char* raw, const char* compact,
                         const char* key, text_out& out) {
    // COM lines ahead of the marker belong to others and are copied unchanged.
    if (p.marker_missing) {
        if (starts_with(compact, MODEM_MARKER_PREFIX)) p.marker_missing = false;
        put(out, raw);
        return;
    }
    if (!starts_with(key, "com")) {
        put(out, raw);
        return;
    }
    // The two COM lines after the marker are told apart by order, not by name: the first becomes
    // the interrupt line, the second the base line.
    if (p.com_irq_missing) {
        write_com_irq(p, v, out);
        return;
    }
    write_com_base(p, v, out);
    // Both lines are done, so the rest of the section is copied and nothing is added at its end.
    p.state = settings_pass::NONE;
}

settings_values values_of(const setup_settings& s) {
    settings_values v;
    v.wss_port = unsigned(s.table[ROW_PORT2].current & 0xFFFF);
    v.wss_irq = s.table[ROW_IRQ2].current;
    v.play_dma = s.table[ROW_DRQ2].current;
    v.capture_dma = s.table[ROW_DRQ3].current;
    v.mpu_on = s.table[ROW_MPU401].current != 0;
    v.mpu_port = unsigned(s.table[ROW_PORT3].current & 0xFFFF);
    v.mpu_irq = s.table[ROW_IRQ3].current;
    v.modem_option = s.modem_option != 0;
    v.modem_keys = v.modem_option && s.edition == EDITION_NON_PNP;
    v.modem_on = s.table[ROW_COMM].current != 0;
    v.modem_port = unsigned(s.table[ROW_COMM_PORT].current & 0xFFFF);
    v.modem_irq = s.table[ROW_COMM_IRQ].current;
    // Derived from the port, so modem_port must be set first.
    v.com = com_number_from_base(uint16_t(v.modem_port));
    return v;
}

edit_result edit_win_ini(const char* home_dir, const char* windows_dir) {
    char path[EDIT_PATH_SIZE];
    std::snprintf(path, sizeof path, "%s\\win.ini", windows_dir);
    edit_pass pass;
    if (pass_open opened = open_pass(pass, path); opened != PASS_OPEN)
        return opened == PASS_NO_FILE ? NOT_OPENED : NOT_WRITTEN;
    bool in_windows = false, run_written = false;
    char raw[EDIT_RAW_SIZE], compact[EDIT_LINE_SIZE];
    while (read_line(pass.in, raw, compact)) {
        if (compact[0] == '[') {
            // The section ended without a run line, so one is added before the new header.
            if (in_windows && !run_written) {
                putf(pass.out, "run=%s\\tuneup.exe\n\n", home_dir);
                run_written = true;
            }
            in_windows = std::strncmp(compact, "[window", 7) == 0;
        } else if (in_windows && !run_written) {
            char key[EDIT_LINE_SIZE];
            line_key(compact, key, sizeof key);
            // The first run line in the section is replaced whole, including the programs it
            // named; later ones are copied.
            if (std::strcmp(key, "run") == 0) {
                putf(pass.out, "run=%s\\tuneup.exe\n", home_dir);
                run_written = true;
                continue;
            }
        }
        put(pass.out, raw);
    }
    if (!close_pass(pass)) return NOT_WRITTEN;
    return commit_edit(path, pass.temp, nullptr, false) == 0 ? EDITED : NOT_WRITTEN;
}

}  // namespace

int update_system_ini(const setup_settings& s) {
    char no[3];
    // Room for two characters: a directory text beginning with "no" in either case gives 1 before
    // a file is opened.
    copy_bounded(no, sizeof no, s.windows_dir);
    lower_case(no);
    if (std::strcmp(no, "no") == 0) return 1;
    char path[EDIT_PATH_SIZE], backup[EDIT_PATH_SIZE];
    std::snprintf(path, sizeof path, "%s\\system.ini", s.windows_dir);
    std::snprintf(backup, sizeof backup, "%s\\system.%s", s.windows_dir, s.backup_ext);
    edit_pass pass;
    if (open_pass(pass, path) != PASS_OPEN) return 1;
    const settings_values v = values_of(s);
    settings_pass p;
    char raw[EDIT_RAW_SIZE], compact[EDIT_LINE_SIZE];
    while (read_line(pass.in, raw, compact)) {
        if (!compact[0]) {
            put(pass.out, raw);
            continue;
        }
        if (compact[0] == '[') {
            // What the old section lacks goes out first, because enter_section then overwrites the
            // state that says which section it was.
            if (p.state == settings_pass::DRIVER) write_missing_driver_keys(p, v, pass.out);
            if (p.state == settings_pass::MODEM) close_modem_section(p, v, pass.out);
            enter_section(p, v, compact);
            put(pass.out, raw);
            continue;
        }
        char key[EDIT_LINE_SIZE];
        line_key(compact, key, sizeof key);
        if (p.state == settings_pass::DRIVER) settings_driver_line(p, v, raw, key, pass.out);
        else if (p.state == settings_pass::MODEM) settings_modem_line(p, v, raw, compact, key, pass.out);
        else put(pass.out, raw);
    }
    // The last section gets what it lacks as a following header would have given it.
    if (p.state == settings_pass::DRIVER) write_missing_driver_keys(p, v, pass.out);
    if (p.state == settings_pass::MODEM) close_modem_section(p, v, pass.out);
    if (!close_pass(pass)) return 1;
    return commit_edit(path, pass.temp, backup, false) == 0 ? 0 : 1;
}

// Returns 0 when all went well, 1 when a file could not be updated, and 2 when all went well and
// audio driver lines in [drivers] were replaced. A failure after the SYSTEM.INI pass does not stop
// the remaining files, so not_updated can hold several names.
int update_windows_files(const char* windows_dir, const char* home_dir, bool backup_only, bool winapp,
                         const install_lists& lists, const windows_driver_values& v,
                         std::vector<std::string>* not_updated) {
    ini_edit_state st;
    init_edit_state(st, lists, &v);
    char path[EDIT_PATH_SIZE], backup[EDIT_PATH_SIZE];
    std::snprintf(path, sizeof path, "%s\\system.ini", windows_dir);
    std::snprintf(backup, sizeof backup, "%s\\system.%s", windows_dir, lists.custom.backup);
    bool failed = false;
    auto not_written = [&](const char* name) {
        failed = true;
        if (not_updated) not_updated->push_back(name);
    };
    edit_pass pass;
    // A missing SYSTEM.INI counts as a failure too, and ends the update before another file is
    // touched.
    if (edit_ini_file(st, path, pass, true) != EDITED) {
        not_written("System.ini");
        return 1;
    }
    // The maps are swapped only when the new SYSTEM.INI is in place, and not in a backup-only run.
    if (commit_edit(path, pass.temp, backup, backup_only) != 0) not_written("System.ini");
    else if (!backup_only && !swap_midi_map(windows_dir, home_dir, lists.custom.backup)) not_written("Midimap.cfg");
    // A missing CONTROL.INI or WIN.INI is passed over; one that could not be rewritten is not.
    if (update_control_ini_with(st, windows_dir, backup_only) == NOT_WRITTEN) not_written("Control.ini");
    // WIN.INI has no backup of its own: backup only leaves it as it is.
    if (winapp && !backup_only && edit_win_ini(home_dir, windows_dir) == NOT_WRITTEN) not_written("Win.ini");
    if (failed) return 1;
    return st.other_driver_replaced ? 2 : 0;
}

int update_control_ini(const char* windows_dir, bool backup_only, const install_lists& lists) {
    ini_edit_state st;
    // Null values are enough here, as only write_driver_section reads them and it runs for
    // SYSTEM.INI alone.
    init_edit_state(st, lists, nullptr);
    // Here a missing CONTROL.INI gives 1, unless the list is empty; update_windows_files passes
    // over it.
    return update_control_ini_with(st, windows_dir, backup_only) == EDITED ? 0 : 1;
}

int update_win_ini(const char* home_dir, const char* windows_dir) {
    return edit_win_ini(home_dir, windows_dir) == EDITED ? 0 : 1;
}

int install_custom_apps(const char* home_dir, const char* windows_dir) {
    // Both directories go into the copy command below.
    if (!is_command_path(home_dir) || !is_command_path(windows_dir)) return 1;
    char path[EDIT_PATH_SIZE];
    std::snprintf(path, sizeof path, "%s\\winapp\\%s", home_dir, "custapp0.ini");
    edit_pass pass;
    if (open_pass(pass, path) != PASS_OPEN) return 1;
    char raw[EDIT_RAW_SIZE], compact[EDIT_LINE_SIZE];
    // Blank lines and old path lines are left out, so the file ends up with one PATH line, written
    // last.
    while (read_line(pass.in, raw, compact))
        if (compact[0] && !starts_with(compact, "path")) put(pass.out, raw);
    putf(pass.out, "PATH=%s\n", home_dir);
    if (!close_pass(pass)) return 1;
    if (commit_edit(path, pass.temp, nullptr, false) != 0) return 1;
    char installed[EDIT_PATH_SIZE];
    std::snprintf(installed, sizeof installed, "%s\\%s", windows_dir, "custapp0.ini");
    // The old copy goes first; its absence is no error, so the result is not looked at.
    dos::delete_file(installed);
    return run_command("copy %s %s > nul", path, windows_dir) == 0 ? 0 : 1;
}

}  // namespace setup
