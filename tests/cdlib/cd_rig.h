// A machine with a CD-ROM drive, the kit's driver loaded and the CD-ROM
// extensions resident, for tests that call the CD programs' code directly;
// and a spy on INT 2Fh that records (or answers) the device requests sent.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/cdrom/image_maker.h"
#include "platform/core/machine.h"
#include "platform/ide/ide.h"
#include "platform/mscdex/mscdex.h"
#include "platform/dossys/drivers.h"
#include "platform/realmode/cdrom_requests.h"
#include "tests/support/machine_fixture.h"

namespace cdtest {

// A scratch file of this test process, removed with the object.
struct scratch_image {
    std::string path;
    ~scratch_image() {
        if (!path.empty()) {
            std::remove(path.c_str());
            std::string bin = path.substr(0, path.size() - 4) + ".BIN";
            std::remove(bin.c_str());
        }
    }
};

inline std::string scratch_base(const std::string& name) {
    return "cdlib_" + std::to_string(::getpid()) + "_" + name;
}

// An audio disc of `tracks` tracks of `sectors` sectors each; track 1 at 0:02:00.
inline pc::cue_image_layout audio_disc(int tracks, uint32_t sectors = 150) {
    pc::cue_image_layout layout;
    for (int t = 0; t < tracks; ++t) layout.tracks.push_back(pc::cue_track_layout{true, sectors});
    return layout;
}

struct cd_rig {
    kit_test::test_machine tm;
    scratch_image image;
    char letter = 'E';

    // image_path: an ISO or CUE file; empty for a drive without a disc.
    explicit cd_rig(const std::string& image_path, bool with_mscdex = true, const std::string& options = "/D:MSCD001") {
        pc::ide_settings s;
        pc::ide_position_settings& p = s.channel[1].position[pc::IDE_MASTER];
        p.kind = pc::ide_device_kind::cdrom;
        p.image = image_path;
        pc::ide_attach_result r = pc::attach_ide(tm.m, s);
        EXPECT_TRUE(r.ok) << r.error;
        tm.install_program("C:\\CDROM\\QLFN.SYS", "QLFN.SYS");
        EXPECT_EQ(pc::load_device_driver(tm.m, "C:\\CDROM\\QLFN.SYS " + options), pc::driver_load_result::resident)
            << tm.console;
        if (with_mscdex) {
            pc::mscdex_options o;
            o.device_names = {"MSCD001"};
            o.first_letter = letter;
            std::string report, error;
            EXPECT_TRUE(pc::mscdex_install(tm.m, o, report, error)) << error;
        }
        pc::run_for(tm.m, 3 * pc::NS_PER_S);  // the disc spins up
    }

    int drive() const { return letter - 'A'; }
    pc::atapi_drive& atapi() { return *pc::ide_cdrom(tm.m, 1, pc::IDE_MASTER); }
};

inline std::string make_audio_image(scratch_image& keep, const pc::cue_image_layout& layout) {
    keep.path = pc::make_bin_cue_image(testing::TempDir(), scratch_base("audio"), layout);
    EXPECT_FALSE(keep.path.empty());
    return keep.path;
}

// One device request as it went out through INT 2Fh 1510h.
struct sent_request {
    uint8_t command = 0;
    uint8_t code = 0;     // IOCTL: the control block's code
    uint32_t start = 0;   // SEEK and PLAY AUDIO
    uint32_t count = 0;   // PLAY AUDIO
};

// Hooks INT 2Fh in front of whatever is there: records every 1510h request
// and passes it on, or lets `answer` reply in the driver's place (it gets the
// request's far address and returns the status word to write).
struct request_spy {
    pc::machine& m;
    pc::far_addr previous = 0;
    std::vector<sent_request> sent;
    std::function<uint16_t(pc::far_addr request)> answer;

    explicit request_spy(pc::machine& machine) : m(machine) {
        previous = pc::get_vector(m, 0x2F);
        pc::set_vector(m, 0x2F, pc::publish_native(m, &hook, this));
    }
    ~request_spy() { pc::set_vector(m, 0x2F, previous); }

    static void hook(void* ctx, pc::cpu_regs& r) {
        request_spy& s = *static_cast<request_spy*>(ctx);
        if (r.ax != 0x1510) {
            pc::far_call(s.m, s.previous, r);
            return;
        }
        pc::far_addr req = pc::make_far(r.es, r.bx);
        sent_request q;
        q.command = uint8_t(pc::get_field(s.m.mem, req, pc::request_header::cmd));
        if (q.command == cdreq::CMD_IOCTL_INPUT || q.command == cdreq::CMD_IOCTL_OUTPUT)
            q.code = s.m.mem.get8(pc::get_field(s.m.mem, req, cdreq::ioctlrequest::buffer));
        if (q.command == cdreq::CMD_SEEK) q.start = pc::get_field(s.m.mem, req, cdreq::ioctlseek::start);
        if (q.command == cdreq::CMD_PLAY_AUDIO) {
            q.start = pc::get_field(s.m.mem, req, cdreq::ioctlplay::start);
            q.count = pc::get_field(s.m.mem, req, cdreq::ioctlplay::count);
        }
        s.sent.push_back(q);
        if (s.answer) pc::set_field(s.m.mem, req, pc::request_header::stat, s.answer(req));
        else pc::far_call(s.m, s.previous, r);
    }

    int count(uint8_t command) const {
        int n = 0;
        for (const sent_request& q : sent) n += q.command == command;
        return n;
    }
    const sent_request* last(uint8_t command) const {
        for (auto it = sent.rbegin(); it != sent.rend(); ++it)
            if (it->command == command) return &*it;
        return nullptr;
    }
};

}  // namespace cdtest
