// The driver loader in process: what a driver keeps at INIT becomes its
// device chain entry and its DOS memory; what keeps nothing gives it all back.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "cddriver/driver.h"
#include "platform/cdrom/image_maker.h"
#include "platform/dosrt/dos.h"
#include "platform/ide/ide.h"
#include "platform/dossys/drivers.h"
#include "platform/realmode/device_request.h"
#include "tests/support/machine_fixture.h"

namespace {

namespace fs = std::filesystem;

// 0x200 bytes make 32 paragraphs of 16 bytes, the unit in which DOS counts memory.
constexpr uint16_t TESTDRV_RESIDENT_PARAGRAPHS = 0x200 / 16;  // its break: segment:0200

kit_test::machine_options at_config_time() {
    kit_test::machine_options o;
    o.run_as_program = false;  // CONFIG.SYS runs before any program
    return o;
}

// The two words of a DOS memory control block that these tests read. An owner of 0 marks a free
// block, and the size counts paragraphs without the control block's own.
struct mcb {
    uint16_t owner;
    uint16_t size;
};

// The segment is that of the control block itself, one paragraph below the memory it describes.
// The owner lies at offset 1 and the size at offset 3.
mcb mcb_at(pc::machine& m, uint16_t seg) {
    return {uint16_t(m.mem.get16(pc::make_far(seg, 1))), uint16_t(m.mem.get16(pc::make_far(seg, 3)))};
}

// A test installs a driver file, calls note_free_memory, and loads the driver. It then compares
// memory with the noted figures, so the note must come before the load.
class driver_loader : public testing::Test {
protected:
    kit_test::test_machine tm{at_config_time()};
    uint16_t largest_before = 0;
    uint16_t largest_end = 0;  // first paragraph past the largest free block

    // Copies a built driver from the host into the folder behind the DOS path, creating the
    // directories on the way, so the loader can open it by its DOS name.
    void install(const std::string& dos_path, const fs::path& module) {
        fs::path p = tm.host(dos_path);
        fs::create_directories(p.parent_path());
        fs::copy_file(module, p, fs::copy_options::overwrite_existing);
    }

    // DOS reports the size of the largest block but not its place. The block is therefore
    // allocated for a moment to learn its segment and freed at once. A segment of 1000h and a size
    // of 8000h would give an end of 9000h.
    void note_free_memory() {
        largest_before = dos::largest_free_block();
        uint16_t seg = 0;
        ASSERT_EQ(dos::alloc_mem(largest_before, seg), 0);
        ASSERT_EQ(dos::free_mem(seg), 0);
        largest_end = uint16_t(seg + largest_before);
    }

