/*
 * Builds a machine from its parsed configuration by running a fixed table of attach steps,
 * stopping at the first that fails. The steps share nothing but the machine and the configuration,
 * so a later step finds an earlier one's result in the machine itself, as the Plug-and-Play steps
 * do with m.card. Once all have run, power_on loads the CMOS contents and reports damaged state
 * files as warnings rather than errors. The runner calls check_nvram_saves once before the first
 * power-on and save_nvram after each boot, so a reboot starts from what the previous boot saved.
 */
#include "platform/pcsim/power_on.h"

#include <algorithm>
#include <filesystem>

#include "platform/audio/mixer.h"
#include "platform/bios/bios.h"
#include "platform/bios/mouse.h"
#include "platform/cdrom/disc.h"
#include "platform/chipset/cmos.h"
#include "platform/core/machine.h"
#include "platform/core/state_file.h"
#include "platform/dos/kernel.h"
#include "platform/pnp/isapnp.h"
#include "platform/pnp/services.h"
#include "platform/sound/card.h"
#include "platform/testdev/test_dma.h"

namespace pc {

namespace {

constexpr const char* CMOS_FILE = "cmos.bin";
constexpr const char* ESCD_FILE = "escd.bin";
constexpr uint8_t WINDOWS_3_MAJOR = 3;
constexpr uint8_t WINDOWS_95_MAJOR = 4;
constexpr uint8_t FIRST_DOS_WITH_WINDOWS_95 = 7;

// The result points into c.drives, so it holds only while the configuration is unchanged; null
// means the letter is not configured.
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
    // Both names are checked even when the Plug-and-Play manager is off and escd.bin would not be
    // used. The first problem found ends the check.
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
    // The count goes by the highest letter: a machine with B: but no A: still reports two drives,
    // and the loop below then marks a diskette as inserted only in the second.
    s.floppy_drives = find_drive(c, 'B') ? 2 : find_drive(c, 'A') ? 1 : 0;
    attach_pc_chipset_and_bios(m, s);
    if (c.mouse) attach_mouse(m);
    for (int n = 0; n < 2; ++n)
        if (find_drive(c, char('A' + n)) && m.bios) m.bios->floppy[size_t(n)].inserted = true;
    return true;
}

bool attach_sound_output(machine& m, const machine_config&, std::string&) {
    if (!m.audio) attach_audio_mixer(m);
    return true;
}

bool attach_dos_kernel(machine& m, const machine_config& c, std::string&) {
    dos_settings s;
    s.version_major = c.dos_major;
    s.version_minor = c.dos_minor;
    s.conventional_kb = c.conventional_kb;
    s.windows = c.windows;
    // The Windows major version follows from the DOS one: DOS 6 gives 3, DOS 7 gives 4.
    s.windows_major = c.dos_major >= FIRST_DOS_WITH_WINDOWS_95 ? WINDOWS_95_MAJOR : WINDOWS_3_MAJOR;
    attach_dos(m, s);
    for (const auto& d : c.drives) {
        // The flags are independent and add up: a read-only A: is both removable and
        // write-protected.
        unsigned flags = 0;
        if (d.letter == 'A' || d.letter == 'B') flags |= DRIVE_REMOVABLE;
        if (d.remote) flags |= DRIVE_REMOTE;
        if (d.readonly) flags |= DRIVE_WRITE_PROTECTED;
        dos_map_drive(m, d.letter, d.host_path, flags);
        dos_set_drive_size(m, d.letter, d.size_kb);
    }
    return true;
}

bool attach_ide_drives(machine& m, const machine_config& c, std::string& error) {
    // With no device at any position the step succeeds without attaching an IDE model at all.
    bool any = std::any_of(c.ide.begin(), c.ide.end(),
                           [](const ide_position_config& p) { return p.device != ide_device::none; });
    if (!any) return true;
    std::string at = (std::filesystem::path(c.dir) / "machine.ini").string() + ": [ide] ";
    ide_settings s = ide_settings_from_config(c);
    // The drive is handed the disc opened here, its track files inside the machine folder.
    for (int ch = 0; ch < IDE_CHANNELS; ++ch) {
        for (int pos = 0; pos < 2; ++pos) {
            ide_position_settings& p = s.channel[size_t(ch)].position[size_t(pos)];
            // A CD-ROM drive without an image goes on with no disc. Hard disk images are not
            // opened in this loop; their path reaches attach_ide in the settings.
            if (p.kind != ide_device_kind::cdrom || p.image.empty()) continue;
            disc_open_result disc = open_disc_image(p.image, c.dir);
            if (!disc.disc) {
                // The channel name and the position suffix together spell the key at fault, after
                // the path of machine.ini and the section.
                error = at + IDE_CHANNEL_NAMES[size_t(ch)] + (pos ? "_slave: " : "_master: ") + disc.error;
                return false;
            }
            // Ownership of the opened disc passes into the settings, so the image is not looked up
            // again between this check and the attaching.
            p.disc = std::move(disc.disc);
        }
    }
    ide_attach_result r = attach_ide(m, s);
    if (!r.ok) error = at + r.error;
    return r.ok;
}

bool attach_card(machine& m, const machine_config& c, std::string&) {
    if (!c.card_present) return true;
    sound_card_settings s;
    std::string unused;
    // The configured keys are applied one by one over the card's default settings, so a key that
    // is absent keeps its default. Messages from this pass are dropped, and the step does not
    // fail.
    for (const auto& [key, value] : c.card_keys) sound_card_settings_from_ini(key, value, s, unused);
    attach_sound_card(m, s);
    return true;
}

bool attach_isapnp_ports(machine& m, const machine_config&, std::string&) {
    isa_pnp_bus& bus = attach_isapnp(m);
    // The bus is attached even without a sound card; m.card is set only if the card step has
    // already run.
    if (m.card) isapnp_add_card(bus, sound_card_isapnp_ops(*m.card));
    return true;
}

bool attach_pnp_services(machine& m, const machine_config& c, std::string& error) {
    pnp_config p = pnp_config_from_machine(c);
    // The defaults come from the attached card's own settings, not from the raw keys, which is why
    // the card must exist by now.
    if (m.card) p.card_defaults = pnp_resources_from_card(m.card->settings.devices);
    const pnp_services& s = attach_pnp(m, p);
    if (s.escd_unsaved) error = p.escd_path + ": cannot be saved";
    return !s.escd_unsaved;
}

bool attach_test_devices(machine& m, const machine_config& c, std::string&) {
    if (c.test_dma_device) attach_test_dma_device(m);
    return true;
}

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

}  // namespace

