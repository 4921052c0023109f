// A disc in the drive: its tracks and sessions over the image files that hold
// them (an ISO of 2048-byte sectors, or BIN files described by a CUE sheet).
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/cdrom/msf.h"

namespace pc {

enum class track_format {
    audio,         // 2352 bytes of 16-bit stereo samples
    mode1_cooked,  // 2048 bytes of user data in the file
    mode1_raw,     // 2352 bytes: sync, header, user data at 16, EDC/ECC
    mode2_raw,     // 2352 bytes, Form 1: user data at 24
};

struct cd_track {
    uint8_t number = 1;
    uint8_t session = 1;
    track_format format = track_format::mode1_cooked;
    uint32_t index0_lba = 0;  // first sector of the pregap (= start_lba without one)
    uint32_t start_lba = 0;   // index 1
    uint32_t end_lba = 0;     // one past the last sector
    int file = -1;            // index into cd_disc::files; -1: not backed
    uint32_t file_first_lba = 0;  // sector stored at file_offset; earlier ones are silence
    uint64_t file_offset = 0;
    uint32_t file_sector_bytes = CD_COOKED_SECTOR_BYTES;
};

struct file_closer {
    void operator()(std::FILE* f) const { if (f) std::fclose(f); }
};

struct cd_disc {
    std::string path;
    std::vector<cd_track> tracks;  // in track-number order
    uint32_t leadout_lba = 0;
    std::string catalog;           // 13 digits, empty when the disc has none
    std::vector<std::unique_ptr<std::FILE, file_closer>> files;
};

struct disc_open_result {
    std::unique_ptr<cd_disc> disc;  // null on failure
    std::string error;              // why, naming the file
    int line = 0;                   // the CUE sheet's line at fault, when one is
};

// A ".cue" path is read as a CUE sheet, anything else as an ISO image. A
// sheet's track files lie inside `machine_dir` as machine_folder_path takes
// them (empty: the sheet's own folder); one that does not is refused before
// anything else is looked at, naming the sheet's line.
disc_open_result open_disc_image(const std::string& path, const std::string& machine_dir = {});
// The same from CUE text already read, with data files relative to base_dir.
disc_open_result open_cue_sheet(const std::string& cue_text, const std::string& base_dir,
                                const std::string& machine_dir = {});

// read_error: the host could not read the image there; the bytes are no data.
enum class sector_status { ok, out_of_range, not_data, read_error };

const cd_track* track_at(const cd_disc& d, uint32_t lba);   // null between sessions and past the end
const cd_track* track_number(const cd_disc& d, uint8_t number);
uint8_t last_session(const cd_disc& d);
const cd_track* first_track_of_session(const cd_disc& d, uint8_t session);
bool has_data_track(const cd_disc& d);
bool has_audio_track(const cd_disc& d);

// The 2048 user-data bytes of a data sector.
sector_status read_cooked_sector(const cd_disc& d, uint32_t lba, std::span<uint8_t> out2048);
// Up to `count` sectors from lba on, each as read_cooked_sector (2048 bytes) or
// read_raw_sector (2352) gives it, in one host read, as far as they are stored
// in one track's file: the sectors read, 0 when lba starts no such run or the
// host read fails (then read sector by sector).
uint32_t read_sector_run(const cd_disc& d, uint32_t lba, uint32_t count, bool raw, std::vector<uint8_t>& out);
// The whole 2352-byte sector; a data sector held cooked is given its sync,
// header and EDC/ECC as the disc would carry them.
sector_status read_raw_sector(const cd_disc& d, uint32_t lba, std::span<uint8_t> out2352);

// Builds a Mode 1 sector around 2048 bytes of user data.
void build_mode1_sector(uint32_t lba, std::span<const uint8_t> user2048, std::span<uint8_t> out2352);

}  // namespace pc
