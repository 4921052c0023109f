// CD-ROM addresses as programs and drivers handle them: minute/second/frame
// times, Red Book addresses, High Sierra sector numbers and BCD bytes.
#pragma once
#include <cstdint>

namespace dos {

constexpr int CD_FRAMES_PER_SECOND = 75;
constexpr int CD_FRAMES_PER_MINUTE = 60 * CD_FRAMES_PER_SECOND;
// High Sierra sector 0 is Red Book 00:02:00, past the first track's pregap.
constexpr int CD_HSG_OFFSET = 150;

// Frames from 00:00:00 to a minute/second/frame time.
constexpr long msf_frames(long minute, long second, long frame) {
    return minute * CD_FRAMES_PER_MINUTE + second * CD_FRAMES_PER_SECOND + frame;
}

// A Red Book address packs frame, second, minute and 0 from the low byte up.
constexpr uint32_t pack_redbook(uint8_t minute, uint8_t second, uint8_t frame) {
    return uint32_t(frame) | (uint32_t(second) << 8) | (uint32_t(minute) << 16);
}
constexpr uint32_t redbook_frames(uint32_t rb) {
    return uint32_t(msf_frames((rb >> 16) & 0xFF, (rb >> 8) & 0xFF, rb & 0xFF));
}
constexpr uint32_t frames_to_redbook(uint32_t frames) {
    uint32_t in_minute = frames % CD_FRAMES_PER_MINUTE;
    return pack_redbook(uint8_t(frames / CD_FRAMES_PER_MINUTE), uint8_t(in_minute / CD_FRAMES_PER_SECOND),
                        uint8_t(in_minute % CD_FRAMES_PER_SECOND));
}
constexpr uint32_t redbook_to_hsg(uint32_t rb) { return redbook_frames(rb) - CD_HSG_OFFSET; }
constexpr uint32_t hsg_to_redbook(uint32_t sector) { return frames_to_redbook(sector + CD_HSG_OFFSET); }

constexpr int to_bcd(int n) { return (n / 10) * 16 + n % 10; }
constexpr int from_bcd(int b) { return (b & 0x0F) + ((b & 0xF0) >> 4) * 10; }

}  // namespace dos
