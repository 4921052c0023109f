/*
 * Brings a simulated PC up in two stages that share the machine object. power_on runs a fixed
 * table of attach steps over the configuration, stops at the first that fails, and then loads the
 * CMOS contents; later steps look at what earlier ones attached. boot needs a machine that is
 * powered on, since it works through the DOS drives mapped there: it attaches the command
 * processor, carries out CONFIG.SYS and then runs AUTOEXEC.BAT. save_nvram writes the CMOS
 * contents back to the file power_on reads.
 */
#include "platform/pcsim/boot.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/audio/mixer.h"
#include "platform/bios/bios.h"
#include "platform/bios/mouse.h"
#include "platform/chipset/cmos.h"
#include "platform/core/machine.h"
#include "platform/core/state_file.h"
#include "platform/dos/kernel.h"
#include "platform/ide/ide.h"
#include "platform/pnp/isapnp.h"
#include "platform/pnp/services.h"
#include "platform/sound/card.h"
#include "platform/dosrt/dos.h"
#include "platform/pcsim/command.h"
#include "platform/pcsim/drivers.h"
#include "platform/pcsim/test_dma.h"
#include "platform/pcsim/text.h"

namespace pc {

namespace {

constexpr const char* CMOS_FILE = "cmos.bin";
constexpr const char* ESCD_FILE = "escd.bin";
constexpr uint8_t WINDOWS_3_MAJOR = 3;
constexpr uint8_t WINDOWS_95_MAJOR = 4;
constexpr uint8_t FIRST_DOS_WITH_WINDOWS_95 = 7;


// Letters are compared as they are, so callers pass capitals. The result points into the
// configuration and is null when the drive is not configured.
const drive_config* find_drive(const machine_config& c, char letter) {
    for (const auto& d : c.drives)
        if (d.letter == letter) return &d;
    return nullptr;
}

// ---- the attach steps of power-on, in order ------------------------------------
// Each returns false with `error` naming the machine.ini key at fault.

// The state kept in the machine folder is read and written only as regular
// files there: never through a link, never from a device or a directory.
bool check_state_files(machine&, const machine_config& c, std::string& error) {
    // Runs as the first step, so a bad file stops power-on before any device is attached.
    for (const char* name : {CMOS_FILE, ESCD_FILE}) {
        std::string path = (std::filesystem::path(c.dir) / name).string();
        std::string problem = state_file_problem(path);
        if (problem.empty()) continue;
        error = path + " " + problem + "; the machine keeps its " + name + " only as a regular file";
        return false;
    }
    return true;
}

bool attach_board(machine& m, const machine_config& c, std::string&) {
    bios_settings s;
    s.conventional_kb = uint16_t(c.conventional_kb);
    s.extended_kb = uint16_t(c.extended_kb);
    // The count follows the highest letter: a configuration with B: but no A: still reports two
    // drives.
    s.floppy_drives = find_drive(c, 'B') ? 2 : find_drive(c, 'A') ? 1 : 0;
    attach_pc_chipset_and_bios(m, s);
    if (c.mouse) attach_mouse(m);
    // Drive letter and BIOS slot go together, A: with 0 and B: with 1. A mapped letter counts as a
    // diskette in the drive.
    for (int n = 0; n < 2; ++n)
        if (find_drive(c, char('A' + n)) && m.bios) m.bios->floppy[size_t(n)].inserted = true;
    return true;
}

bool attach_sound_output(machine& m, const machine_config&, std::string&) {
    // A mixer that is already attached is kept.
    if (!m.audio) attach_audio_mixer(m);
    return true;
}

bool attach_dos_kernel(machine& m, const machine_config& c, std::string&) {
    dos_settings s;
    s.version_major = c.dos_major;
    s.version_minor = c.dos_minor;
    s.conventional_kb = c.conventional_kb;
    s.windows = c.windows;
    // DOS 7 and later pair with Windows major version 4, earlier ones with 3: a dos_major of 6
    // gives 3.
    s.windows_major = c.dos_major >= FIRST_DOS_WITH_WINDOWS_95 ? WINDOWS_95_MAJOR : WINDOWS_3_MAJOR;
    attach_dos(m, s);
    for (const auto& d : c.drives) {
        unsigned flags = 0;
        // The flags add up, so a read-only A: is both removable and write-protected.
        if (d.letter == 'A' || d.letter == 'B') flags |= DRIVE_REMOVABLE;
        if (d.remote) flags |= DRIVE_REMOTE;
        if (d.readonly) flags |= DRIVE_WRITE_PROTECTED;
        dos_map_drive(m, d.letter, d.host_path, flags);
        dos_set_drive_size(m, d.letter, d.size_kb);
    }
    return true;
}

bool attach_ide_drives(machine& m, const machine_config& c, std::string& error) {
    bool any = std::any_of(c.ide.begin(), c.ide.end(),
                           [](const ide_position_config& p) { return p.device != ide_device::none; });
    // With no device in any position no controller is attached at all, and that counts as success.
    if (!any) return true;
    ide_attach_result r = attach_ide(m, ide_settings_from_config(c));
    if (!r.ok) error = (std::filesystem::path(c.dir) / "machine.ini").string() + ": [ide] " + r.error;
    return r.ok;
}

bool attach_card(machine& m, const machine_config& c, std::string&) {
    if (!c.card_present) return true;
    sound_card_settings s;
    std::string unused;
    for (const auto& [key, value] : c.card_keys) sound_card_settings_from_ini(key, value, s, unused);
    attach_sound_card(m, s);
    return true;
}

bool attach_isapnp_ports(machine& m, const machine_config&, std::string&) {
    isa_pnp_bus& bus = attach_isapnp(m);
    // The card joins the bus only if it is already attached, so this step must stay after the
    // sound card's; run earlier, it would find no card and still succeed.
    if (m.card) isapnp_add_card(bus, sound_card_isapnp_ops(*m.card));
    return true;
}

bool attach_pnp_services(machine& m, const machine_config& c, std::string&) {
    attach_pnp_for_machine(m, c);
    return true;
}

bool attach_test_devices(machine& m, const machine_config& c, std::string&) {
    if (c.test_dma_device) attach_test_dma_device(m);
    return true;
}

// All steps share one signature so that a table can hold them; those that cannot fail leave
// `error` unnamed.
struct attach_step {
    const char* what;
    bool (*attach)(machine&, const machine_config&, std::string& error);
};

// The BIOS comes before the IDE drives (it serves drive 80h through them), DOS
// and the card before the Plug-and-Play services (which chain DOS's INT 2Fh
// and configure the card).
constexpr attach_step POWER_ON_STEPS[] = {
    {"state files", check_state_files},
    {"system board and BIOS", attach_board},
    {"sound output", attach_sound_output},
    {"DOS", attach_dos_kernel},
    {"IDE drives", attach_ide_drives},
    {"sound card", attach_card},
    {"Plug-and-Play ports", attach_isapnp_ports},
    {"Plug-and-Play services", attach_pnp_services},
    {"test devices", attach_test_devices},
};

// ---- CONFIG.SYS ----------------------------------------------------------------

// Directives DOS knows that change nothing this machine models.
constexpr const char* ACCEPTED_DIRECTIVES[] = {
    "BREAK", "BUFFERS", "COUNTRY", "DOS", "DRIVPARM", "FCBS", "FILES", "INSTALL", "INSTALLHIGH", "NUMLOCK",
    "SET", "SHELL", "STACKS", "SWITCHES", "MENUITEM", "MENUDEFAULT", "MENUCOLOR", "SUBMENU", "INCLUDE",
};

// An exact comparison, so the name must arrive in capitals; run_config_sys sees to that.
bool accepted_directive(const std::string& name) {
    for (const char* d : ACCEPTED_DIRECTIVES)
        if (name == d) return true;
    return false;
}

void report_config_line(machine& m, const std::string& first_line, int line_no) {
    console_say(m, "\n" + first_line + "\nError in CONFIG.SYS line " + std::to_string(line_no) + "\n");
}

// `options` is what stands between the directive and "=" (DEVICEHIGH's /L:, or SIZE).
void run_device_line(machine& m, const std::string& directive, const std::string& options, const std::string& value,
                     int line_no) {
    std::string text = trim_line(value);
    // DEVICEHIGH SIZE=nnnn path: the size goes, the driver line stays.
    if (upper_case(trim_line(options)) == "SIZE") {
        // The caller split the line at its first "=", so "DEVICEHIGH SIZE=1000 C:\A.SYS" arrives
        // as option "SIZE" and value "1000 C:\A.SYS". Dropping the first word leaves the driver's
        // path; with no blank nothing is left.
        size_t blank = text.find_first_of(" \t");
        text = blank == std::string::npos ? "" : trim_line(text.substr(blank));
    }
    // Only for the message: the path ends at the first blank or slash, while the loader gets the
    // whole text with the driver's switches. If there is no path, the message names the directive.
    std::string path = text.substr(0, text.find_first_of(" \t/"));
    if (load_device_driver(m, text) == driver_load_result::bad_or_missing)
        report_config_line(m, "Bad or missing " + (path.empty() ? directive : path), line_no);
}

}  // namespace

ide_settings ide_settings_from_config(const machine_config& c) {
    ide_settings s;
    for (int ch = 0; ch < IDE_CHANNELS; ++ch) {
        ide_channel_settings& channel = s.channel[size_t(ch)];
        channel.irq = c.ide_irq[size_t(ch)];
        for (int pos = 0; pos < 2; ++pos) {
            // The configuration lists positions in one flat row, two to a channel: channel 1,
            // position 1 is entry 3.
            const ide_position_config& p = c.ide[size_t(ch * 2 + pos)];
            ide_position_settings& out = channel.position[size_t(pos)];
            out.kind = p.device == ide_device::disk    ? ide_device_kind::disk
                       : p.device == ide_device::cdrom ? ide_device_kind::cdrom
                                                       : ide_device_kind::none;
            out.image = p.image;
            out.tray_open = p.tray_open;
            out.locked = p.locked;
            out.interrupt_drq = p.interrupt_drq;
            // A timing that is not configured keeps the model's default. The value is converted
            // before multiplying, so the product is formed in sim_ns and not in the setting's own
            // type.
            if (p.spin_up_ms) out.mechanics.spin_up_ns = sim_ns(*p.spin_up_ms) * NS_PER_MS;
            if (p.seek_short_ms) out.mechanics.seek_short_ns = sim_ns(*p.seek_short_ms) * NS_PER_MS;
            if (p.seek_long_ms) out.mechanics.seek_long_ns = sim_ns(*p.seek_long_ms) * NS_PER_MS;
            if (p.max_speed_kbs) out.mechanics.max_speed_kbs = uint16_t(*p.max_speed_kbs);
        }
    }
    return s;
}

// Falls back to A: without checking that it is configured.
char boot_drive(const machine_config& c) { return find_drive(c, 'C') ? 'C' : 'A'; }

bool power_on(machine& m, const machine_config& c, std::string& error) {
    // The first failing step ends power-on with its error. Devices attached before it stay in
    // place, so the machine is then only partly built.
    for (const auto& step : POWER_ON_STEPS)
        if (!step.attach(m, c, error)) return false;
    // Loaded only once all steps have succeeded, from the path check_state_files has already
    // checked.
    if (m.cmos) cmos_load(m, (std::filesystem::path(c.dir) / CMOS_FILE).string());
    return true;
}

void save_nvram(machine& m, const machine_config& c) {
    if (m.cmos) cmos_save(m, (std::filesystem::path(c.dir) / CMOS_FILE).string());
}

void run_config_sys(machine& m, const std::string& dos_path) {
    std::string host = dos_host_path(m, dos_path);
    // Binary mode passes 1Ah and carriage returns through unchanged on any host.
    std::ifstream in(host, std::ios::binary);
    // A missing or unreadable CONFIG.SYS is no error; the boot simply goes on without it.
    if (host.empty() || !in) return;
    std::stringstream text;
    text << in.rdbuf();
    std::istringstream lines(text.str());
    std::string raw;
    int line_no = 0;
    while (std::getline(lines, raw)) {
        // Counted before any line is skipped, so a reported number matches the file with its blank
        // lines and comments.
        ++line_no;
        if (size_t eof = raw.find('\x1A'); eof != std::string::npos) raw.resize(eof);
        std::string line = trim_line(raw);
        if (line.empty() || line[0] == ';' || line[0] == '[') continue;
        // The directive may end at a slash as well: "DEVICEHIGH/L:1=C:\X.SYS" splits into
        // "DEVICEHIGH", options "/L:1" and value "C:\X.SYS".
        size_t cut = line.find_first_of("= \t/");
        std::string directive = upper_case(line.substr(0, cut));
        std::string options, value;
        if (size_t eq = line.find('='); eq != std::string::npos) {
            // Only the first "=" divides the line; later ones stay in the value. As "=" is one of
            // the characters that end the directive, `cut` is never beyond `eq`, and when they are
            // equal the options stay empty.
            value = line.substr(eq + 1);
            if (cut < eq) options = line.substr(cut, eq - cut);
        }
        if (directive == "REM" || accepted_directive(directive)) continue;
        if (directive == "DEVICE" || directive == "DEVICEHIGH") {
            run_device_line(m, directive, options, value, line_no);
        } else if (directive == "LASTDRIVE") {
            std::string v = upper_case(trim_line(value));
            // This is the limit next_free_letter observes when CD-ROM drives get their letters, so
            // it must be set before AUTOEXEC.BAT starts that program.
            if (v.size() == 1 && v[0] >= 'A' && v[0] <= 'Z') device_chain_of(m).last_drive = v[0];
            else report_config_line(m, "Invalid LASTDRIVE", line_no);
        } else {
            report_config_line(m, "Unrecognized command in CONFIG.SYS", line_no);
        }
    }
}

void boot(machine& m, const machine_config& c) {
    attach_command_processor(m);
    char drive = boot_drive(c);
    // DOS counts drives from 0, so C: is 2.
    dos::set_drive(drive - 'A');
    std::string root = std::string(1, drive) + ":\\";
    dos_set_master_env(m, "COMSPEC", root + "COMMAND.COM");
    // Must come before AUTOEXEC.BAT: programs started there, such as the CD-ROM extensions, look
    // for the device drivers loaded here.
    run_config_sys(m, root + "CONFIG.SYS");
    std::string autoexec = root + "AUTOEXEC.BAT";
    // Without an AUTOEXEC.BAT the boot ends here, with no message.
    if (!dos_host_path(m, autoexec).empty()) run_batch_file(m, autoexec, {});
}

}  // namespace pc
