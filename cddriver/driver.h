// The CD-ROM driver's resident state: one `driver` record per loaded copy, the
// per-drive `drive_unit` records, the revision record that tells the two
// deliverables apart, and the entries every part of the driver calls.
#pragma once
#include <array>
#include <cstdint>
#include <span>

#include "platform/dosrt/cd_address.h"
#include "platform/dosrt/dos.h"
#include "platform/dosrt/far_record.h"
#include "platform/realmode/bios_data.h"
#include "platform/realmode/cdrom_requests.h"
#include "platform/realmode/ide_channels.h"
#include "platform/realmode/pic_ports.h"

namespace cddriver {

// The request records and CD addresses every part of the driver speaks.
using namespace cdreq;
using dos::far_addr;
using pc::field;
using dos::CD_COOKED_SECTOR_BYTES;
using dos::CD_FRAMES_PER_MINUTE;
using dos::CD_FRAMES_PER_SECOND;
using dos::CD_HSG_OFFSET;
using dos::CD_RAW_SECTOR_BYTES;
using dos::frames_to_redbook;
using dos::hsg_to_redbook;
using dos::pack_redbook;
using dos::redbook_frames;
using dos::redbook_to_hsg;
using dos::to_bcd;

// ---- revisions -------------------------------------------------------------------
struct revision {
    const char* banner;           // first line of the load report, CR LF included
    const char* model_label;      // the /M line's label
    char loaded_name[9];          // device name as loaded
    uint8_t default_speed;        // speed code
    bool reset_settle_wait;       // fixed wait after DEVICE RESET
    bool name_overlays_loaded;    // /D: writes only what it gives over the loaded name
    bool has_hook_switch;         // /H: and the DOS-version rule for the INT 13h hook
    bool int13_hook_direct;       // hooks INT 13h in the vector table, not through DOS
    bool single_settle_loop;      // probe settle: one loop of count * 256 + 255 rounds
};
extern const revision REVISION_100;  // QLFN.SYS
extern const revision REVISION_110;  // QLFNX.SYS

// ---- sizes and constants -------------------------------------------------------------
constexpr int MAX_UNITS = 8;
constexpr int CHANNELS = pc::IDE_CHANNEL_COUNT;
constexpr uint16_t TOC_BYTES = 804;          // header + 100 descriptors
constexpr uint16_t TOC_DESCRIPTORS = 100;
constexpr uint16_t SESSION_INFO_BYTES = 12;
constexpr uint16_t SENSE_BYTES = 18;
constexpr uint8_t INVALID = 0xFF;            // toc_owner / session_info_state

// Offsets of the resident part in the driver's segment. The entries sit just past
// the header; the drive records follow the resident code and data.
constexpr uint16_t STRATEGY_OFFSET = 0x0016;
constexpr uint16_t INTERRUPT_OFFSET = 0x001B;
constexpr uint16_t RESIDENT_BASE_BYTES = 0x1400;  // header, code, tables, stack
constexpr uint16_t DRIVE_UNIT_BYTES = 862;         // one drive_unit as laid out resident

enum play_states : uint8_t { PLAY_IDLE = 0, PLAY_PLAYING = 1, PLAY_PAUSED = 2 };

struct drive_unit {
    std::array<uint8_t, TOC_BYTES> toc{};
    std::array<uint8_t, SESSION_INFO_BYTES> session_info{};
    std::array<uint8_t, 8> audio_channels{0, 255, 1, 255, 2, 0, 3, 0};  // input, volume per output
    uint32_t play_start = 0;
    uint32_t play_end = 0;
    uint8_t play_state = PLAY_IDLE;
    std::array<uint8_t, 3> vd_area_end{0, 2, 17};
    uint8_t media_change_latch = 0;
    uint8_t session_info_state = INVALID;
    uint8_t toc_owner = INVALID;
    uint8_t multisession = 0;
    uint8_t audio_status = 0;
    uint8_t disc_changed = 0;
    uint16_t base_port = 0;
    uint16_t port_features = 0;
    uint16_t port_reason = 0;
    uint16_t port_byte_count_low = 0;
    uint16_t port_byte_count_high = 0;
    uint16_t port_drive_select = 0;
    uint16_t port_status_command = 0;
    uint16_t port_device_control = 0;
    uint16_t port_drive_address = 0;
    uint8_t drive_select = 0;
    uint8_t interrupt_drq = 0;
};

// Fills the port fields of a record for a channel base and a select value.
void set_drive_ports(drive_unit& u, uint16_t base_port, uint8_t select);

// ---- the drive function interface's records ---------------------------------------------
enum drive_function : uint8_t {
    DRIVEFN_RESET = 0x00,
    DRIVEFN_SEEK = 0x02,
    DRIVEFN_READ = 0x06,
    DRIVEFN_READ_TOC = 0x08,
    DRIVEFN_READ_QCHANNEL = 0x09,
    DRIVEFN_PAUSE = 0x0A,
    DRIVEFN_PLAY_MSF = 0x0B,
    DRIVEFN_STOP_UNIT = 0x0C,
    DRIVEFN_EJECT = 0x0F,
    DRIVEFN_LOAD = 0x10,
    DRIVEFN_PREVENT_ALLOW = 0x11,
    DRIVEFN_SET_CD_PARAMETERS = 0x12,
    DRIVEFN_SET_AUDIO_CHANNELS = 0x14,
    DRIVEFN_INQUIRY = 0x15,
    DRIVEFN_READ_UPC = 0x18,
    DRIVEFN_READ_RAW = 0x1A,
    DRIVEFN_TEST_UNIT_READY = 0x1D,
    DRIVEFN_READ_SESSION_INFO = 0x1E,
    DRIVEFN_READ_AUDIO_STATUS = 0x1F,
    DRIVEFN_MODE_SENSE = 0x20,
    DRIVEFN_REQUEST_SENSE = 0x21,
    DRIVEFN_RESUME = 0x22,
    DRIVEFN_PROBE_SIGNATURE = 0x23,
    DRIVEFN_IDENTIFY_PACKET = 0x24,
    DRIVEFN_SET_SPEED = 0x25,
};
constexpr int DRIVE_FUNCTION_COUNT = 0x26;

// The 8-bit result codes of a drive function.
enum drive_status : uint8_t {
    DS_SUCCESS = 0x00,
    DS_INVALID_FUNCTION = 0x01,
    DS_ILLEGAL_REQUEST = 0x02,
    DS_NOT_READY = 0x04,
    DS_END_OF_MEDIUM = 0x08,
    DS_TIMEOUT = 0x10,
    DS_UNEXPECTED_PHASE = 0x20,
    DS_MEDIUM_ERROR = 0x80,
};

struct drive_result {
    bool failed = false;
    uint8_t status = DS_SUCCESS;
};

// The caller's buffer is a far address, or the driver's own memory (its TOC
// and session records, load-time buffers), which also bounds what is stored.
struct function_params {
    uint8_t function = 0;
    uint8_t argument_byte = 0;
    uint32_t address = 0;  // LBA; MODE SENSE: high 16 bits are the allocation length
    uint16_t count = 0;
    far_addr buffer = 0;
    std::span<uint8_t> own{};  // used instead of buffer when not empty
};

// A wait on the BIOS tick counter: kept as its start and length so that a wait
// that runs across midnight still ends.
struct tick_deadline {
    uint32_t start_ticks = 0;
    uint32_t duration_ticks = 0;
};

struct ide_channel {
    uint16_t base_port;
    uint8_t irq;
    uint16_t mask_word;  // low byte master mask bits, high byte slave mask bits
    bool operator==(const ide_channel&) const = default;
};

constexpr uint16_t irq_mask_word(uint8_t irq) {
    uint16_t cascade = irq < 8 ? 0 : uint16_t(1u << pc::PIC_CASCADE_LINE);
    return uint16_t((1u << irq) | cascade);
}

// The PC's channels at their usual IRQs.
constexpr std::array<ide_channel, CHANNELS> standard_channels() {
    std::array<ide_channel, CHANNELS> out{};
    for (size_t c = 0; c < out.size(); ++c) {
        uint8_t irq = uint8_t(pc::IDE_DEFAULT_IRQS[c]);
        out[c] = {pc::IDE_CHANNEL_BASES[c], irq, irq_mask_word(irq)};
    }
    return out;
}
constexpr std::array<ide_channel, CHANNELS> STANDARD_CHANNELS = standard_channels();

uint8_t irq_vector(uint8_t irq);

struct probe_position {
    uint16_t port;
    uint8_t select;
};

// ---- the driver ---------------------------------------------------------------------------
struct driver {
    const revision* rev = &REVISION_100;
    uint16_t segment = 0;  // where the device header lives

