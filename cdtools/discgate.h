// The seek-time test (seektest).
#pragma once

namespace cdtools {

// Results of el_cdseek.
constexpr int SEEK_DONE = 0;
constexpr int SEEK_BUSY = 1;          // the drive answered busy
constexpr int SEEK_DRIVER_ERROR = 2;  // an error answer
constexpr int SEEK_UNANSWERED = 3;    // the request came back without the done bit

// One SEEK request to an HSG sector: one of the results above.
int el_cdseek(int drive, long sector);
// seektest [runs]: the exit code.
int seektest_main(int argc, char** argv);

}  // namespace cdtools
