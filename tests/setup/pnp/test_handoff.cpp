// The hand-off record and file, and what happens when escdfix cannot run.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "platform/audio/mixer.h"
#include "platform/bios/keyboard.h"
#include "platform/sound/card.h"
#include "setup/handoff.h"
#include "tests/setup/pnp/pnp_machine.h"

namespace {

using namespace setup;

TEST(Handoff, RecordCarriesTheProposedTableByteForByte) {
    pnp_device_table t{};
    t[0].state = 1;
    t[0].io_base = {0x220, 0x530, 0x380};
    t[0].io_length = {16, 8, 12};
    t[0].irq = 5;
    t[0].dma = {1, PNP_NONE};  // a single DMA channel
    t[3].state = 2;
    t[3].io_base = {0x100, 0x110, PNP_NO_IO};
    t[3].io_length = {2, 8, 0};
    t[3].irq = 15;
    // the others released: state 0, no ranges, no IRQ, no DMA
    pnp_update_record r = build_pnp_update_record(t);
    std::vector<uint8_t> want = {0x50, 0x43, 0x20, 0x57, 0x69, 0x94, 0x06, 0x17, 0x10, 0x00, 6, 3, 1, 2};
    auto entry = [&](std::initializer_list<uint8_t> e) { want.insert(want.end(), e); };
    entry({1, 0x20, 0x02, 0x30, 0x05, 0x80, 0x03, 16, 8, 12, 5, 1, 0xFF});
    entry({0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0xFF, 0xFF, 0xFF});
    entry({0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0xFF, 0xFF, 0xFF});
    entry({2, 0x00, 0x01, 0x10, 0x01, 0xFF, 0xFF, 2, 8, 0, 15, 0xFF, 0xFF});
    entry({0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0xFF, 0xFF, 0xFF});
    entry({0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0xFF, 0xFF, 0xFF});
    ASSERT_EQ(want.size(), PNP_UPDATE_RECORD_BYTES);
    EXPECT_EQ(std::vector<uint8_t>(r.begin(), r.end()), want);
}

struct handoff_machine {
    // The card model takes what the firmware gives it from the configuration data.
    explicit handoff_machine(const std::string& escd_path, const pc::pnp_config& base = {}) {
        pc::attach_audio_mixer(tm.m);
        pc::attach_sound_card(tm.m, pc::sound_card_settings{});
        pc::pnp_config c = base;
        c.escd_path = escd_path;
        pc::attach_pnp(tm.m, c);
        std::filesystem::copy_file(std::filesystem::path(SETUP_PNP_TEST_MODULE_DIR) / "HANDOFF.EXE",
                                   tm.host("C:\\HANDOFF.EXE"));
        tm.install_program("C:\\KEX16\\ESCDFIX.EXE", "ESCDFIX.EXE");
    }
    void press_key() {
        uint16_t enter = 0;
        pc::key_word_from_name("Enter", enter);
        pc::keyboard_push_key(tm.m, enter);
    }
    int run_handoff(const std::string& home) { return pc::dos_run_program(tm.m, "C:\\HANDOFF.EXE", {home}); }
    // The DSP answers a reset at `base`.
    bool dsp_answers_at(uint16_t base) {
        pc::port_out(tm.m, uint16_t(base + 6), 1);
        pc::run_for(tm.m, 10 * pc::NS_PER_US);
        pc::port_out(tm.m, uint16_t(base + 6), 0);
        pc::run_for(tm.m, 1 * pc::NS_PER_MS);
        return (pc::port_in(tm.m, uint16_t(base + 0xE)) & 0x80) && pc::port_in(tm.m, uint16_t(base + 0xA)) == 0xAA;
    }
    kit_test::test_machine tm{kit_test::machine_options{.run_as_program = false}};
};

struct escd_file {
    std::string path = std::filesystem::temp_directory_path() / ("handoff_escd_" + std::to_string(::getpid()) + ".bin");
    escd_file() { std::filesystem::remove(path); }
    ~escd_file() { std::filesystem::remove(path); }
};

TEST(HandoffRun, EscdfixUpdatesAndTheNextPowerOnMovesTheCard) {
    escd_file escd;
    {
        handoff_machine hm(escd.path);
        EXPECT_TRUE(hm.dsp_answers_at(0x220));
        hm.press_key();  // for the power-down notice
        EXPECT_EQ(hm.run_handoff("C:\\KEX16"), 0);
        EXPECT_NE(hm.tm.console.find("Updating sound card's PNP information...\r\n"), std::string::npos);
        EXPECT_NE(hm.tm.console.find("You must POWER DOWN your system now."), std::string::npos);
        EXPECT_FALSE(hm.tm.exists("C:\\ZELTESCD.TMP"));
        EXPECT_TRUE(hm.dsp_answers_at(0x220));  // nothing moves before the power cycle
    }
    handoff_machine next(escd.path);
    setup::reset_pnp_client();
    ASSERT_NE(setup::find_config_manager(), 0u);
    int base = 0, irq = 0, flag = 0;
    EXPECT_EQ(setup::get_device_io(setup::PNP_AUDIO, 0, base, nullptr), 0x240);
    EXPECT_EQ(setup::get_device_irq(setup::PNP_AUDIO, 0, irq), 10);
    EXPECT_EQ(setup::pnp_device_status(setup::PNP_MPU401, &flag), 1);  // disabled in the configuration data
    EXPECT_TRUE(next.dsp_answers_at(0x240));
    EXPECT_FALSE(next.dsp_answers_at(0x220));
}

TEST(HandoffRun, EscdfixMissingReportsTheFailureAndExitsOne) {
    escd_file escd;
    handoff_machine hm(escd.path);
    hm.press_key();
    EXPECT_EQ(hm.run_handoff("C:\\NOWHERE"), 1);
    EXPECT_NE(hm.tm.console.find("\r\nFAILED to update Sound card's PNP information \r\nHit any key to continue."),
              std::string::npos)
        << hm.tm.console;
    EXPECT_EQ(hm.tm.read("C:\\ZELTESCD.TMP").size(), PNP_UPDATE_RECORD_BYTES);  // kept for a later run
}

TEST(HandoffRun, UnwritableFileTakesTheFailurePathWithoutEscdfix) {
    escd_file escd;
    handoff_machine hm(escd.path);
    std::vector<uint8_t> before = hm.tm.m.pnp->escd;
    pc::dos_set_write_protect(hm.tm.m, 'C', true);
    hm.press_key();
    EXPECT_EQ(hm.run_handoff("C:\\KEX16"), 1);
    EXPECT_NE(hm.tm.console.find("FAILED to update"), std::string::npos);
    EXPECT_EQ(hm.tm.console.find("POWER DOWN"), std::string::npos);
    EXPECT_EQ(hm.tm.m.pnp->escd, before);
}

}  // namespace
