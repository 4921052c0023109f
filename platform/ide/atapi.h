// The ATAPI CD-ROM drive: packets, sense, tray and lock, audio play. Its
// mechanics (mechanics.h) time what it does; the disc (platform/cdrom) holds the data.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/audio/mixer.h"
#include "platform/cdrom/disc.h"
#include "platform/ide/ide.h"
#include "platform/ide/task_file.h"
#include "platform/realmode/atapi_codes.h"

namespace pc {

struct sense_data {
    uint8_t key = SK_NO_SENSE;
    uint8_t asc = 0;
    uint8_t ascq = 0;
    bool operator==(const sense_data&) const = default;
};

enum class audio_state { none, playing, paused, completed };

// A sector read (READ(10) or READ CD) in progress: one sector per DRQ block.
struct sector_read_state {
    bool active = false;
    uint32_t lba = 0;          // next sector
    uint32_t remaining = 0;
    uint32_t done = 0;
    bool cooked = true;        // READ(10)
    uint8_t read_cd_fields = 0;  // READ CD byte 9
    sim_ns next_ready = 0;     // when the next sector is under the head
    sim_ns sector_ns = 0;
    uint32_t buffer_lba = 0;     // the sectors in the drive's buffer
    uint32_t buffer_sectors = 0;
};

struct audio_play_state {
    audio_state state = audio_state::none;
    uint32_t start_lba = 0;    // position at started_at
    uint32_t end_lba = 0;      // first sector not played
    sim_ns started_at = 0;     // audio begins here (after the seek)
    uint32_t paused_lba = 0;
    // CD audio control page: output port 0 (left) and 1 (right) selection and volume.
    std::array<uint8_t, 4> selection{0x01, 0x02, 0x00, 0x00};
    std::array<uint8_t, 4> volume{0xFF, 0xFF, 0x00, 0x00};
    // Rendering cache.
    uint32_t cached_lba = UINT32_MAX;
    std::array<uint8_t, CD_RAW_SECTOR_BYTES> cached{};
    audio_source_handle source;
    bool source_added = false;
};

// What the host's next data-port block belongs to.
enum class pio_phase { none, packet, identify, answer, sector, parameter_list };

struct atapi_drive {
    machine* m = nullptr;
    ata_device* dev = nullptr;
    drive_mechanics mech;
    bool interrupt_drq = false;
    std::string model, revision;

    // Medium and tray.
    std::shared_ptr<cd_disc> disc;  // the same disc may stay in the drive of the next power-on
    bool tray_open = false;
    bool locked = false;
    bool medium_unreadable = false;

    // Spindle and head.
    bool spinning = false;
    sim_ns ready_at = 0;     // spin-up ends
    uint32_t head_lba = 0;
    bool seek_complete = true;  // DSC
    uint16_t speed_kbs = DEFAULT_MAX_SPEED_KBS;
    uint8_t inactivity_timer = 0;
    event_handle dsc_event;

    // Sense.
    bool unit_attention = false;
    sense_data attention;
    sense_data last;  // of the last command, for REQUEST SENSE

    // The command in progress.
    pio_phase phase = pio_phase::none;
    std::array<uint8_t, 12> packet{};
    std::vector<uint8_t> answer;
    size_t answer_sent = 0;
    uint16_t byte_limit = 0;
    sector_read_state read;
    std::vector<uint8_t> read_buffer;  // read.buffer_sectors sectors, cooked or raw as the read

    audio_play_state audio;
};

// ---- between the packet protocol (atapi.cpp), the command set
// (atapi_commands.cpp) and audio play (cd_audio.cpp) --------------------------

// What a packet command does after the drive has taken it.
struct command_outcome {
    enum kind { status, data_in, data_out, sector_read } what = status;
    sense_data sense;            // status: CHECK CONDITION when the key is not 0
    std::vector<uint8_t> data;   // data_in: the answer, already cut to the allocation length
    size_t out_bytes = 0;        // data_out: the parameter list expected in one block
    sim_ns delay_ns = 0;         // beyond the command time (spin-up, seek)
};

command_outcome check_condition(uint8_t key, uint8_t asc, uint8_t ascq = 0);
command_outcome not_ready(uint8_t asc, uint8_t ascq);
command_outcome illegal_request(uint8_t asc);
command_outcome answer(std::vector<uint8_t> full, uint32_t allocation);
command_outcome success(sim_ns delay_ns = 0);

struct command_info {
    uint8_t opcode;
    const char* name;
    uint8_t flags;
    command_outcome (*run)(atapi_drive& d);
};
constexpr uint8_t CMD_NEEDS_MEDIUM = 0x01;     // not ready without a readable disc
constexpr uint8_t CMD_KEEPS_ATTENTION = 0x02;  // runs with a unit attention pending
const command_info* find_command(uint8_t opcode);

// The parameter list of MODE SELECT(10) once it has arrived.
command_outcome apply_mode_parameters(atapi_drive& d, const std::vector<uint8_t>& list);
// The bytes READ CD sends for one sector with the given field bits (byte 9).
bool read_cd_payload(const cd_disc& disc, uint32_t lba, uint8_t fields, std::vector<uint8_t>& out);  // false: a host read error
// The same from the raw sector already read.
void read_cd_fields(const cd_disc& disc, uint32_t lba, uint8_t fields, std::span<const uint8_t> raw, std::vector<uint8_t>& out);
uint32_t read_cd_sector_bytes(const cd_track& t, uint8_t fields);

bool medium_present(const atapi_drive& d);
// Why the disc cannot be read (tray open, no disc, unreadable); key 0 when it can.
sense_data medium_sense(const atapi_drive& d);
// Spins the disc up if it is not turning; the time until it is ready.
sim_ns spin_wait_ns(atapi_drive& d);
uint32_t sector_count(const atapi_drive& d);

// Audio play.
void play_audio(atapi_drive& d, uint32_t start_lba, uint32_t end_lba, sim_ns starts_at);
void update_play(atapi_drive& d);      // notices the end of a play
void stop_audio(atapi_drive& d);       // a read, a seek, the tray, a reset
bool pause_audio(atapi_drive& d);      // false: nothing to pause
bool resume_audio(atapi_drive& d);     // false: nothing paused
uint32_t current_position(atapi_drive& d);
// The audio status for READ SUB-CHANNEL; "completed" is told once.
uint8_t take_audio_status(atapi_drive& d);

}  // namespace pc