    // Request side
    far_addr request_ptr = 0;
    uint16_t current_unit = 0;
    drive_unit* current_drive = nullptr;
    uint8_t init_done = 0;
    uint16_t open_count = 0;
    uint8_t first_prefetch = 1;
    uint8_t read_tries = 0;
    uint16_t read_mode = 0;
    uint8_t channel_control_supported = 1;
    uint8_t inactivity_timer = 0x0F;
    uint8_t current_speed = 8;
    uint8_t default_speed = 8;
    uint8_t speed_reset_pending = 0;
    uint8_t speed_media_changed = 0;
    uint8_t auto_speed = 1;
    uint8_t start_only = 0;
    uint32_t last_read_lba = 0xFFFFFFFF;
    tick_deadline reset_deadline{};
    uint8_t reset_armed = 1;
    std::array<uint8_t, 24> mode_sense_buffer{};
    std::array<uint8_t, SENSE_BYTES> scratch_sense{};
    std::array<uint8_t, CD_COOKED_SECTOR_BYTES> vd_sector{};  // multisession scan buffer
    uint8_t unit_count = 0;
    std::array<drive_unit, MAX_UNITS> units{};

    // Drive side
    function_params params{};
    std::array<uint8_t, SENSE_BYTES> sense_data{};
    uint8_t sense_valid = 0;
    std::array<uint8_t, 12> packet{};
    std::array<uint8_t, 7> task_file_image{};
    uint16_t expected_bytes = 0;
    uint16_t transferred_bytes = 0;
    uint16_t sector_count = 0;
    uint16_t sectors_done = 0;
    uint8_t raw_mode = 0;
    std::array<uint8_t, 24> mode_select_buffer{};
    std::array<uint8_t, 24> subchannel_buffer{};
    uint8_t pio_method = 0;

