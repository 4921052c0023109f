// The CD-ROM extensions: a resident program that gives CD-ROM device drivers
// drive letters and answers the INT 2Fh functions 1500h-1510h for them.
// Started from AUTOEXEC.BAT as MSCDEX.EXE /D:name [/D:name...] [/L:letter] [/M:n] [/V].
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/machine.h"
#include "platform/dossys/drivers.h"

namespace pc {

constexpr uint16_t MSCDEX_VERSION = 0x0215;        // 2.21, major in the high byte
constexpr uint16_t MSCDEX_DRIVE_CHECK_SIGNATURE = 0xADAD;
constexpr uint16_t MSCDEX_DEFAULT_PREFERENCE = 0x0100;  // primary volume descriptor
constexpr size_t MSCDEX_MAX_DRIVERS = 8;

// Error codes in AX with the carry set.
enum mscdex_error : uint16_t {
    MSCDEX_ERR_INVALID_FUNCTION = 1,
    MSCDEX_ERR_FILE_NOT_FOUND = 2,
    MSCDEX_ERR_INVALID_DRIVE = 15,
    MSCDEX_ERR_NOT_READY = 21,
};

struct mscdex_options {
    std::vector<std::string> device_names;  // /D:, in order
    char first_letter = 0;                  // /L:, 0 = the first free letter
    int buffers = 0;                        // /M:
    bool verbose = false;                   // /V
};

// Parses the command line's arguments (after the program name); false with
// `error` naming the argument at fault.
bool mscdex_parse_options(const std::vector<std::string>& args, mscdex_options& out, std::string& error);

struct mscdex_drive {
    uint8_t drive = 0;          // 0 = A:
    device_driver driver;       // a copy: the chain's records never move its entries
    uint8_t subunit = 0;
    uint16_t preference = MSCDEX_DEFAULT_PREFERENCE;
};

struct mscdex_state {
    machine* m = nullptr;
    far_addr previous_int2f = 0;
    far_addr entry = 0;
    std::vector<mscdex_drive> drives;  // in drive-letter order
    uint16_t work_segment = 0;         // request record and one sector, in DOS memory
};

// Finds the drivers, assigns letters and hooks INT 2Fh. Returns false with a
// one-line `error` when nothing is installed; `report` is the load report.
bool mscdex_install(machine& m, const mscdex_options& options, std::string& report, std::string& error);

// The program's main flow: parses, installs, prints and stays resident (or
// ends with exit code 1).
int mscdex_main(int argc, char** argv);

}  // namespace pc
