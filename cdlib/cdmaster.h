// The audio table of contents per drive letter (OURCDTABLES): the disc
// information and a track array read on demand, and the track-level play and
// seek built on the request library.
#pragma once
#include <cstdint>

#include "cdlib/cdrom.h"

namespace cdlib {

// One cdtable in DOS memory: the discinfo block first, then the far address of
// the track array (0 when there is none).
namespace cdtable {
constexpr pc::field ti{"ti", 8, 4};
constexpr uint16_t BYTES = 12;
}  // namespace cdtable

// The track array holds trackinfo blocks; the lead-out entry after a play to
// the lead-out is marked with this track number.
constexpr uint8_t LEADOUT_PLAYED = 255;

constexpr int PLAY_TO_LEADOUT = -1;
constexpr int PLAY_TO_TRACK_END = -2;

far_addr createaudiotoc(int drive);  // the drive's cdtable, or 0
far_addr buildaudiotoc(int drive);   // the same with every track entry read
int destroyaudiotoc(int drive);      // 0 when an array was freed, -1 when there was none
far_addr getcdtable(int drive);
far_addr getdiscinfotable(int drive);
far_addr gettrackinfotable(int drive);  // 0 when none
long gettrackframes(int drive, int track);
// offset and length in seconds; length PLAY_TO_LEADOUT, PLAY_TO_TRACK_END or a
// play that ends at High Sierra sector length x 75. -1 when refused.
int playcdtrack(int drive, int track, int offset, int length);
int seektotrack(int drive, int track);  // 0 when refused

// Drops the tables' memory reference: the state a program starts with.
void reset_tables();

}  // namespace cdlib
