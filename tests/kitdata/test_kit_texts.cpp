// The kit's own texts against the places that show them: every INSTALL.DAT
// page line inside the frame or box its screen puts it in, every cdrom.cfg
// drive label inside the drive type list.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "platform/doslib/gui/kit.h"
#include "setup/cdrom_db.h"
#include "setup/install_dat.h"
#include "tests/support/host_files.h"
#include "tests/support/machine_fixture.h"

namespace {

using namespace setup;

// What a line may not cross: the frame's right edge, less the bevel and a gap.
constexpr int RIGHT_MARGIN = 4;

struct text_frame {
    const char* shown_in;
    int width;   // pixels between the frame's left and right edges
    int text_x;  // where the lines start, from the left edge
    std::vector<int> pages;
};

// The screens' frames (left + right extents, text offset) and the message box
// (its panel from 15 to 425, lines at 27).
const text_frame FRAMES[] = {
    {"welcome frame", 180 + 180, 15, {1, 22}},
    {"main menu frame", 220 + 220, 20, {2, 20}},
    {"screen frame", 200 + 200, 20, {3, 4, 5, 6, 7, 8, 11, 12, 15, 16, 17, 18, 21, 34, 36, 37}},
    {"MSCDEX list frame", 220 + 220, 20, {13}},
    {"CD-ROM message frame", 210 + 210, 20, {14}},
    {"message box", 425 - 15, 27 - 15, {23, 24, 25, 26, 27, 28, 29, 31, 32, 33, 35}},
};

TEST(kit_texts, every_install_dat_line_fits_the_frame_it_is_shown_in) {
    kit_test::test_machine tm;
    tm.write("C:\\KEX16\\INSTALL.DAT", kit_test::kitdata_file("INSTALL.DAT"));
    install_page_index index;
    ASSERT_EQ(index_install_dat(index, "C:\\KEX16"), 0);
    std::vector<std::array<char, PAGE_LINE_SIZE>> store(PAGE_LINES);
    char* lines[PAGE_LINES];
    for (int i = 0; i < PAGE_LINES; ++i) lines[i] = store[size_t(i)].data();
    bool framed[INSTALL_PAGES] = {};
    for (const text_frame& f : FRAMES)
        for (int page : f.pages) {
            framed[page] = true;
            char title[PAGE_TITLE_SIZE] = {};
            const int count = load_install_page(index, "C:\\KEX16", page, title, sizeof title, lines);
            EXPECT_GT(count, 0) << "page " << page << " is missing";
            for (int i = 0; i < count; ++i) {
                const int right = f.text_x + int(std::string(lines[i]).size()) * gui::FONT_WIDTH;
                EXPECT_LE(right, f.width - RIGHT_MARGIN)
                    << "page " << page << " line " << i + 1 << " crosses the " << f.shown_in << ": \"" << lines[i]
                    << "\"";
            }
        }
    for (int page = 0; page < INSTALL_PAGES; ++page) {
        char title[PAGE_TITLE_SIZE] = {};
        if (!framed[page]) {
            EXPECT_EQ(load_install_page(index, "C:\\KEX16", page, title, sizeof title, lines), 0)
                << "page " << page << " is in the file but no frame here shows it";
        }
    }
}

TEST(kit_texts, every_drive_label_fits_the_drive_type_list) {
    // The list from x -180 to -20: its text starts 4 in, the highlight ends 2 before the edge.
    constexpr int LIST_WIDTH = 160, TEXT_PAD = 4;
    kit_test::test_machine tm;
    tm.write("C:\\KEX16\\cdrom.cfg", kit_test::kitdata_file("cdrom.cfg"));
    cdrom_database db;
    std::vector<std::string> labels;
    ASSERT_GT(load_cdrom_database(db, "C:\\KEX16", labels), 1);
    for (const std::string& label : labels)
        EXPECT_LE(TEXT_PAD + int(label.size()) * gui::FONT_WIDTH, LIST_WIDTH - RIGHT_MARGIN) << "\"" << label << "\"";
}

}  // namespace