    // The driver's block ends at its break; the rest of the block it was
    // given is one free block again, the largest.
    void expect_kept_up_to_break(const pc::device_driver& d, uint32_t break_linear) {
        uint32_t start = uint32_t(d.segment) * 16;
        // The subtraction below is unsigned, so a break at or under the start has to stop the
        // check here.
        ASSERT_GT(break_linear, start);
        // Rounds up to whole paragraphs: a break 200h bytes in gives 32, and one at 201h would
        // give 33.
        uint16_t expected = uint16_t((break_linear - start + 15) / 16);
        EXPECT_EQ(d.paragraphs, expected);
        mcb own = mcb_at(tm.m, uint16_t(d.segment - 1));
        EXPECT_EQ(own.size, expected);
        EXPECT_NE(own.owner, 0);
        // Control blocks form a chain, the next one starting in the paragraph right after the
        // memory of this one.
        uint16_t after = uint16_t(d.segment + own.size);
        mcb rest = mcb_at(tm.m, after);
        EXPECT_EQ(rest.owner, 0);
        // The free memory starts one paragraph past its control block. Its end must be where the
        // largest block ended before, which shows that no paragraph was lost or split off behind
        // the driver.
        EXPECT_EQ(after + 1 + rest.size, largest_end);
        EXPECT_EQ(dos::largest_free_block(), rest.size);
        EXPECT_LT(rest.size, largest_before);
    }
};

// ---- TESTDRV.SYS: a character driver whose break is segment:0200 ----------------

struct testdrv_line {
    // What follows the path on the driver's line.
    const char* options;
    bool stays;
};

// The test library finds this by argument lookup and uses it to show the options when a case
// fails, instead of the raw bytes of the struct.
void PrintTo(const testdrv_line& l, std::ostream* os) { *os << '"' << l.options << '"'; }

class testdrv_lines : public driver_loader, public testing::WithParamInterface<testdrv_line> {};

TEST_P(testdrv_lines, kept_memory_ends_at_the_break_and_unloaded_gives_it_back) {
    const testdrv_line& l = GetParam();
    install("C:\\DRV\\TESTDRV.SYS", fs::path(PCSIM_TEST_MODULE_DIR) / "TESTDRV.SYS");
    note_free_memory();
    pc::driver_load_result r = pc::load_device_driver(tm.m, std::string("C:\\DRV\\TESTDRV.SYS ") + l.options);
    const pc::device_driver* d = pc::find_device_driver(tm.m, "TESTDRV$");
    if (!l.stays) {
        EXPECT_EQ(r, pc::driver_load_result::unloaded);
        EXPECT_EQ(d, nullptr);
        EXPECT_TRUE(pc::device_chain_of(tm.m).drivers.empty());
        // The largest block has its old size again, so neither the image nor a control block was
        // left behind.
        EXPECT_EQ(dos::largest_free_block(), largest_before);
        return;
    }
    ASSERT_EQ(r, pc::driver_load_result::resident) << tm.console;
    // A fatal check, since the lines below read through the pointer.
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->name, "TESTDRV$");
    EXPECT_EQ(d->dos_path, "C:\\DRV\\TESTDRV.SYS");
    // The chain entry's unit count has to agree with the byte in the driver's own header, which
    // lies at the start of its segment.
    EXPECT_EQ(d->units, tm.m.mem.get8(pc::make_far(d->segment, uint16_t(pc::device_header::units.offset))));
    EXPECT_EQ(pc::device_chain_of(tm.m).drivers.size(), 1u);
    expect_kept_up_to_break(*d, uint32_t(d->segment) * 16 + TESTDRV_RESIDENT_PARAGRAPHS * 16);
    EXPECT_NE(tm.console.find("TESTDRV: installed"), std::string::npos) << tm.console;
}

// The /S0 pair shows that a status word of 0 does not decide the outcome: the driver stays without
// /NONE and goes with it.
INSTANTIATE_TEST_SUITE_P(pcsim, testdrv_lines,
                         testing::Values(testdrv_line{"/N:ONE", true},
                                         testdrv_line{"/S0", true},  // INIT status word left at 0
                                         testdrv_line{"/NONE", false},
                                         testdrv_line{"/NONE /S0", false}));

TEST_F(driver_loader, a_second_resident_driver_links_to_the_first) {
    install("C:\\DRV\\TESTDRV.SYS", fs::path(PCSIM_TEST_MODULE_DIR) / "TESTDRV.SYS");
    // Loading the same file twice is allowed and gives two entries, each with its own segment.
    ASSERT_EQ(pc::load_device_driver(tm.m, "C:\\DRV\\TESTDRV.SYS /A"), pc::driver_load_result::resident);
    ASSERT_EQ(pc::load_device_driver(tm.m, "C:\\DRV\\TESTDRV.SYS /B"), pc::driver_load_result::resident);
    const auto& chain = pc::device_chain_of(tm.m).drivers;
    ASSERT_EQ(chain.size(), 2u);
    // The first four bytes of a device header are a far pointer to the next driver. The first one
    // loaded ends the chain with FFFFFFFFh, and the later one points back to it, so the newest is
    // the head.
    EXPECT_EQ(tm.m.mem.get32(pc::make_far(chain[0].segment, 0)), 0xFFFFFFFFu);
    EXPECT_EQ(tm.m.mem.get32(pc::make_far(chain[1].segment, 0)), pc::make_far(chain[0].segment, 0));
}

