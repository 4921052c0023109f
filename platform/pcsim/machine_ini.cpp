/*
 * Reads a machine directory's settings file into a configuration and checks the host folders it
 * names. The directory is resolved first, then the text is split into lines, and each key goes to
 * the reader of its section. The readers share a context that carries the line, the key as written
 * and the error to fill, and the first failure ends the load with one message. Rules that span
 * several keys are checked after the last line, and the drive folders after that, when the
 * configuration is complete. The directory must be set in the configuration before parsing,
 * because host paths are resolved against it.
 */
#include "platform/pcsim/machine_ini.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <sstream>

#include "platform/core/machine_folder.h"
#include "platform/core/state_file.h"
#include "platform/dos/kernel.h"
#include "platform/pcsim/power_on.h"
#include "platform/pnp/services.h"
#include "platform/sound/card.h"

namespace pc {

// The index is the channel number, and a position in the configuration's IDE array is twice the
// channel plus one for a slave.
const std::array<const char*, IDE_CHANNELS> IDE_CHANNEL_NAMES = {"primary", "secondary", "tertiary",
                                                                 "quaternary"};

namespace {

constexpr uint32_t MAX_CONVENTIONAL_KB = 640;
constexpr uint32_t MIN_CONVENTIONAL_KB = 64;
constexpr uint32_t MAX_EXTENDED_KB = 65535;  // what CMOS 30h/31h can hold
// A week, 604800 seconds.
constexpr uint32_t MAX_RUN_SECONDS = 7 * 24 * 3600;
constexpr uint32_t MAX_SPIN_UP_MS = 60000;
constexpr uint32_t MAX_SEEK_MS = 10000;
constexpr uint32_t MIN_SPEED_KBS = 150;    // single speed; the model goes no slower
constexpr uint32_t MAX_SPEED_KBS = 65535;  // what the model's field holds
constexpr uint32_t DRIVE_MIN_KB = 16;
constexpr uint32_t ISA_PORT_LIMIT = 0x10000;  // one past the last port
constexpr uint8_t DMA_CASCADE_CHANNEL = 4;

std::string trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

std::string lower(std::string s) {
    // The cast matters for bytes of 80h and up, which may be negative as plain char and are then
    // not valid arguments to tolower.
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Text from the file as an error line quotes it: at most QUOTE_MAX characters,
// so one line of the message stays one short line.
constexpr size_t QUOTE_MAX = 80;
constexpr size_t PATH_QUOTE_MAX = 4096;  // a host path, which the user needs whole
// A machine.ini is a page of settings; the bound keeps a device or a huge file
// from filling memory before the first line is looked at.
constexpr size_t MAX_INI_BYTES = 4u << 20;
// Folders deeper than a DOS path can reach are never looked at by DOS.
constexpr int MAX_DRIVE_DEPTH = 64;

std::string excerpt(const std::string& text, size_t max = QUOTE_MAX) { return message_text(text, max); }

std::string quote_text(const std::string& text) {
    std::string quoted(1, '"');
    return quoted.append(excerpt(text)).append(1, '"');
}

// "FILE:LINE: [SECTION] KEY: WHY", KEY as the file writes it.
std::string key_message(const std::string& file, int line, const std::string& section, const std::string& shown,
                        const std::string& why) {
    return file + ":" + std::to_string(line) + ": [" + section + "] " + excerpt(shown) + ": " + why;
}

// One key being read, with what a message about it needs.
struct key_context {
    // Apart from the line number these are references to variables of the parsing loop, so a
    // context is good only while its line is being read.
    const std::string& file;
    int line;
    const std::string& section;
    const std::string& key;    // lower case
    const std::string& shown;  // as the file writes it
    const std::string& value;
    config_error& error;

    // Returns false so that a reader can report and leave in one statement.
    bool fail(const std::string& why) const {
        error.message = key_message(file, line, section, shown, why);
        return false;
    }
    // What to remember for a check that runs after the whole file is read, when this context is
    // gone.
    ini_place place() const { return {line, shown}; }
    bool bad_value(const char* expected) const {
        return fail("bad value " + quote_text(value) + " (expected " + expected + ")");
    }
};

// The word is compared without regard to case, and a bad value leaves the output as it was.
bool read_bool(const key_context& k, bool& out) {
    std::string v = lower(k.value);
    if (v == "yes" || v == "true" || v == "on" || v == "1") {
        out = true;
        return true;
    }
    if (v == "no" || v == "false" || v == "off" || v == "0") {
        out = false;
        return true;
    }
    return k.bad_value("yes or no");
}

// Nine digits at most, so the largest number, 999999999, fits 32 bits before the range is checked.
// Signs, blanks and hex digits are refused, and the output changes only on success.
bool read_uint(const key_context& k, uint32_t min, uint32_t max, uint32_t& out) {
    const std::string& v = k.value;
    if (v.empty() || v.size() > 9 || !std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return k.bad_value(("a number from " + std::to_string(min) + " to " + std::to_string(max)).c_str());
    uint32_t n = uint32_t(std::stoul(v));
    if (n < min || n > max)
        return k.bad_value(("a number from " + std::to_string(min) + " to " + std::to_string(max)).c_str());
    out = n;
    return true;
}

bool read_machine(const key_context& k, machine_config& c) {
    if (k.key == "clock") {
        std::string v = lower(k.value);
        if (v == "fast") c.clock = clock_mode::fast;
        else if (v == "real") c.clock = clock_mode::real;
        else return k.bad_value("fast or real");
        return true;
    }
    if (k.key == "conventional_kb") return read_uint(k, MIN_CONVENTIONAL_KB, MAX_CONVENTIONAL_KB, c.conventional_kb);
    if (k.key == "extended_kb") return read_uint(k, 0, MAX_EXTENDED_KB, c.extended_kb);
    if (k.key == "max_seconds") return read_uint(k, 1, MAX_RUN_SECONDS, c.max_seconds);
    if (k.key == "mouse") return read_bool(k, c.mouse);
    return k.fail("unknown key");
}

bool read_dos(const key_context& k, machine_config& c) {
    if (k.key != "version") return k.fail("unknown key");
    // "6.22", "5.0", "7.10": major 2..9, minor 0..99
    const std::string& v = k.value;
    // Without a dot the minor is taken as 0, so "5" reads as 5.0. "6." has an empty minor and is
    // refused.
    size_t dot = v.find('.');
    std::string major = v.substr(0, dot);
    std::string minor = dot == std::string::npos ? "0" : v.substr(dot + 1);
    auto digits = [](const std::string& s, size_t max_len) {
        return !s.empty() && s.size() <= max_len &&
               std::all_of(s.begin(), s.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
    };
    // The major is checked to be exactly one digit before its first character is read.
    if (!digits(major, 1) || !digits(minor, 2) || major[0] < '2') return k.bad_value("a DOS version such as 6.22");
    c.dos_major = uint8_t(major[0] - '0');
    // The minor is written as hundredths: 3.3 is 3.30, as 3.30 is.
    c.dos_minor = uint8_t((minor[0] - '0') * 10 + (minor.size() == 2 ? minor[1] - '0' : 0));
    return true;
}

bool read_windows(const key_context& k, machine_config& c) {
    if (k.key != "mode") return k.fail("unknown key");
    std::string v = lower(k.value);
    if (v == "none") c.windows = windows_mode::none;
    else if (v == "standard") c.windows = windows_mode::standard;
    else if (v == "enhanced") c.windows = windows_mode::enhanced;
    else return k.bad_value("none, standard or enhanced");
    return true;
}

// Finds the entry for a letter or adds one, so a drive's keys may come in any order. The reference
// points into the vector and is good only until another drive is added.
drive_config& drive_entry(machine_config& c, char letter) {
    for (auto& d : c.drives)
        if (d.letter == letter) return d;
    drive_config d;
    d.letter = letter;
    c.drives.push_back(d);
    std::sort(c.drives.begin(), c.drives.end(), [](const drive_config& a, const drive_config& b) { return a.letter < b.letter; });
    // Sorting may have moved the new entry, so it is looked up again by letter.
    for (auto& e : c.drives)
        if (e.letter == letter) return e;
    return c.drives.back();
}

// A drive folder or disc image: a host path of the machine directory, as
// machine_folder_path takes it.
bool read_host_path(const key_context& k, const machine_config& c, const char* what, std::string& out) {
    // A zero byte would cut the path short wherever it is passed on as a C string, as in the stat
    // call further down.
    if (k.value.find('\0') != std::string::npos) return k.bad_value(what);
    out = machine_folder_path(c.dir, c.dir, k.value);
    // An empty result from the path lookup is reported as a path outside the machine directory.
    if (out.empty()) return k.fail(outside_machine_directory(k.value));
    return true;
}

bool read_drives(const key_context& k, machine_config& c) {
    const std::string& key = k.key;
    if (key.empty() || key[0] < 'a' || key[0] > 'z') return k.fail("unknown key");
    // The first character is the drive letter and the rest the option: "c_size_kb" is drive C with
    // "_size_kb".
    char letter = char(std::toupper(static_cast<unsigned char>(key[0])));
    std::string suffix = key.substr(1);
    if (suffix.empty()) {
        if (k.value.empty()) return k.bad_value("a folder");
        drive_config& d = drive_entry(c, letter);
        // The place is kept because the folder itself is examined only after the whole file has
        // parsed.
        d.folder_at = k.place();
        return read_host_path(k, c, "a folder", d.host_path);
    }
    if (suffix != "_remote" && suffix != "_readonly" && suffix != "_size_kb") return k.fail("unknown key");
    drive_config& d = drive_entry(c, letter);
    // Line numbers start at 1, so 0 means not set. The first option is the one named if the drive
    // turns out to have no folder.
    if (d.option_at.line == 0) d.option_at = k.place();
    if (suffix == "_remote") return read_bool(k, d.remote);
    if (suffix == "_readonly") return read_bool(k, d.readonly);
    return read_uint(k, DRIVE_MIN_KB, DOS_DRIVE_MAX_KB, d.size_kb);
}

bool read_ide(const key_context& k, machine_config& c) {
    // Names are built and compared until one fits: "secondary_slave_image" matches at channel 1,
    // slave 1, which is entry 3.
    for (int ch = 0; ch < IDE_CHANNELS; ++ch) {
        std::string channel = IDE_CHANNEL_NAMES[size_t(ch)];
        if (k.key == channel + "_irq") {
            uint32_t irq = 0;
            // Read into a local first, because the configuration holds the IRQ as an int and must
            // not change on a bad value.
            if (!read_uint(k, 2, 15, irq)) return false;
            c.ide_irq[size_t(ch)] = int(irq);
            return true;
        }
        for (int slave = 0; slave < 2; ++slave) {
            std::string position = channel + (slave ? "_slave" : "_master");
            ide_position_config& p = c.ide[size_t(ch * 2 + slave)];
            if (k.key == position) {
                std::string v = lower(k.value);
                if (v == "none") p.device = ide_device::none;
                else if (v == "disk") p.device = ide_device::disk;
                else if (v == "cdrom") p.device = ide_device::cdrom;
                else return k.bad_value("none, disk or cdrom");
                return true;
            }
            if (k.key == position + "_image") {
                p.image.clear();
                // Noted even for an empty value, which means no disc. The key then still needs a
                // CD-ROM drive at its position.
                p.image_at = k.place();
                return k.value.empty() || read_host_path(k, c, "a disc image", p.image);
            }
            if (k.key == position + "_tray") {
                std::string v = lower(k.value);
                if (v == "open") p.tray_open = true;
                else if (v == "closed") p.tray_open = false;
                else return k.bad_value("open or closed");
                return true;
            }
            if (k.key == position + "_locked") return read_bool(k, p.locked);
            if (k.key == position + "_interrupt_drq") return read_bool(k, p.interrupt_drq);
            // Pairs a key's suffix with its range and the field it sets through a member pointer,
            // so a further timing needs only a row in the table. A field whose key is absent stays
            // without a value, which is distinct from 0.
            struct timing_key {
                const char* suffix;
                uint32_t min, max;
                std::optional<uint32_t> ide_position_config::*field;
            };
            const timing_key timings[] = {
                {"_spin_up_ms", 0, MAX_SPIN_UP_MS, &ide_position_config::spin_up_ms},
                {"_seek_short_ms", 0, MAX_SEEK_MS, &ide_position_config::seek_short_ms},
                {"_seek_long_ms", 0, MAX_SEEK_MS, &ide_position_config::seek_long_ms},
                {"_max_speed_kbs", MIN_SPEED_KBS, MAX_SPEED_KBS, &ide_position_config::max_speed_kbs},
            };
            for (const auto& t : timings) {
                if (k.key != position + t.suffix) continue;
                uint32_t n = 0;
                if (!read_uint(k, t.min, t.max, n)) return false;
                // Stored only after the range check, so a bad number leaves the setting without a
                // value.
                p.*t.field = n;
                return true;
            }
        }
    }
    return k.fail("unknown key");
}

bool read_card(const key_context& k, machine_config& c) {
    if (k.key == "present") return read_bool(k, c.card_present);
    const char* expects = sound_card_ini_expects(k.key);
    if (!expects) return k.fail("unknown key");
    // A scratch copy that takes the value only to prove that it parses. The settings themselves
    // are kept as text, in the order of the file.
    sound_card_settings check;
    std::string why, value = lower(k.value);
    if (!sound_card_settings_from_ini(k.key, value, check, why)) return k.bad_value(expects);
    // Both the key and the value are stored in lower case.
    c.card_keys.emplace_back(k.key, value);
    return true;
}

bool read_pnp(const key_context& k, machine_config& c) {
    if (k.key != "manager") return k.fail("unknown key");
    return read_bool(k, c.pnp_manager);
}

// One further device of the board a key; the Plug-and-Play services read the section.
bool read_pnp_devices(const key_context& k, machine_config& c) {
    // The parsed device serves only the checks below, and what is stored is the text itself.
    pnp_node device;
    if (!parse_pnp_device(k.value, device)) return k.bad_value("a device such as PNP0400 378/8 irq7 dma3");
    // Ports past FFFFh do not exist on the bus; channel 4 joins the two DMA controllers.
    for (const io_range& r : device.io) {
        // The end of the range may equal the limit: FFF8/8 ends at 10000h and passes, FFF9/8 ends
        // at 10001h and is refused.
        if (uint32_t(r.base) + r.length <= ISA_PORT_LIMIT) continue;
        char range[24];
        std::snprintf(range, sizeof range, "%X/%X", unsigned(r.base), unsigned(r.length));
        return k.fail(std::string("port range ") + range + " passes FFFFh");
    }
    for (uint8_t channel : device.dma)
        if (channel == DMA_CASCADE_CHANNEL) return k.fail("DMA channel 4 is the cascade between the controllers");
    c.other[k.section][k.key] = k.value;
    return true;
}

bool read_test(const key_context& k, machine_config& c) {
    if (k.key != "dma_device") return k.fail("unknown key");
    return read_bool(k, c.test_dma_device);
}

using section_reader = bool (*)(const key_context&, machine_config&);

struct known_section {
    const char* name;
    section_reader read;
};

// A section listed here has its keys checked. A section that is not listed is no error, and its
// keys are kept as plain text.
constexpr known_section KNOWN_SECTIONS[] = {
    {"machine", read_machine}, {"dos", read_dos}, {"windows", read_windows}, {"drives", read_drives},
    {"ide", read_ide},         {"card", read_card}, {"pnp", read_pnp},       {"test", read_test},
    {"pnp_devices", read_pnp_devices},
};

section_reader find_section(const std::string& name) {
    for (const auto& s : KNOWN_SECTIONS)
        if (name == s.name) return s.read;
    return nullptr;
}

// Keys that belong to a device the file must also give, wherever in the file
// it gives it: a drive's options need its folder, a disc image needs a CD-ROM
// at its position.
bool keys_have_their_device(const std::string& file, const machine_config& c, config_error& error) {
    for (const auto& d : c.drives) {
        // An entry without a path was created by an option key alone, so its option place is set
        // and can be named in the message.
        if (!d.host_path.empty()) continue;
        error.message = key_message(file, d.option_at.line, "drives", d.option_at.key,
                                    std::string("drive ") + d.letter + ": has no folder (" + d.letter + " = FOLDER)");
        return false;
    }
    for (size_t i = 0; i < c.ide.size(); ++i) {
        const ide_position_config& p = c.ide[i];
        if (p.image_at.line == 0 || p.device == ide_device::cdrom) continue;
        // Reverses the numbering of the array: entry 3 is 3 / 2 = 1 and 3 % 2 = 1, the secondary
        // slave.
        std::string position = std::string(IDE_CHANNEL_NAMES[i / 2]) + (i % 2 ? "_slave" : "_master");
        error.message = key_message(file, p.image_at.line, "ide", p.image_at.key,
                                    "a disc image needs a CD-ROM drive, and " + position +
                                        (p.device == ide_device::disk ? " is a disk" : " has none") + " (" +
                                        position + " = cdrom)");
        return false;
    }
    return true;
}

}  // namespace

// Fills the configuration without clearing it first, and on failure leaves in it what earlier
// lines have set.
bool parse_machine_ini(const std::string& text, const std::string& file, machine_config& out, config_error& error) {
    // Editors that write UTF-8 may start the file with a byte-order mark.
    constexpr std::string_view BOM = "\xEF\xBB\xBF";
    std::istringstream in(text.starts_with(BOM) ? text.substr(BOM.size()) : text);
    std::string raw, section;
    int line_no = 0;
    std::map<std::string, int> seen;  // section and key → the line that set it
    while (std::getline(in, raw)) {
        ++line_no;
        std::string line = trim(raw);
        // Only whole lines are comments. A semicolon after a value is part of the value.
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        if (line[0] == '[') {
            size_t close = line.find(']');
            // The bracket must close at the very end and enclose something, so "[dos] x" and "[]"
            // are both refused.
            if (close == std::string::npos || close != line.size() - 1 || close == 1) {
                error.message = file + ":" + std::to_string(line_no) + ": bad section header " + quote_text(line);
                return false;
            }
            section = lower(trim(line.substr(1, close - 1)));
            continue;
        }
        // Split at the first equals sign, so a value may contain more of them.
        size_t eq = line.find('=');
        if (eq == std::string::npos || eq == 0) {
            error.message = file + ":" + std::to_string(line_no) + ": expected key = value, found " + quote_text(line);
            return false;
        }
        std::string shown = trim(line.substr(0, eq));
        std::string key = lower(shown);
        std::string value = trim(line.substr(eq + 1));
        // A header of blanks alone also leaves the section empty, and keys below it are refused
        // here too.
        if (section.empty()) {
            error.message = file + ":" + std::to_string(line_no) + ": key " + excerpt(shown) + " outside a section";
            return false;
        }
        // A second value for a key would silently win; the user meant one of them.
        auto [first, fresh] = seen.emplace(section + "\n" + key, line_no);
        // Section and key are joined by a newline, which neither can contain once the text is
        // split into lines, so different pairs cannot collide. Both are in lower case, so "Clock"
        // repeats "clock", even when the section is opened a second time.
        if (!fresh) {
            error.message = file + ":" + std::to_string(line_no) + ": [" + section + "] " + excerpt(shown) +
                            ": set again (first on line " + std::to_string(first->second) + ")";
            return false;
        }
        section_reader read = find_section(section);
        if (!read) {
            // Nothing is checked for an unknown section beyond the form of the line and the ban on
            // repeats.
            out.other[section][key] = value;
            continue;
        }
        key_context k{file, line_no, section, key, shown, value, error};
        if (!read(k, out)) return false;
    }
    // Runs after the last line, because a drive's folder or a position's device may be given below
    // the keys that depend on it.
    return keys_have_their_device(file, out, error);
}

bool load_machine_config(const std::string& dir, machine_config& out, config_error& error,
                         const std::string& keys_file) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // The calls here take an error code, so a path that cannot be examined ends in a message and
    // not in an exception.
    fs::path given = fs::absolute(fs::path(dir), ec);
    if (ec || !fs::exists(given, ec)) {
        error.message = excerpt(dir, PATH_QUOTE_MAX) + ": no such machine directory";
        return false;
    }
    if (!fs::is_directory(given, ec)) {
        error.message = excerpt(dir, PATH_QUOTE_MAX) + " is not a folder (the machine directory)";
        return false;
    }
    // The folder the kernel reaches ("x/link/../m" through the link): every
    // file of the machine is named from this one spelling.
    fs::path root = fs::canonical(given, ec);
    if (ec) {
        error.message = excerpt(dir, PATH_QUOTE_MAX) + ": the machine directory cannot be reached";
        return false;
    }
    // Starts from the defaults, so nothing from an earlier load remains. A directory refused above
    // leaves the caller's configuration as it was.
    out = machine_config{};
    // Must come before the parse, since the drive and image readers resolve their paths against
    // it.
    out.dir = root.string();
    std::string ini_name = (root / "machine.ini").string();
    std::string text, why;
    if (!read_regular_file(ini_name, MAX_INI_BYTES, true, text, why)) {
        // Depends on the exact wording that read_regular_file gives for a missing file. If that
        // changes, the hint is silently lost.
        if (why == "does not exist") why += " (a machine directory holds a machine.ini)";
        error.message = excerpt(ini_name, PATH_QUOTE_MAX) + " " + why;
        return false;
    }
    if (!parse_machine_ini(text, ini_name, out, error)) return false;
    // Waits for the full configuration because the check asks it for the names of the state files.
    // The first bad folder ends the load, reported at the line that named it.
    for (const auto& d : out.drives) {
        std::string problem = drive_folder_problem(out, d.host_path, keys_file);
        if (!problem.empty()) {
            error.message = ini_name + ":" + std::to_string(d.folder_at.line) + ": [drives] " +
                            excerpt(d.folder_at.key) + ": " + problem;
            return false;
        }
    }
    return true;
}

std::string outside_machine_directory(const std::string& value) {
    return quote_text(value) + " is outside the machine directory";
}

// Returns an empty string when the folder can be used, else the reason as the tail of a message.
// Existence and type come first, so the later checks work on a real folder.
std::string drive_folder_problem(const machine_config& c, const std::string& path, const std::string& keys_file) {
    std::string shown = excerpt(path, PATH_QUOTE_MAX);
    struct stat st {};
    // stat follows symbolic links, so a link to a folder counts as a folder.
    if (::stat(path.c_str(), &st) != 0) return "no such folder " + shown;
    if (!S_ISDIR(st.st_mode)) return shown + " is not a folder";
    // What DOS writes on a drive must never land on the machine's own files.
    if (folder_holds(path, c.dir))
        return shown + " holds machine.ini and the machine's state files";
    namespace fs = std::filesystem;
    std::error_code ec;
    // A relative script name is taken from the process's current folder, not from the machine
    // directory. Dots are removed by text alone, and without a script the path stays empty and its
    // checks are skipped.
    fs::path keys = keys_file.empty() ? fs::path() : fs::absolute(keys_file, ec).lexically_normal();
    if (!keys.empty() && folder_holds(path, keys.string()))
        return shown + " holds the key script " + excerpt(keys.string(), PATH_QUOTE_MAX);
    // Opened only to learn whether it can be read. The error number is looked at right after the
    // failure, before another call can change it.
    DIR* d = ::opendir(path.c_str());
    if (!d) return shown + (errno == EACCES ? " cannot be read (permission denied)" : " cannot be read");
    ::closedir(d);
    // Nor on them by another name.
    struct guarded {
        std::string path, what;
    };
    // The checks above compare paths, which cannot reveal a hard link, so these files are looked
    // for in the folder by identity as well.
    std::vector<guarded> files = {{(fs::path(c.dir) / "machine.ini").string(), "machine.ini"}};
    for (const std::string& state : nvram_files(c)) files.push_back({state, "the machine's state file " + state});
    if (!keys.empty()) files.push_back({keys.string(), "the key script " + keys.string()});
    for (const guarded& f : files)
        if (folder_holds_file(path, f.path))
            return shown + " holds another name (a hard link) of " + excerpt(f.what, PATH_QUOTE_MAX);
    std::string first, second;
    // DOS could reach only one of two host files that share a DOS name. The message gives the
    // folder once, taken from the first file, and then the two names.
    if (dos_find_name_clash(path, MAX_DRIVE_DEPTH, first, second)) {
        return "two host files for one DOS name in " + excerpt(fs::path(first).parent_path().string(), PATH_QUOTE_MAX) +
               ": " + excerpt(fs::path(first).filename().string()) + " and " +
               excerpt(fs::path(second).filename().string());
    }
    return {};
}

// Printable ASCII passes through unchanged and other bytes become \x and two hex digits, so a
// message cannot break its line or send control codes to a terminal: byte 1Bh is written \x1B.
std::string message_text(const std::string& text, size_t max) {
    static const char HEX[] = "0123456789ABCDEF";
    std::string out;
    size_t i = 0;
    // The limit counts bytes of the input, not of the result. With a limit of 80, 80 unprintable
    // bytes make 320 characters, plus the dots if more text follows.
    for (; i < text.size() && i < max; ++i) {
        // As an unsigned value the byte shifts to a digit index from 0 to 15, where a negative
        // char would give an index before the table.
        auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c >= 0x7F) {
            out += "\\x";
            out += HEX[c >> 4];
            out += HEX[c & 0x0F];
        } else {
            out += char(c);
        }
    }
    if (i < text.size()) out += "...";
    return out;
}

}  // namespace pc