    // Shared with the interrupt side
    volatile uint8_t function_busy = 0;
    volatile uint8_t interrupt_done = 0;
    volatile uint8_t waiting_for_interrupt = 0;
    std::array<uint8_t, 2> saved_pic_masks{};
    uint8_t saved_select = 0;
    tick_deadline deadline{};
    uint16_t poll_count = 0;
    uint32_t int13_entry_time = 0;

    // Channels
    std::array<ide_channel, CHANNELS> channels = STANDARD_CHANNELS;
    std::array<uint8_t, CHANNELS> channel_device_count{};
    uint8_t non_atapi_device = 0;
    std::array<far_addr, CHANNELS> saved_irq_vectors{};
    std::array<uint8_t, CHANNELS> channel_hooked{};
    far_addr saved_int13 = 0;
    uint8_t int13_hooked = 0;

    // Load-time options and facts
    std::array<probe_position, MAX_UNITS> probe_positions{};
    uint8_t probe_count = 0;
    uint8_t port_option_given = 0;
    uint8_t verbose = 0;
    uint8_t show_model = 0;
    uint8_t settle_count = 1;
    uint8_t hook_int13 = 1;
    uint8_t name_length = 0;
    std::array<char, 8> device_name{};
    std::array<char, MAX_UNITS> unit_position_letter{};
};

// Puts a freshly loaded driver in its as-loaded state for a revision and segment.
void reset_driver(driver& d, const revision& rev, uint16_t segment);
// Writes the device header at segment:0000 and places the two entries.
void write_device_header(driver& d, dos::isr strategy, dos::isr interrupt);

// ---- drive function interface ------------------------------------------------------------------
drive_result drive_function_entry(driver& d, uint8_t function, uint8_t argument_byte = 0,
                                  uint32_t address = 0, uint16_t count = 0, far_addr buffer = 0);
// The same with the driver's own memory as the buffer.
drive_result drive_function_own(driver& d, uint8_t function, std::span<uint8_t> own,
                                uint8_t argument_byte = 0, uint32_t address = 0, uint16_t count = 0);
// Pure pieces of the drive functions.
drive_result status_for_error_register(uint8_t error_register);  // the sense key mapping
uint16_t read_speed_for_code(uint8_t speed_code);             // SET CD SPEED's kB/s
bool play_range_valid(const uint8_t msf[6]);                  // start and end M, S, F
std::array<uint8_t, 8> audio_port_settings(const std::array<uint8_t, 8>& channels);

// Selects unit n as current (no range check: callers check).
void select_unit(driver& d, uint16_t unit);

// ---- deadlines on the tick counter ----------------------------------------------------------------
using pc::TICKS_PER_DAY;
uint32_t ticks_elapsed(uint32_t start, uint32_t now);
uint32_t read_ticks();  // interrupts disabled around the read
void start_timeout(driver& d, uint32_t ticks);
bool timeout_expired(const driver& d);
void extend_timeout(driver& d);
bool deadline_passed(const tick_deadline& t, uint32_t now);

// ---- request side ----------------------------------------------------------------------------
// Serves the request at request_ptr and writes its status word (except INIT).
void dispatch_request(driver& d);
void strategy_entry(driver& d, const dos::regs& r);
// Status of a successful IOCTL, open or close: 0300h while audio plays.
uint16_t ioctl_success(driver& d);
// True while the drive still plays what PLAY AUDIO started; clears play_state
// when the drive has stopped.
bool audio_busy(driver& d);

// ---- interrupt side ----------------------------------------------------------------------------
int channel_index(const driver& d, uint16_t base_port);  // -1 when not a channel port
void mask_channel_irq(driver& d);
void unmask_channel_irq(driver& d);
void restore_channel_mask(driver& d);
void save_channel_select(driver& d);
void restore_channel_select(driver& d);
void irq_handler(driver& d, int channel, dos::regs& r);
void int13_hook(driver& d, dos::regs& r);
void hook_channel_irq(driver& d, int channel, dos::isr handler);
void unhook_channel_irq(driver& d, int channel);
void install_int13_hook(driver& d, dos::isr hook);

}  // namespace cddriver