ide_settings ide_settings_from_config(const machine_config& c) {
    ide_settings s;
    for (int ch = 0; ch < IDE_CHANNELS; ++ch) {
        ide_channel_settings& channel = s.channel[size_t(ch)];
        channel.irq = c.ide_irq[size_t(ch)];
        for (int pos = 0; pos < 2; ++pos) {
            // The configuration keeps the positions in one flat list, two to a channel: channel 1,
            // slave is entry 1 * 2 + 1 = 3.
            const ide_position_config& p = c.ide[size_t(ch * 2 + pos)];
            ide_position_settings& out = channel.position[size_t(pos)];
            out.kind = p.device == ide_device::disk    ? ide_device_kind::disk
                       : p.device == ide_device::cdrom ? ide_device_kind::cdrom
                                                       : ide_device_kind::none;
            out.image = p.image;
            out.tray_open = p.tray_open;
            out.locked = p.locked;
            out.interrupt_drq = p.interrupt_drq;
            // A timing that is not configured leaves the model's default in place. The value is
            // converted before the multiplication so that the product is computed in sim_ns: 5 ms
            // becomes 5,000,000 ns.
            if (p.spin_up_ms) out.mechanics.spin_up_ns = sim_ns(*p.spin_up_ms) * NS_PER_MS;
            if (p.seek_short_ms) out.mechanics.seek_short_ns = sim_ns(*p.seek_short_ms) * NS_PER_MS;
            if (p.seek_long_ms) out.mechanics.seek_long_ns = sim_ns(*p.seek_long_ms) * NS_PER_MS;
            if (p.max_speed_kbs) out.mechanics.max_speed_kbs = uint16_t(*p.max_speed_kbs);
        }
    }
    return s;
}

char boot_drive(const machine_config& c) { return find_drive(c, 'C') ? 'C' : 'A'; }

