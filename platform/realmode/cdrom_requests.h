// The CD-ROM device requests past the DOS request head: command codes, status
// words, the request records and the IOCTL control blocks, as offset tables.
// The driver, the redirector and the programs that send requests all build and
// read the same records through these tables.
#pragma once
#include <cstdint>

#include "platform/realmode/device_request.h"

namespace cdreq {

using pc::field;

// ---- status words -------------------------------------------------------------
using pc::request_header::STATUS_BUSY;
using pc::request_header::STATUS_DONE;
using pc::request_header::STATUS_ERROR;

// These values go into the low byte of the status word. They stay below 0100h, so they can't
// disturb the done, busy and error bits above them.
enum device_error : uint8_t {
    ERR_NOT_READY = 0x02,
    ERR_UNKNOWN_COMMAND = 0x03,
    ERR_CRC = 0x04,
    ERR_SEEK = 0x06,
    ERR_SECTOR_NOT_FOUND = 0x08,
    ERR_READ_FAULT = 0x0B,
    ERR_GENERAL_FAILURE = 0x0C,
    ERR_INVALID_DISK_CHANGE = 0x0F,
};

// Sets the done bit beside the error bit, so a failed request still counts as finished to a caller
// waiting on done: 8000h | 0100h | 02h gives 8102h. The OR is computed as int, hence the cast back
// to 16 bits.
constexpr uint16_t error_status(device_error e) { return uint16_t(STATUS_ERROR | STATUS_DONE | e); }

constexpr uint16_t ST_DONE = STATUS_DONE;                                  // 0100h
constexpr uint16_t ST_DONE_BUSY = STATUS_DONE | STATUS_BUSY;               // 0300h
constexpr uint16_t ST_NOT_READY = error_status(ERR_NOT_READY);             // 8102h
constexpr uint16_t ST_UNKNOWN_COMMAND = error_status(ERR_UNKNOWN_COMMAND); // 8103h
constexpr uint16_t ST_CRC_ERROR = error_status(ERR_CRC);                   // 8104h
constexpr uint16_t ST_SEEK_ERROR = error_status(ERR_SEEK);                 // 8106h
constexpr uint16_t ST_SECTOR_NOT_FOUND = error_status(ERR_SECTOR_NOT_FOUND);  // 8108h
constexpr uint16_t ST_READ_FAULT = error_status(ERR_READ_FAULT);           // 810Bh
constexpr uint16_t ST_GENERAL_FAILURE = error_status(ERR_GENERAL_FAILURE); // 810Ch
constexpr uint16_t ST_INVALID_DISK_CHANGE = error_status(ERR_INVALID_DISK_CHANGE);  // 810Fh
// The busy bit is added here because error_status never sets it. The word therefore differs from
// ST_GENERAL_FAILURE, and a comparison of whole words must name the one it means.
constexpr uint16_t ST_BUSY_FAILURE = uint16_t(ST_GENERAL_FAILURE | STATUS_BUSY);    // 830Ch

// ---- command codes ---------------------------------------------------------------
enum command_code : uint8_t {
    // Taken from the DOS request table, so the two definitions can't drift apart.
    CMD_INIT = pc::init_request::COMMAND_INIT,
    CMD_IOCTL_INPUT = 3,
    CMD_INPUT_FLUSH = 7,
    CMD_IOCTL_OUTPUT = 12,
    CMD_DEVICE_OPEN = 13,
    CMD_DEVICE_CLOSE = 14,
    // From here the codes have bit 7 set, so the command byte must be read as unsigned; as a
    // signed char 128 would become -128.
    CMD_READ_LONG = 128,
    CMD_READ_LONG_PREFETCH = 130,
    CMD_SEEK = 131,
    CMD_PLAY_AUDIO = 132,
    CMD_STOP_AUDIO = 133,
    CMD_RESUME_AUDIO = 136,
};

// Input and output codes overlap, so a code means something only together with its command: 0 asks
// for the header address under CMD_IOCTL_INPUT but ejects under CMD_IOCTL_OUTPUT.
enum ioctl_input_code : uint8_t {
    IOCTL_IN_HEADER_ADDRESS = 0,
    IOCTL_IN_HEAD_LOCATION = 1,
    IOCTL_IN_CHANNEL_INFO = 4,
    IOCTL_IN_DRIVE_BYTES = 5,
    IOCTL_IN_DEVICE_STATUS = 6,
    IOCTL_IN_SECTOR_SIZE = 7,
    IOCTL_IN_VOLUME_SIZE = 8,
    IOCTL_IN_MEDIA_CHANGED = 9,
    IOCTL_IN_DISC_INFO = 10,
    IOCTL_IN_TRACK_INFO = 11,
    IOCTL_IN_QCHANNEL = 12,
    IOCTL_IN_SUBCHANNEL = 13,
    IOCTL_IN_UPC = 14,
    IOCTL_IN_AUDIO_STATUS = 15,
};
// Must follow the highest input code. A range check against it alone still lets through 2 and 3,
// which have no name above.
constexpr uint8_t IOCTL_IN_LAST = 15;

enum ioctl_output_code : uint8_t {
    IOCTL_OUT_EJECT = 0,
    IOCTL_OUT_LOCK = 1,
    IOCTL_OUT_RESET = 2,
    IOCTL_OUT_CHANNEL_CONTROL = 3,
    IOCTL_OUT_CONTROL_STRING = 4,
    IOCTL_OUT_CLOSE_TRAY = 5,
};
// Must follow the highest output code; here 0 to 5 have no gaps.
constexpr uint8_t IOCTL_OUT_LAST = 5;

// Selects how a request's start dword is read. Sector 16 is 00000010h as HSG, but as Red Book it
// is 00:02:16, packed as 00000210h, because sector 0 lies 150 frames in.
enum addressing_mode : uint8_t { ADDR_HSG = 0, ADDR_REDBOOK = 1 };

// ---- device header ----------------------------------------------------------------------
// Character device with IOCTL and open/close: C800h.
constexpr uint16_t DEVICE_ATTRIBUTE =
    pc::device_header::ATTR_CHARACTER | pc::device_header::ATTR_IOCTL | pc::device_header::ATTR_OPEN_CLOSE;

// ---- request records ------------------------------------------------------------------
// ioctlread (command 3) and ioctlwrite (command 12)
namespace ioctlrequest {
// Offset 13 is the first byte past the common request head, so these tables count from the start
// of the request and their BYTES include the head.
constexpr field mdb{"mdb", 13, 1};
// Far pointer to the control block, whose byte 0 holds the IOCTL code.
constexpr field buffer{"buffer", 14, 4};
constexpr field size{"size", 18, 2};
constexpr field ssn{"ssn", 20, 2};
constexpr field errbuf{"errbuf", 22, 4};
constexpr uint16_t BYTES = 26;
}  // namespace ioctlrequest

namespace ioctlreadlong {
constexpr field addr_mode{"addr_mode", 13, 1};
constexpr field transfer{"transfer", 14, 4};
constexpr field count{"count", 18, 2};
// Read according to addr_mode, so the mode has to be known before this value is used.
constexpr field start{"start", 20, 4};
constexpr field read_mode{"read_mode", 24, 1};
constexpr field interleave_size{"interleave_size", 25, 1};
constexpr field interleave_skip{"interleave_skip", 26, 1};
constexpr uint16_t BYTES = 27;
}  // namespace ioctlreadlong

namespace ioctlseek {
// The first four fields lie where ioctlreadlong has them; the record ends at 24, where the read
// mode would begin.
constexpr field addr_mode{"addr_mode", 13, 1};
constexpr field transfer{"transfer", 14, 4};
constexpr field count{"count", 18, 2};
constexpr field start{"start", 20, 4};
constexpr uint16_t BYTES = 24;
}  // namespace ioctlseek

namespace ioctlplay {
constexpr field addr_mode{"addr_mode", 13, 1};
// There is no transfer address here, so the start is at 14 instead of 20, and the count is a
// dword. The read and seek tables don't fit this record.
constexpr field start{"start", 14, 4};
constexpr field count{"count", 18, 4};
constexpr uint16_t BYTES = 22;
}  // namespace ioctlplay

// ---- IOCTL control blocks (byte 0 is the code) ------------------------------------------
namespace ioctlblock {
constexpr field code{"code", 0, 1};
}

namespace ioctlhdraddr {
// The one-byte code puts this dword at an odd offset. The blocks are packed, so a plain C++ struct
// with default padding would not match them.
constexpr field address{"address", 1, 4};
}
namespace ioctlheadloc {
constexpr field addr_mode{"addr_mode", 1, 1};
constexpr field location{"location", 2, 4};
}
namespace ioctlchaninfo {  // pair k: input at 1 + 2k, volume at 2 + 2k
constexpr field input0{"input0", 1, 1};
constexpr field volume0{"volume0", 2, 1};
// Four pairs of two bytes, without the code byte: pair 3 has its input at 7 and its volume at 8,
// so the block ends after 9 bytes.
constexpr uint16_t PAIRS_BYTES = 8;
}
namespace ioctldrvbytes {
constexpr field count{"count", 1, 1};
constexpr field bytes{"bytes", 2, 4};
}
namespace ioctldevstat {
constexpr field params{"params", 1, 4};
}
namespace ioctlsectsize {
constexpr field read_mode{"read_mode", 1, 1};
constexpr field size{"size", 2, 2};
}
namespace ioctlvolsize {
constexpr field size{"size", 1, 4};
}
namespace ioctlmediachg {
constexpr field media{"media", 1, 1};
}
namespace discinfo {
constexpr field low_track{"low_track", 1, 1};
constexpr field high_track{"high_track", 2, 1};
constexpr field leadout{"leadout", 3, 4};
// Counts the code byte too: the lead-out dword runs from 3 to 6.
constexpr uint16_t BYTES = 7;
}
namespace trackinfo {  // the start is a Red Book address: frame, second, minute, 0
constexpr field track{"track", 1, 1};
constexpr field start{"start", 2, 4};
// The next three fields are views of the bytes of start, not extra storage. With start 00000200h
// they read frame 0, second 2, minute 0; its zero high byte at 5 is why control comes at 6.
constexpr field frame{"frame", 2, 1};
constexpr field second{"second", 3, 1};
constexpr field minute{"minute", 4, 1};
constexpr field control{"control", 6, 1};
constexpr uint16_t BYTES = 7;
}
namespace qchaninfo {
constexpr field control_adr{"control_adr", 1, 1};
constexpr field track{"track", 2, 1};
constexpr field index{"index", 3, 1};
// Minute comes first here, the reverse of trackinfo, so these bytes can't be read as one
// little-endian Red Book dword.
constexpr field minute{"minute", 4, 1};
constexpr field second{"second", 5, 1};
constexpr field frame{"frame", 6, 1};
constexpr field zero{"zero", 7, 1};
constexpr field abs_minute{"abs_minute", 8, 1};
constexpr field abs_second{"abs_second", 9, 1};
constexpr field abs_frame{"abs_frame", 10, 1};
constexpr uint16_t BYTES = 11;
}
namespace ioctlsubchan {
constexpr field start{"start", 1, 4};
constexpr field transfer{"transfer", 5, 4};
constexpr field count{"count", 9, 4};
}
namespace upccode {
constexpr field control_adr{"control_adr", 1, 1};
// Seven bytes hold 14 nibbles, which is why one is left over after 13 digits.
constexpr field upc{"upc", 2, 7};  // 13 BCD digits and a low nibble of 0
constexpr field zero{"zero", 9, 1};
constexpr field frame{"frame", 10, 1};
constexpr uint16_t BYTES = 11;
}
namespace ioctlstat {
constexpr field status{"status", 1, 2};
// The word-sized status puts this dword at 3 and resume_end at 7, which gives the 11 bytes below.
constexpr field resume_start{"resume_start", 3, 4};
constexpr field resume_end{"resume_end", 7, 4};
constexpr uint16_t BYTES = 11;
}
namespace ioctldoor {
constexpr field function{"function", 1, 1};
}

}  // namespace cdreq
