// CD addresses: minute/second/frame times, logical block (High Sierra sector)
// numbers, Red Book addresses and BCD bytes, and the sizes of a sector. Every
// conversion on the CD path, in the drive and in the programs, goes through here.
#pragma once
#include <cstdint>

namespace pc {

constexpr int CD_FRAMES_PER_SECOND = 75;
constexpr int CD_FRAMES_PER_MINUTE = 60 * CD_FRAMES_PER_SECOND;
// LBA 0 (High Sierra sector 0) sits at 00:02:00: the first track's two-second pregap.
constexpr int CD_LBA_MSF_OFFSET = 150;

constexpr uint32_t CD_COOKED_SECTOR_BYTES = 2048;  // a data sector's user data
constexpr uint32_t CD_RAW_SECTOR_BYTES = 2352;     // the whole sector

struct msf {
    uint8_t minute = 0, second = 0, frame = 0;
    bool operator==(const msf&) const = default;
};

// Frames counted from 00:00:00 (the "Red Book" frame count).
constexpr long msf_frames(long minute, long second, long frame) {
    return minute * CD_FRAMES_PER_MINUTE + second * CD_FRAMES_PER_SECOND + frame;
}
constexpr uint32_t msf_frames(msf a) { return uint32_t(msf_frames(a.minute, a.second, a.frame)); }
constexpr msf frames_msf(uint32_t frames) {
    return msf{uint8_t(frames / CD_FRAMES_PER_MINUTE), uint8_t(frames / CD_FRAMES_PER_SECOND % 60),
               uint8_t(frames % CD_FRAMES_PER_SECOND)};
}
constexpr msf lba_to_msf(uint32_t lba) { return frames_msf(lba + CD_LBA_MSF_OFFSET); }
// Addresses before 00:02:00 (the lead-in side) come out negative.
constexpr int32_t msf_to_lba(msf a) { return int32_t(msf_frames(a)) - int32_t(CD_LBA_MSF_OFFSET); }
constexpr bool msf_valid(msf a) { return a.second < 60 && a.frame < CD_FRAMES_PER_SECOND; }

// A Red Book address packs frame, second, minute and 0 from the low byte up.
constexpr uint32_t pack_redbook(uint8_t minute, uint8_t second, uint8_t frame) {
    return uint32_t(frame) | (uint32_t(second) << 8) | (uint32_t(minute) << 16);
}
constexpr uint32_t redbook_frames(uint32_t rb) {
    return msf_frames(msf{uint8_t(rb >> 16), uint8_t(rb >> 8), uint8_t(rb)});
}
constexpr uint32_t frames_to_redbook(uint32_t frames) {
    msf a = frames_msf(frames);
    return pack_redbook(a.minute, a.second, a.frame);
}
constexpr uint32_t redbook_to_hsg(uint32_t rb) { return redbook_frames(rb) - CD_LBA_MSF_OFFSET; }
constexpr uint32_t hsg_to_redbook(uint32_t sector) { return frames_to_redbook(sector + CD_LBA_MSF_OFFSET); }

constexpr int to_bcd(int n) { return (n / 10) * 16 + n % 10; }
constexpr int from_bcd(int b) { return (b & 0x0F) + ((b & 0xF0) >> 4) * 10; }

}  // namespace pc
