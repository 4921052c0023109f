// A lean machine for the driver's tests: the board with its BIOS, the IDE
// channels with the drives a test asks for on disc images it makes, and one
// loaded copy of the driver.
#pragma once
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <set>
#include <string>

#include "cddriver/entries.h"
#include "cddriver/init.h"
#include "platform/bios/bios.h"
#include "platform/cdrom/image_maker.h"
#include "platform/core/machine.h"
#include "platform/ide/ide.h"

namespace cdtest {

constexpr uint16_t DRIVER_SEGMENT = 0x2000;
constexpr uint16_t BUFFER_SEGMENT = 0x4000;  // data buffers a request points at
constexpr uint16_t REQUEST_SEGMENT = 0x3000;
constexpr uint32_t DISC_SECTORS = 600;

// Images of this test process: made once, removed at its end, and never shared
// with another process that may be writing its own at the same time.
struct scratch_files {
    std::set<std::string> paths;
    ~scratch_files() {
        for (const std::string& p : paths) std::remove(p.c_str());
    }
};

inline scratch_files& scratch() {
    static scratch_files files;
    return files;
}

inline std::string scratch_name(const std::string& name) {
    return "cddriver_" + std::to_string(::getpid()) + "_" + name;
}

inline std::string test_iso(const std::string& name = "disc.iso") {
    std::string path = testing::TempDir() + scratch_name(name);
    if (scratch().paths.insert(path).second) {
        EXPECT_TRUE(pc::make_iso_image(path, DISC_SECTORS));
    }
    return path;
}

struct rig {
    pc::machine m;
    pc::machine_scope scope{m};
    cddriver::driver* d = nullptr;

    explicit rig(const pc::ide_settings& ide, const cddriver::revision& rev = cddriver::REVISION_100) {
        pc::attach_pc_chipset_and_bios(m, pc::bios_settings{});
        pc::ide_attach_result r = pc::attach_ide(m, ide);
        EXPECT_TRUE(r.ok) << r.error;
        d = &cddriver::load_driver(rev, DRIVER_SEGMENT);
        cddriver::set_default_probe_list(*d);
    }

    // Probes only the given positions (channel, position) as the load-time code would.
    uint8_t probe(std::initializer_list<std::pair<int, int>> positions) {
        d->probe_count = 0;
        for (auto [channel, position] : positions)
            d->probe_positions[d->probe_count++] = {pc::IDE_CHANNEL_BASES[size_t(channel)],
                                                    uint8_t(position == pc::IDE_SLAVE ? 0xF0 : 0xE0)};
        uint8_t found = cddriver::probe_drives(*d);
        spin_up();
        return found;
    }

    // Lets the discs spin up and the drives settle.
    void spin_up() {
        for (uint8_t n = 0; n < d->unit_count; ++n) {
            cddriver::select_unit(*d, n);
            cddriver::drive_function_entry(*d, cddriver::DRIVEFN_TEST_UNIT_READY);
        }
        pc::run_for(m, 3 * pc::NS_PER_S);
        for (uint8_t n = 0; n < d->unit_count; ++n) {
            cddriver::select_unit(*d, n);
            cddriver::drive_function_entry(*d, cddriver::DRIVEFN_TEST_UNIT_READY);
        }
        cddriver::select_unit(*d, 0);
    }

    pc::atapi_drive& drive(int channel, int position) { return *pc::ide_cdrom(m, channel, position); }
    uint32_t ticks() const { return pc::bios_ticks(m); }
};

inline pc::ide_settings one_cdrom(int channel, int position, const std::string& image, bool interrupt_drq = false) {
    pc::ide_settings s;
    pc::ide_position_settings& p = s.channel[size_t(channel)].position[size_t(position)];
    p.kind = pc::ide_device_kind::cdrom;
    p.image = image;
    p.interrupt_drq = interrupt_drq;
    return s;
}

}  // namespace cdtest
