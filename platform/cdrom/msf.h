// The disc's own layout: sessions, the lead-out and the parts of a raw sector.
// CD address arithmetic and the sector sizes come from the real-mode interface.
#pragma once
#include <cstdint>

#include "platform/realmode/cd_address.h"

namespace pc {

// A 74-minute disc, for seek distances.
constexpr uint32_t CD_MAX_SECTORS = 74 * CD_FRAMES_PER_MINUTE;
// Between the lead-out of one session and the first track of the next:
// lead-out 6750 + lead-in 4500 + pregap 150 frames.
constexpr uint32_t CD_SESSION_GAP_SECTORS = 11400;
constexpr uint8_t CD_LEADOUT_TRACK = 0xAA;

constexpr uint32_t CD_AUDIO_FRAMES_PER_SECTOR = 588;  // 16-bit stereo frames

// A raw data sector: sync, header, then the user data and its EDC/ECC to the
// sector's end; Mode 2 Form 1 puts a subheader before the user data.
constexpr uint32_t CD_RAW_SYNC_BYTES = 12;
constexpr uint32_t CD_RAW_HEADER_BYTES = 4;
constexpr uint32_t CD_RAW_SUBHEADER_BYTES = 8;
constexpr uint32_t CD_MODE1_DATA_OFFSET = CD_RAW_SYNC_BYTES + CD_RAW_HEADER_BYTES;
constexpr uint32_t CD_MODE2_FORM1_DATA_OFFSET = CD_MODE1_DATA_OFFSET + CD_RAW_SUBHEADER_BYTES;
constexpr uint32_t cd_user_data_offset(bool mode2) { return mode2 ? CD_MODE2_FORM1_DATA_OFFSET : CD_MODE1_DATA_OFFSET; }
constexpr uint32_t cd_edc_ecc_offset(bool mode2) { return cd_user_data_offset(mode2) + CD_COOKED_SECTOR_BYTES; }
constexpr uint32_t cd_edc_ecc_bytes(bool mode2) { return CD_RAW_SECTOR_BYTES - cd_edc_ecc_offset(mode2); }

}  // namespace pc