TEST_F(driver_loader, a_missing_file_is_bad_or_missing_and_takes_no_memory) {
    note_free_memory();
    // Nothing was installed, so even the directory is missing.
    EXPECT_EQ(pc::load_device_driver(tm.m, "C:\\DRV\\NOTHERE.SYS /X"), pc::driver_load_result::bad_or_missing);
    EXPECT_EQ(dos::largest_free_block(), largest_before);
}

// ---- QLFN.SYS: units at +21 and a break that grows with the drives found --------

class qlfn : public driver_loader {
protected:
    // The disc image is made in the machine's host folder before a test attaches a drive, because
    // attach hands its path to each drive.
    void SetUp() override {
        install("C:\\CDROM\\QLFN.SYS", fs::path(KIT_MODULE_DIR) / "QLFN.SYS");
        disc = (fs::path(tm.root) / "disc.iso").string();
        ASSERT_TRUE(pc::make_iso_image(disc, 300));
    }

    // Takes pairs of channel and position and puts a CD-ROM drive with the shared image at each.
    // It must run before the driver is loaded, as the driver looks for drives during INIT.
    void attach(std::initializer_list<std::pair<int, int>> positions) {
        pc::ide_settings s;
        for (auto [channel, position] : positions) {
            s.channel[size_t(channel)].position[size_t(position)].kind = pc::ide_device_kind::cdrom;
            s.channel[size_t(channel)].position[size_t(position)].image = disc;
        }
        pc::ide_attach_result r = pc::attach_ide(tm.m, s);
        ASSERT_TRUE(r.ok) << r.error;
    }

    std::string disc;
};

TEST_F(qlfn, drives_found_stay_resident_with_their_unit_count) {
    // Both drives are slaves without a master, and they are listed out of channel order; the
    // driver must still count two.
    attach({{1, pc::IDE_SLAVE}, {0, pc::IDE_SLAVE}});
    note_free_memory();
    ASSERT_EQ(pc::load_device_driver(tm.m, "C:\\CDROM\\QLFN.SYS /D:MSCD001"), pc::driver_load_result::resident)
        << tm.console;
    const pc::device_driver* d = pc::find_device_driver(tm.m, "MSCD001");
    ASSERT_NE(d, nullptr) << tm.console;
    // A device name fills eight characters and is padded with a blank here, though the lookup
    // above takes it unpadded.
    EXPECT_EQ(d->name, "MSCD001 ");
    EXPECT_EQ(d->units, 2);
    EXPECT_EQ(tm.m.mem.get8(pc::make_far(d->segment, uint16_t(pc::device_header::units.offset))), 2);
    EXPECT_TRUE(d->attribute & pc::device_header::ATTR_CHARACTER);
    // The driver keeps a fixed base plus one block per drive, so two drives move the break by two
    // unit sizes.
    expect_kept_up_to_break(
        *d, uint32_t(d->segment) * 16 + cddriver::RESIDENT_BASE_BYTES + 2 * cddriver::DRIVE_UNIT_BYTES);
}

TEST_F(qlfn, no_drive_is_unloaded_and_frees_its_memory) {
    // No drive is attached in this test, so INIT finds none even with a /P option on the line.
    note_free_memory();
    EXPECT_EQ(pc::load_device_driver(tm.m, "C:\\CDROM\\QLFN.SYS /D:MSCD001 /P:170,15,S"),
              pc::driver_load_result::unloaded) << tm.console;
    EXPECT_EQ(pc::find_device_driver(tm.m, "MSCD001"), nullptr);
    EXPECT_TRUE(pc::device_chain_of(tm.m).drivers.empty());
    EXPECT_EQ(dos::largest_free_block(), largest_before);
    EXPECT_NE(tm.console.find("No drives found, aborting installation"), std::string::npos) << tm.console;
}

}  // namespace
