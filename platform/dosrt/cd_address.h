// CD-ROM addresses as programs and drivers handle them: minute/second/frame
// times, Red Book addresses, High Sierra sector numbers and BCD bytes, and the
// sector sizes.
#pragma once
#include "platform/realmode/cd_address.h"

namespace dos {

using pc::CD_COOKED_SECTOR_BYTES;
using pc::CD_FRAMES_PER_MINUTE;
using pc::CD_FRAMES_PER_SECOND;
using pc::CD_RAW_SECTOR_BYTES;
// High Sierra sector 0 is Red Book 00:02:00, past the first track's pregap.
constexpr int CD_HSG_OFFSET = pc::CD_LBA_MSF_OFFSET;

using pc::frames_to_redbook;
using pc::from_bcd;
using pc::hsg_to_redbook;
using pc::msf_frames;
using pc::pack_redbook;
using pc::redbook_frames;
using pc::redbook_to_hsg;
using pc::to_bcd;

}  // namespace dos
