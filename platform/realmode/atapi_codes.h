// What an ATAPI CD-ROM drive and its driver say in packets: the operation
// codes, the sense keys and additional sense codes of a check condition, and
// the audio status of READ SUB-CHANNEL.
#pragma once
#include <cstdint>

namespace pc {

// Packet operation codes.
enum atapi_opcode : uint8_t {
    TEST_UNIT_READY = 0x00,               // drive ready check
    REQUEST_SENSE = 0x03,                 // after every check condition
    INQUIRY = 0x12,                       // the drive's identity
    START_STOP_UNIT = 0x1B,               // stop, eject, load
    PREVENT_ALLOW_MEDIUM_REMOVAL = 0x1E,  // door lock
    READ_10 = 0x28,                       // cooked sectors
    SEEK_10 = 0x2B,
    READ_SUB_CHANNEL = 0x42,              // Q channel, UPC, audio status
    READ_TOC = 0x43,
    PLAY_AUDIO_MSF = 0x47,
    PAUSE_RESUME = 0x4B,
    MODE_SELECT_10 = 0x55,                // audio channels, block size
    MODE_SENSE_10 = 0x5A,
    SET_CD_SPEED = 0xBB,
    READ_CD = 0xBE,                       // raw sectors
};

// Sense keys.
constexpr uint8_t SK_NO_SENSE = 0x0;
constexpr uint8_t SK_RECOVERED_ERROR = 0x1;
constexpr uint8_t SK_NOT_READY = 0x2;
constexpr uint8_t SK_MEDIUM_ERROR = 0x3;
constexpr uint8_t SK_HARDWARE_ERROR = 0x4;
constexpr uint8_t SK_ILLEGAL_REQUEST = 0x5;
constexpr uint8_t SK_UNIT_ATTENTION = 0x6;
constexpr uint8_t SK_ABORTED_COMMAND = 0xB;
constexpr uint8_t SK_MISCOMPARE = 0xE;

// Additional sense codes, with their qualifiers.
constexpr uint8_t ASC_BECOMING_READY = 0x04;  // with ASCQ_BECOMING_READY
constexpr uint8_t ASC_UNRECOVERED_READ_ERROR = 0x11;
constexpr uint8_t ASC_INVALID_OPCODE = 0x20;
constexpr uint8_t ASC_LBA_OUT_OF_RANGE = 0x21;
constexpr uint8_t ASC_INVALID_FIELD_IN_PACKET = 0x24;
constexpr uint8_t ASC_INVALID_FIELD_IN_LIST = 0x26;
constexpr uint8_t ASC_MEDIUM_CHANGED = 0x28;
constexpr uint8_t ASC_RESET_OCCURRED = 0x29;
constexpr uint8_t ASC_SEQUENCE_ERROR = 0x2C;
constexpr uint8_t ASC_INCOMPATIBLE_MEDIUM = 0x30;  // with ASCQ_CANNOT_READ_MEDIUM
constexpr uint8_t ASC_MEDIUM_NOT_PRESENT = 0x3A;   // with ASCQ_TRAY_CLOSED or ASCQ_TRAY_OPEN
constexpr uint8_t ASC_REMOVAL_PREVENTED = 0x53;    // with ASCQ_REMOVAL_PREVENTED
constexpr uint8_t ASC_ILLEGAL_MODE_FOR_TRACK = 0x64;
constexpr uint8_t ASCQ_BECOMING_READY = 0x01;
constexpr uint8_t ASCQ_CANNOT_READ_MEDIUM = 0x02;
constexpr uint8_t ASCQ_TRAY_CLOSED = 0x01;
constexpr uint8_t ASCQ_TRAY_OPEN = 0x02;
constexpr uint8_t ASCQ_REMOVAL_PREVENTED = 0x02;

// Audio status (byte 1 of READ SUB-CHANNEL's header).
constexpr uint8_t AUDIO_PLAYING = 0x11;
constexpr uint8_t AUDIO_PAUSED = 0x12;
constexpr uint8_t AUDIO_COMPLETED = 0x13;
constexpr uint8_t AUDIO_NO_STATUS = 0x15;

}  // namespace pc
