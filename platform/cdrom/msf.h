// CD addressing: logical block addresses, minute/second/frame, BCD. Every
// conversion of the CD path goes through here.
#pragma once
#include <cstdint>

namespace pc {

constexpr uint32_t CD_FRAMES_PER_SECOND = 75;
constexpr uint32_t CD_FRAMES_PER_MINUTE = 60 * CD_FRAMES_PER_SECOND;
// LBA 0 sits at 00:02:00: the first track's two-second pregap.
constexpr uint32_t CD_LBA_MSF_OFFSET = 150;
// A 74-minute disc, for seek distances.
constexpr uint32_t CD_MAX_SECTORS = 74 * CD_FRAMES_PER_MINUTE;
// Between the lead-out of one session and the first track of the next:
// lead-out 6750 + lead-in 4500 + pregap 150 frames.
constexpr uint32_t CD_SESSION_GAP_SECTORS = 11400;
constexpr uint8_t CD_LEADOUT_TRACK = 0xAA;

constexpr uint32_t CD_COOKED_SECTOR_BYTES = 2048;
constexpr uint32_t CD_RAW_SECTOR_BYTES = 2352;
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

struct msf {
    uint8_t minute = 0, second = 0, frame = 0;
    bool operator==(const msf&) const = default;
};

// Frames counted from 00:00:00 (the "Red Book" frame count).
constexpr uint32_t msf_frames(msf a) {
    return a.minute * CD_FRAMES_PER_MINUTE + a.second * CD_FRAMES_PER_SECOND + a.frame;
}
constexpr msf frames_msf(uint32_t frames) {
    return msf{uint8_t(frames / CD_FRAMES_PER_MINUTE), uint8_t(frames / CD_FRAMES_PER_SECOND % 60),
               uint8_t(frames % CD_FRAMES_PER_SECOND)};
}
constexpr msf lba_to_msf(uint32_t lba) { return frames_msf(lba + CD_LBA_MSF_OFFSET); }
// Addresses before 00:02:00 (the lead-in side) come out negative.
constexpr int32_t msf_to_lba(msf a) { return int32_t(msf_frames(a)) - int32_t(CD_LBA_MSF_OFFSET); }
constexpr bool msf_valid(msf a) { return a.second < 60 && a.frame < CD_FRAMES_PER_SECOND; }

constexpr uint8_t to_bcd(uint8_t v) { return uint8_t(((v / 10) << 4) | (v % 10)); }
constexpr uint8_t from_bcd(uint8_t v) { return uint8_t((v >> 4) * 10 + (v & 0x0F)); }

}  // namespace pc
