// Each parser of the data layer on mutated inputs: none may crash, overrun or
// leave the sanitizers a finding; a syntax error ends the program cleanly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "setup/cdrom_db.h"
#include "setup/cfg_file.h"
#include "setup/disk_list.h"
#include "setup/install_dat.h"
#include "tests/fuzz/mutator.h"
#include "tests/setup/data/data_machine.h"

namespace {

using namespace setup;
using setup_test::data_machine;
using setup_test::kitdata_file;

// Every parser gets the same number of mutated inputs from its own seeds.
constexpr int ROUNDS = 2000;

// The range constructor copies every byte, so zero bytes in a mutated input reach the file instead
// of ending the text early.
std::string text_of(const fuzz::bytes& b) { return std::string(b.begin(), b.end()); }

// One machine serves all rounds and each round overwrites the same file. Settings are made anew
// from the defaults each time, so no round depends on what an earlier input left in them.
TEST(fuzz, audio_configuration_file) {
    data_machine m;
    std::vector<fuzz::bytes> seeds = {
        fuzz::from_string(kitdata_file("TONEKIT.cfg")),
        fuzz::from_string("[HEADLINES]\n\"a\"\n[COLORS]\nCOLOR1=1,2,3\nPALETTE=1\n[VERSION]\n0102\n"),
    };
    fuzz::run(seeds, ROUNDS, [&](const fuzz::bytes& input) {
        m.write("TONEKIT.CFG", text_of(input));
        setup_settings s;
        init_settings_defaults(s);
        char path[] = "C:\\TONEKIT.CFG";
        int result = 0;
        // The parser runs inside the machine because a syntax error ends the program; run.exited
        // tells that case from a normal return, where result holds the parser's own answer.
        auto run = m.run([&] { result = parse_audio_cfg(s, path, sizeof path); });
        if (run.exited) {
            // A refused input must still exit with code 0 and print its message. An ASSERT in this
            // lambda leaves only the lambda, so it ends the round and not the test function.
            ASSERT_EQ(run.exit_code, 0);
            ASSERT_NE(run.console.find("Error Condition: "), std::string::npos);
            return;
        }
        ASSERT_EQ(result, 0);
        card_settings card;
        card.settings_stored = 1;
        // Whatever values the parser accepted must also be writable. The output goes over the
        // input file, which the next round replaces anyway.
        m.run([&] { result = write_cfg_file(s, card, path, "C:\\WINDOWS", "tkb", 1, 1); });
        ASSERT_EQ(result, 0);
    });
}

TEST(fuzz, screen_pages) {
    data_machine m;
    std::vector<fuzz::bytes> seeds = {
        fuzz::from_string(kitdata_file("INSTALL.DAT")),
        fuzz::from_string("#PAGE=0\nTITLE \"t\nLINES 1\n$\n\tx\n$\n#MESSAGE=37\n$\n"),
    };
    // The loader writes each text line through a pointer in lines, so every pointer has to lead to
    // a buffer of PAGE_LINE_SIZE bytes before the first round.
    char buffers[PAGE_LINES][PAGE_LINE_SIZE];
    char* lines[PAGE_LINES];
    for (int i = 0; i < PAGE_LINES; ++i) lines[i] = buffers[i];
    fuzz::run(seeds, ROUNDS, [&](const fuzz::bytes& input) {
        m.write("INSTALL.DAT", text_of(input));
        install_page_index index;
        m.run([&] {
            if (index_install_dat(index, "") != 0) return;
            for (int n = 0; n < INSTALL_PAGES; ++n) {
                if (!index.present[n]) continue;
                char title[PAGE_TITLE_SIZE] = {};
                // A negative count is a legal answer for a page whose header is not understood, so
                // only the upper bound is checked.
                int count = load_install_page(index, "", n, title, sizeof title, lines);
                ASSERT_LE(count, PAGE_LINES);
            }
        });
    });
}

TEST(fuzz, installation_lists) {
    data_machine m;
    std::vector<fuzz::bytes> seeds = {
        fuzz::from_string(kitdata_file("DISK1")),
        fuzz::from_string(kitdata_file("DISK3")),
        fuzz::from_string("[CONFIG]\n+ a\n[CONTROL.INI]\nk=v=w\nx\n[SIZE]\n-1\n"),
    };
    fuzz::run(seeds, ROUNDS, [&](const fuzz::bytes& input) {
        // Each seed is written as DISK1, the text of DISK3 included, because the parser is asked
        // for disk 1.
        m.write("DISK1", text_of(input));
        install_lists lists;
        int16_t result = 0;
        m.run([&] { result = parse_disk_list(lists, "C:", 1, false); });
        // DISK_LIST_SYNTAX is the lowest result allowed. From 0 up the result is the number of
        // file entries, and only then may it be converted to size_t.
        ASSERT_GE(result, DISK_LIST_SYNTAX);
        if (result >= 0) {
            ASSERT_EQ(size_t(result), lists.files.size());
        }
    });
}

TEST(fuzz, drive_database) {
    data_machine m;
    std::vector<fuzz::bytes> seeds = {fuzz::from_string(kitdata_file("cdrom.cfg"))};
    fuzz::run(seeds, ROUNDS, [&](const fuzz::bytes& input) {
        m.write("CDROM.CFG", text_of(input));
        cdrom_database db;
        std::vector<std::string> labels;
        int16_t result = 0;
        // Selecting and saving follow even when loading reported an error, so both also meet a
        // database that a bad file left empty or half filled.
        m.run([&] {
            result = load_cdrom_database(db, "", labels);
            select_cdrom_type(db, 1);
            save_cdrom_current_id(db, "");
        });
        ASSERT_GE(result, CDROM_DB_SYNTAX);
        if (result > 1) {
            ASSERT_EQ(labels.size(), size_t(result));
        }
    });
}

}  // namespace
