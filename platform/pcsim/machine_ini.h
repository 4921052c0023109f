// The machine directory's machine.ini, read into one record that every part of
// the simulated PC configures itself from.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/clock.h"
#include "platform/dos/kernel.h"  // windows_mode
#include "platform/realmode/ide_channels.h"

namespace pc {

enum class ide_device { none, disk, cdrom };

constexpr int IDE_CHANNELS = IDE_CHANNEL_COUNT;
constexpr int IDE_POSITIONS = 2 * IDE_CHANNELS;
// primary_master, primary_slave, secondary_master, ... quaternary_slave
extern const std::array<const char*, IDE_CHANNELS> IDE_CHANNEL_NAMES;

// Where machine.ini sets a host path, for the checks made once the file is read.
struct ini_place {
    int line = 0;
    std::string key;  // as the file writes it
};

struct drive_config {
    char letter = 'C';
    std::string host_path;  // absolute
    ini_place folder_at;
    ini_place option_at;    // the drive's first <letter>_ key, for one without a folder
    bool remote = false;
    bool readonly = false;  // a write-protected diskette
    uint32_t size_kb = 0;   // capacity; 0: the default of the drive's kind
};

struct ide_position_config {
    ide_device device = ide_device::none;
    std::string image;      // absolute host path of a CD-ROM's disc (ISO or CUE), or empty
    ini_place image_at;     // the image key; line 0: none
    bool tray_open = false;
    bool locked = false;
    bool interrupt_drq = false;
    // Drive timing; unset keeps the IDE model's default.
    std::optional<uint32_t> spin_up_ms, seek_short_ms, seek_long_ms, max_speed_kbs;
};

struct machine_config {
    std::string dir;  // the machine directory, absolute

    // [machine]
    std::optional<clock_mode> clock;  // unset: run_clock_mode decides by the display
    uint32_t conventional_kb = 640;
    uint32_t extended_kb = 7168;
    uint32_t max_seconds = 3600;  // simulated-time bound of one run
    bool mouse = true;            // a mouse and its INT 33h driver

    // [dos]
    uint8_t dos_major = 6;
    uint8_t dos_minor = 22;

    // [windows]
    windows_mode windows = windows_mode::none;

    // [drives], in letter order
    std::vector<drive_config> drives;

    // [ide]: index = channel * 2 + (slave ? 1 : 0)
    std::array<ide_position_config, IDE_POSITIONS> ide{};
    std::array<int, IDE_CHANNELS> ide_irq = IDE_DEFAULT_IRQS;

    // [card], [pnp]
    bool card_present = false;
    // The card model's own [card] keys (ports, IRQs, codec, faults), in file order;
    // checked while reading, applied when the card is attached.
    std::vector<std::pair<std::string, std::string>> card_keys;
    bool pnp_manager = false;

    // [test]: devices that only the platform's own tests use
    bool test_dma_device = false;

    // Sections kept for the parts that read them: [pnp_devices] (each entry
    // checked here) and those this reader does not know.
    std::map<std::string, std::map<std::string, std::string>> other;
};

// Why machine.ini or the machine directory cannot be used, as one line naming
// the file and key at fault.
struct config_error {
    std::string message;
};

// Reads DIR/machine.ini and checks every drive folder as drive_folder_problem
// does. Returns false with `error` set.
bool load_machine_config(const std::string& dir, machine_config& out, config_error& error,
                         const std::string& keys_file = {});

// Why a host folder inside the machine directory cannot be a drive (a
// [drives] folder or a key script's diskette), or empty: it must be a
// readable folder with no two host files for one DOS name (in it or below),
// and hold neither the machine directory (machine.ini, the state files) nor
// the key script `keys_file` (empty: none), found by identity with links
// followed, for DOS would write over them.
std::string drive_folder_problem(const machine_config& c, const std::string& path, const std::string& keys_file);

// The reason for a host path of machine.ini or a key script that leads out
// of the machine directory (machine_folder_path).
std::string outside_machine_directory(const std::string& value);

// The same over the text of an ini file; `file` names it in messages. Drive
// folders and disc images are resolved against out.dir and refused when they
// lie outside it as written; the disk is not looked at.
bool parse_machine_ini(const std::string& text, const std::string& file, machine_config& out,
                       config_error& error);

// Text as one line of a message: control and non-ASCII bytes as \xNN, at
// most `max` bytes of it ("..." after a cut).
std::string message_text(const std::string& text, size_t max = std::string::npos);

}  // namespace pc
