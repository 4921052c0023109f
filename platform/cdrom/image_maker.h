// Makes small disc images for tests and demo machines: an ISO of 2048-byte
// sectors, or a BIN/CUE with data and audio tracks, pregaps, a catalog number
// and sessions. Every byte is a known function of its address, so a reader
// can check what it got.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace pc {

// Byte `offset` of the user data of data sector `lba` (outside the volume descriptors).
uint8_t pattern_data_byte(uint32_t lba, uint32_t offset);
// Sample `frame` (0-587) of audio sector `lba`, channel 0 left or 1 right.
int16_t pattern_audio_sample(uint32_t lba, uint32_t frame, int channel);

// A file in the volume's root directory, named as ISO 9660 level 1 wants ("NAME.EXT").
struct iso_file {
    std::string name;
    std::vector<uint8_t> data;
};

struct volume_layout {
    std::string volume_id = "KITDISC";
    std::vector<iso_file> files;  // stored right after the root directory
    // Volume descriptors between the primary one and the terminator: the
    // terminator then sits at track sector 17 + extra_descriptors.
    int extra_descriptors = 0;
    // false: the terminator's sector is left blank, as on a damaged disc.
    bool terminator = true;
};

// An ISO image of `sectors` sectors with a primary volume descriptor at 16 and
// the set's terminator after it. sparse: only the descriptors are written, the
// rest is a hole in the file (large images for seek tests).
bool make_iso_image(const std::string& path, uint32_t sectors, const volume_layout& volume = {}, bool sparse = false);

struct cue_track_layout {
    bool audio = false;
    uint32_t sectors = 300;      // from index 1 on
    uint32_t pregap_in_file = 0; // INDEX 00 sectors stored before index 1
    uint32_t pregap_silent = 0;  // PREGAP sectors not stored
    uint8_t session = 1;
    volume_layout volume;          // data tracks
};

struct cue_image_layout {
    std::vector<cue_track_layout> tracks;
    std::string catalog;  // 13 digits, or empty
};

// Writes BASE.BIN (every track in 2352-byte sectors) and BASE.CUE in `dir`;
// returns the CUE's path, empty on failure. Track-relative sector n of a data
// track holds the pattern for the disc address it lands on.
std::string make_bin_cue_image(const std::string& dir, const std::string& base, const cue_image_layout& layout);

// The disc addresses the reader will compute for such an image (index 1 of each track).
std::vector<uint32_t> cue_track_starts(const cue_image_layout& layout);

}  // namespace pc
