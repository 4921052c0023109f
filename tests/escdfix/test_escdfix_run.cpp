// ESCDFIX.EXE run on a DOS machine: what it changes, what it leaves alone, and
// its exit code on every refusal.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/bios/keyboard.h"
#include "platform/pnp/services.h"
#include "tests/escdfix/handoff_bytes.h"
#include "tests/support/dos_fault.h"
#include "tests/support/machine_fixture.h"

namespace {

using namespace escdfix_test;

// The tests search the console for this text with find, so other output may stand around it, but
// its wording, blank lines and CR LF pairs must match exactly.
constexpr const char* NOTICE =
    "\r\nYour system sound card's PNP configuration has been updated.\r\n"
    "The change for your Sound card's PNP resource will not be effective\r\n"
    "until the system is shut down and rebooted.\r\n\r\nYou must POWER DOWN your system now.\r\n";

struct escdfix_machine {
    // escd_unwritable: the configuration data's host file is a folder, so the
    // firmware keeps no block written to it.
    explicit escdfix_machine(pc::pnp_config c = {}, bool escd_unwritable = false) {
        // This has to precede attach_pnp, which is handed the path. The config is a by-value copy,
        // so the edit does not reach the caller's table row.
        if (escd_unwritable) {
            c.escd_path = tm.root + "/escd.bin";
            std::filesystem::create_directory(c.escd_path);
        }
        pc::attach_pnp(tm.m, c);
        tm.install_program("C:\\KEX16\\ESCDFIX.EXE", "ESCDFIX.EXE");
        // Enter is queued before the program starts, because run() offers no point at which a test
        // could press a key.
        uint16_t enter = 0;
        pc::key_word_from_name("Enter", enter);
        pc::keyboard_push_key(tm.m, enter);
    }
    int run() { return pc::dos_run_program(tm.m, "C:\\KEX16\\ESCDFIX.EXE", {}); }
    // As a member it is built before the constructor's body runs, which already uses tm.root and
    // tm.m.
    kit_test::test_machine tm{kit_test::machine_options{.run_as_program = false}};
};

std::string as_text(const bytes& b) { return std::string(b.begin(), b.end()); }

// Builds the hand-off for a card that has moved: device 0 gets base 0x240 and interrupt 10, the
// values the update test reads back. Device 2 is not touched here, so its state comes from
// handoff_bytes().
bytes moved_handoff() {
    bytes h = handoff_bytes();
    set_device(h, 0, 1, {{0x240, 16}, {0x530, 8}, {0x380, 12}}, 10, 1, 0xFF);
    set_device(h, 1, 1, {{0x200, 2}}, 0xFF, 0xFF, 0xFF);
    set_device(h, 5, 1, {{0x38D, 9}}, 0xFF, 0xFF, 0xFF);
    return h;
}

TEST(EscdfixRun, UpdatesTheCardsRecordDeletesTheFileAndAsksForPowerDown) {
    escdfix_machine em;
    em.tm.write("C:\\ZELTESCD.TMP", as_text(moved_handoff()));
    // A copy, taken once the machine is set up, so that a change made during the run shows up
    // against it.
    std::vector<uint8_t> before = em.tm.m.pnp->escd;
    EXPECT_EQ(em.run(), 0);
    EXPECT_FALSE(em.tm.exists("C:\\ZELTESCD.TMP"));
    EXPECT_NE(em.tm.console.find(NOTICE), std::string::npos) << em.tm.console;
    // Fatal on purpose: if the data had not changed, the decoded values below would say nothing
    // about the update.
    ASSERT_NE(em.tm.m.pnp->escd, before);
    pc::pnp_card_resources now;
    ASSERT_TRUE(pc::card_resources_from_escd(em.tm.m.pnp->escd, now));
    EXPECT_EQ(now[0].io[0].base, 0x240);
    EXPECT_EQ(now[0].irq, std::vector<uint8_t>{10});
    EXPECT_FALSE(now[2].enabled);  // released by the set-up program
    EXPECT_TRUE(now[5].enabled);
}

// The exit code is 0 in these cases too, so a refusal shows itself through the unchanged data, the
// file left in place and the absent notice.
TEST(EscdfixRun, RefusalsEndWithZeroAndChangeNothing) {
    struct row {
        const char* name;
        bool write_file;
        bytes file;
        pc::pnp_config config;
        bool escd_unwritable = false;
    };
    pc::pnp_config no_manager, no_card;
    no_manager.manager = false;
    no_card.card_present = false;
    bytes wrong_mode = moved_handoff();
    // One changed byte in an otherwise good file, so the refusal can be put down to that byte; the
    // short and foreign files are built the same way.
    wrong_mode[8] = 0x11;
    bytes short_file = moved_handoff();
    short_file.resize(60);
    bytes foreign = moved_handoff();
    foreign[0] = 'X';
    const std::vector<row> rows = {
        {"no hand-off file", false, {}, {}},
        {"short file", true, short_file, {}},
        {"foreign signature", true, foreign, {}},
        {"wrong mode", true, wrong_mode, {}},
        {"no configuration-data service", true, moved_handoff(), no_manager},
        {"no record of the card", true, moved_handoff(), no_card},
        {"the firmware refuses the write", true, moved_handoff(), {}, true},
    };
    for (const row& r : rows) {
        // A fresh machine per row keeps one case's file, data and console text out of the next.
        escdfix_machine em(r.config, r.escd_unwritable);
        if (r.write_file) em.tm.write("C:\\ZELTESCD.TMP", as_text(r.file));
        std::vector<uint8_t> before = em.tm.m.pnp->escd;
        EXPECT_EQ(em.run(), 0) << r.name;
        EXPECT_EQ(em.tm.m.pnp->escd, before) << r.name;
        // Covers both directions: a file that was written must survive the refusal, and the row
        // without one must not end up with one.
        EXPECT_EQ(em.tm.exists("C:\\ZELTESCD.TMP"), r.write_file) << r.name;
        EXPECT_EQ(em.tm.console.find("POWER DOWN"), std::string::npos) << r.name;
    }
}

// A hand-off file that is there but cannot be read is no missing one: the
// update did not happen, and the run says so and ends with 1.
TEST(EscdfixRun, AHandOffFileThatCannotBeReadIsReportedAsAFailure) {
    for (bool folder : {true, false}) {
        const char* name = folder ? "a folder under the file's name" : "the read fails";
        escdfix_machine em;
        if (folder) std::filesystem::create_directories(em.tm.host("C:\\ZELTESCD.TMP"));
        else em.tm.write("C:\\ZELTESCD.TMP", as_text(moved_handoff()));
        std::vector<uint8_t> before = em.tm.m.pnp->escd;
        {
            // Reads of a file handle (INT 21h 3Fh) fail with "access denied".
            kit_test::dos_fault reads(em.tm.m, [&](const pc::cpu_regs& call) {
                // Handles 0 to 4 are DOS's standard ones, so console and keyboard reads still
                // work. In the folder case nothing is injected, and the failure has to come from
                // the folder itself.
                return !folder && call.ah() == 0x3F && call.bx >= 5 ? 5 : 0;
            });
            EXPECT_EQ(em.run(), 1) << name;
        }
        EXPECT_EQ(em.tm.m.pnp->escd, before) << name;
        // The hand-off must outlive a failed read, unlike after a successful update, which deletes
        // it.
        EXPECT_TRUE(em.tm.exists("C:\\ZELTESCD.TMP")) << name;
        EXPECT_NE(em.tm.console.find("\r\nFAILED to read c:\\zeltescd.tmp: Sound card's PNP information not updated.\r\n"),
                  std::string::npos)
            << name << ": " << em.tm.console;
        EXPECT_EQ(em.tm.console.find("POWER DOWN"), std::string::npos) << name;
    }
}

}  // namespace