// On false, the parts attached by earlier steps stay in the machine; run_pcsim then drops it
// without saving its state. Warnings are appended and not cleared, so the caller's list grows over
// several boots.
bool power_on(machine& m, const machine_config& c, std::string& error, std::vector<std::string>* warnings) {
    // Read before the steps: the Plug-and-Play services put fresh data in place of damaged.
    std::string escd_path = pnp_config_from_machine(c).escd_path;
    std::vector<uint8_t> escd;
    // A missing file is not damage, so existence is tested before the trial load. The bytes read
    // serve only this test and are not handed on.
    bool escd_damaged = !escd_path.empty() && std::filesystem::exists(escd_path) && !load_escd_file(escd_path, escd);
    for (const auto& step : POWER_ON_STEPS)
        if (!step.attach(m, c, error)) return false;
    std::string cmos_path = (std::filesystem::path(c.dir) / CMOS_FILE).string();
    // A failed load counts as damage only when the file is there, so a new machine folder gives no
    // warning.
    bool cmos_damaged = m.cmos && !cmos_load(m, cmos_path) && std::filesystem::exists(cmos_path);
    // As a BIOS says it at power-on, and goes on.
    if (warnings && escd_damaged) warnings->push_back(escd_path + ": no valid configuration data; defaults loaded");
    if (warnings && cmos_damaged)
        warnings->push_back(cmos_path + ": CMOS checksum error; defaults loaded");
    return true;
}

std::vector<std::string> nvram_files(const machine_config& c) {
    return {(std::filesystem::path(c.dir) / CMOS_FILE).string(), (std::filesystem::path(c.dir) / ESCD_FILE).string()};
}

bool check_nvram_saves(const machine_config& c, std::string& error) {
    std::vector<std::string> saved = {(std::filesystem::path(c.dir) / CMOS_FILE).string()};
    // Unlike nvram_files, this takes the ESCD only when the machine keeps one; an empty path means
    // it does not.
    if (std::string escd = pnp_config_from_machine(c).escd_path; !escd.empty()) saved.push_back(escd);
    for (const std::string& path : saved) {
        std::string problem = state_file_save_problem(path);
        if (problem.empty()) continue;
        error = path + ": cannot be saved: " + problem;
        return false;
    }
    return true;
}

bool save_nvram(machine& m, const machine_config& c, std::string& error) {
    std::string path = (std::filesystem::path(c.dir) / CMOS_FILE).string();
    // Only the CMOS is written here; trouble saving the ESCD is reported by attach_pnp_services. A
    // machine without a CMOS has nothing to save and counts as success.
    if (!m.cmos || cmos_save(m, path)) return true;
    error = path + ": cannot be saved";
    return false;
}

// Depends on the configuration alone, so power_on, check_nvram_saves and the attach step all
// arrive at the same ESCD path.
pnp_config pnp_config_from_machine(const machine_config& mc) {
    pnp_config c;
    c.manager = mc.pnp_manager;
    c.card_present = mc.card_present;
    // Only a board with the services keeps configuration data.
    c.escd_path = mc.dir.empty() || !mc.pnp_manager ? std::string() : mc.dir + "/" + ESCD_FILE;
    for (int ch = 0; ch < IDE_CHANNELS; ++ch) {
        bool used = mc.ide[size_t(ch * 2)].device != ide_device::none ||
                    mc.ide[size_t(ch * 2 + 1)].device != ide_device::none;
        // The system board has the primary channel; the card's interface is the secondary.
        bool exists = ch == 0 || (used && !(ch == 1 && mc.card_present));
        // Channel 0 is listed even when empty. With a card present and devices on channels 1 and
        // 2, nodes are made for 0 and 2 only.
        if (!exists) continue;
        pnp_node n;
        n.device_id = IDE_CHANNEL_PNP_ID;
        uint16_t base = IDE_CHANNEL_BASES[size_t(ch)];
        n.io = {{base, ATA_COMMAND_BLOCK_PORTS}, {ide_control_port(base), ATA_CONTROL_BLOCK_PORTS}};
        n.irq = {uint8_t(mc.ide_irq[size_t(ch)])};
        c.other_devices.push_back(n);
    }
    // The standard resources of COM1 (3F8h, IRQ 4) and COM2 (2F8h, IRQ 3), listed whatever the
    // configuration says.
    c.other_devices.push_back({SERIAL_PORT_PNP_ID, 0, NODE_CONFIGURED, {{0x3F8, 8}}, {4}, {}});
    c.other_devices.push_back({SERIAL_PORT_PNP_ID, 0, NODE_CONFIGURED, {{0x2F8, 8}}, {3}, {}});
    auto it = mc.other.find("pnp_devices");
    if (it != mc.other.end()) {
        for (const auto& [name, value] : it->second) {
            pnp_node n;
            // An entry that does not parse is left out, and the remaining ones are still added.
            if (parse_pnp_device(value, n)) c.other_devices.push_back(n);
        }
    }
    return c;
}

}  // namespace pc
