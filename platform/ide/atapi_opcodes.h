// ATAPI packet operation codes, as the standard numbers them: shared by the
// drive model and by the CD-ROM driver that sends them.
#pragma once
#include <cstdint>

namespace pc {

enum atapi_opcode : uint8_t {
    TEST_UNIT_READY = 0x00,
    REQUEST_SENSE = 0x03,
    INQUIRY = 0x12,
    START_STOP_UNIT = 0x1B,
    PREVENT_ALLOW_MEDIUM_REMOVAL = 0x1E,
    READ_10 = 0x28,
    SEEK_10 = 0x2B,
    READ_SUB_CHANNEL = 0x42,
    READ_TOC = 0x43,
    PLAY_AUDIO_MSF = 0x47,
    PAUSE_RESUME = 0x4B,
    MODE_SELECT_10 = 0x55,
    MODE_SENSE_10 = 0x5A,
    SET_CD_SPEED = 0xBB,
    READ_CD = 0xBE,
};

}  // namespace pc
