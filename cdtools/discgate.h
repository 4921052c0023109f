// The seek-time test (seektest).
#pragma once

namespace cdtools {

// One SEEK request to an HSG sector: 0, 1 when the drive answers busy, 2 on an error answer.
int el_cdseek(int drive, long sector);
// seektest [runs]: the exit code.
int seektest_main(int argc, char** argv);

}  // namespace cdtools
