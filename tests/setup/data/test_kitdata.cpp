// The kit's own data files, read by the parsers that read them on a user's machine.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "setup/cdrom_db.h"
#include "setup/cfg_file.h"
#include "setup/disk_list.h"
#include "setup/install_dat.h"
#include "tests/setup/data/data_machine.h"
#include "tests/support/host_files.h"

namespace {

using namespace setup;
using setup_test::data_machine;
using setup_test::kitdata_file;

// getline splits at LF only, so the CR of a CR LF file is taken off here; otherwise it would count
// towards the line lengths checked below.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

TEST(kitdata, default_configuration_reads_whole) {
    data_machine m;
    m.write("TONEKIT.CFG", kitdata_file("TONEKIT.cfg"));
    setup_settings s;
    init_settings_defaults(s);
    char path[] = "C:\\TONEKIT.CFG";
    // The start value -2 is no expected result, so a parser that never ran cannot pass for one
    // that returned 0.
    int result = -2;
    auto run = m.run([&] { result = parse_audio_cfg(s, path, sizeof path); });
    // A syntax error would end the program halfway through the file and leave the settings partly
    // read, so the value checks make sense only after this one.
    ASSERT_FALSE(run.exited) << run.console;
    EXPECT_EQ(result, 0);
    EXPECT_NE(s.headline[0], '\0');
    EXPECT_EQ(s.power_on_regs_read, 1);
    EXPECT_EQ(s.cdrom_option, 1);
    EXPECT_NE(s.windows_dir[0], '\0');
    EXPECT_EQ(std::strlen(s.backup_ext), 3u);
    EXPECT_EQ(s.table[ROW_PNP].current, 0);  // the installed program places the resources at its first start
    // Every setting line was accepted: a rewrite from these values gives the same lines.
    setup_settings fresh;
    init_settings_defaults(fresh);
    // The file gives 0 for this row, where the defaults give 1. Both halves are set to 0 so that
    // the comparison of texts covers the remaining rows against plain defaults.
    fresh.table[ROW_PNP] = {0, 0};
    // The value texts exist only after build_value_lists, so both sets of settings need the call
    // before their entries are compared.
    build_value_lists(s);
    build_value_lists(fresh);
    for (int r = 0; r < SETTING_ROWS; ++r) EXPECT_STREQ(s.entries[r].value_text, fresh.entries[r].value_text);
    std::string text = kitdata_file("TONEKIT.cfg");
    for (const char* section : {"[OPTION]", "[ENVIRONMENT]", "[HEADLINES]", "[SETTINGS]"})
        EXPECT_NE(text.find(section), std::string::npos) << section;
}

TEST(kitdata, every_screen_page_is_there_and_fits) {
    data_machine m;
    const std::string text = kitdata_file("INSTALL.DAT");
    m.write("INSTALL.DAT", text);
    // The loader cuts a longer line to 64 characters without reporting it, so the length is
    // checked on the file's own lines, headers included.
    for (const std::string& line : lines_of(text)) EXPECT_LE(line.size(), 64u) << line;
    install_page_index index;
    int result = -2;
    m.run([&] { result = index_install_dat(index, ""); });
    ASSERT_EQ(result, 0);
    // Pages 9, 10, 19 and 30 are not asked for. A number added here needs a record with a title
    // and at least one text line.
    const int used[] = {1,  2,  3,  4,  5,  6,  7,  8,  11, 12, 13, 14, 15, 16, 17, 18, 20,
                        21, 22, 23, 24, 25, 26, 27, 28, 29, 31, 32, 33, 34, 35, 36, 37};
    for (int n : used) {
        char buffers[PAGE_LINES][PAGE_LINE_SIZE] = {};
        char* lines[PAGE_LINES];
        for (int i = 0; i < PAGE_LINES; ++i) lines[i] = buffers[i];
        char title[PAGE_TITLE_SIZE] = {};
        int count = 0;
        m.run([&] { count = load_install_page(index, "", n, title, sizeof title, lines); });
        // Above 0 rules out both an absent page, which gives 0, and a header that is not
        // understood, which gives -1.
        EXPECT_GT(count, 0) << "page " << n;
        EXPECT_NE(title[0], '\0') << "page " << n;
    }
    // No page holds more lines than a screen shows.
    int in_text = 0;
    for (const std::string& line : lines_of(text)) {
        if (line.rfind("$", 0) == 0) {
            in_text = in_text ? 0 : 1;
            continue;
        }
        if (in_text) {
            EXPECT_LE(in_text++, PAGE_LINES) << line;
        }
    }
}

TEST(kitdata, drive_database_has_every_interface_kind) {
    data_machine m;
    m.write("CDROM.CFG", kitdata_file("cdrom.cfg"));
    cdrom_database db;
    std::vector<std::string> labels;
    int16_t result = 0;
    m.run([&] { result = load_cdrom_database(db, "", labels); });
    ASSERT_GE(result, 5);
    EXPECT_EQ(labels.size(), size_t(result));
    // Driver names are compared exactly, letter case included, so a new driver in cdrom.cfg has to
    // be entered here in the same spelling.
    const std::set<std::string> known = {"slcd.sys",    "slcde.sys", "mtmcdae.sys", "mtmcdas.sys", "mtmcde.sys",
                                         "cdmke.sys",   "cdatapi.sys", "mtmcdai.sys", "cde24c.sys"};
    std::set<uint16_t> kinds;
    for (const cdrom_drive_type& t : db.types) {
        // The kind is noted before the NONE types are skipped, so every type counts for the set of
        // kinds while only those with a driver have their file and template checked.
        kinds.insert(t.kind);
        if (std::strcmp(t.driver_template, "NONE") == 0) continue;
        EXPECT_EQ(known.count(t.driver_file), 1u) << t.driver_file;
        EXPECT_NE(std::strstr(t.driver_template, "/D:MSCD000"), nullptr) << t.driver_template;
    }
    // Comparing whole sets fails on a missing kind and also on one that is not listed here.
    EXPECT_EQ(kinds, (std::set<uint16_t>{KIND_SONY, KIND_PANASONIC, KIND_MITSUMI, KIND_IDE}));
    EXPECT_NE(kitdata_file("cdrom.cfg").find("CURRENT_ID"), std::string::npos);
    // The chosen type is remembered.
    select_cdrom_type(db, 2);
    int saved = -1;
    m.run([&] { saved = save_cdrom_current_id(db, ""); });
    EXPECT_EQ(saved, 0);
    // Order matters: the choice is made in memory, saved to CDROM.CFG and read back from there
    // before the current id is asked for.
    m.run([&] { result = load_cdrom_database(db, "", labels); });
    EXPECT_EQ(get_current_cdrom_id(db), 2);
}

// The lists as the build puts them on the diskettes: DISK1 with its [SIZE].
std::string built_list(int disk) {
    // The number appears in both folder and file name, as in disk1/DISK1; the folder is in lower
    // case and the file in upper case.
    const std::string n = std::to_string(disk);
    return kit_test::read_host_file(std::filesystem::path(KIT_DISK_DIR) / ("disk" + n) / ("DISK" + n));
}

TEST(kitdata, installation_lists_cover_three_diskettes) {
    data_machine m;
    for (int d = 1; d <= 3; ++d) m.write("DISK" + std::to_string(d), built_list(d));
    // The same lists object takes all three disks. Its files must hold just the disk parsed last,
    // since entries carried over would be added to share again.
    install_lists lists;
    int share = 0;
    for (int d = 1; d <= 3; ++d) {
        int16_t result = 0;
        m.run([&] { result = parse_disk_list(lists, "C:", d, false); });
        ASSERT_GT(result, 0) << "DISK" << d;
        for (const install_file_entry& f : lists.files) share += f.share;
        // These values are checked right after the first list, before the parses of disks 2 and 3
        // can touch them.
        if (d == 1) {
            EXPECT_EQ(lists.disk_count, 3);
            EXPECT_STREQ(lists.custom.set_home, "TONEKIT");
            EXPECT_NE(lists.custom.home[0], '\0');
            EXPECT_NE(lists.title[0], '\0');
            EXPECT_GT(lists.size_bytes, 0u);
            // The backup extension becomes part of a DOS file name, so it needs one to three
            // characters.
            EXPECT_LE(std::strlen(lists.custom.backup), 3u);
            EXPECT_GT(std::strlen(lists.custom.backup), 0u);
            EXPECT_FALSE(lists.autoexec_lines.empty());
        }
    }
    // The shares of the files on all three disks together make up 100, so changing one entry means
    // adjusting others.
    EXPECT_EQ(share, 100);
}

}  // namespace
