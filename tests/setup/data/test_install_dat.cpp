/*
 * Runs the screen page reader on small INSTALL.DAT texts written for each case. Reading takes two
 * steps: index_install_dat notes which pages exist and where they start, then load_install_page
 * goes to that place and returns the title and text lines. The index keeps positions and not text,
 * so it must be built first and fits only the file it was built from. Loading gives the number of
 * lines, 0 for an absent page and -1 for a bad header or a missing file.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "setup/install_dat.h"
#include "tests/setup/data/data_machine.h"

namespace {

using namespace setup;
using setup_test::data_machine;

struct page {
    int result = 0;
    std::string title;
    std::vector<std::string> lines;
};

// Keeps machine and index together, so that a test can rewrite the file after the index was made
// and then load through the old positions.
struct dat_reader {
    data_machine m;
    install_page_index index;
    int index_result = 0;

    explicit dat_reader(const std::string& text) {
        m.write("INSTALL.DAT", text);
        m.run([&] { index_result = index_install_dat(index, "C:"); });
    }

    // The buffers start zeroed, so a page that is not found gives an empty title. With a result of
    // 0 or -1 the copying loop does not run and lines stays empty.
    page load(int n) {
        char buffers[PAGE_LINES][PAGE_LINE_SIZE] = {};
        char* lines[PAGE_LINES];
        for (int i = 0; i < PAGE_LINES; ++i) lines[i] = buffers[i];
        char title[PAGE_TITLE_SIZE] = {};
        page p;
        m.run([&] { p.result = load_install_page(index, "C:", n, title, sizeof title, lines); });
        p.title = title;
        for (int i = 0; i < p.result; ++i) p.lines.emplace_back(buffers[i]);
        return p;
    }
};

TEST(install_dat, page_at_the_start_of_the_file_is_found) {
    dat_reader r("#PAGE=4\r\nTITLE \"First\"\r\n$\r\nline one\r\n$\r\n");
    EXPECT_EQ(r.index_result, 0);
    EXPECT_TRUE(r.index.present[4]);
    // Position 0 is a real place, the first byte of the file, so only present can tell that a page
    // exists.
    EXPECT_EQ(r.index.position[4], 0u);
    page p = r.load(4);
    EXPECT_EQ(p.result, 1);
    EXPECT_EQ(p.title, "First");
    EXPECT_EQ(p.lines, std::vector<std::string>{"line one"});
}

TEST(install_dat, cr_lf_and_lf_files_read_alike) {
    // The expected lines show the rules: text before the header and after the closing quote is
    // skipped, leading blanks stay, a trailing blank goes, and a tab becomes four spaces wherever
    // it stands.
    const std::string lf = "junk\n#MESSAGE = 7\nTITLE \"Seven\" more\nLINES 2\n$\n  indented\ttab \nsecond\n$\n";
    std::string crlf;
    for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    for (const std::string& text : {lf, crlf}) {
        dat_reader r(text);
        page p = r.load(7);
        EXPECT_EQ(p.result, 2);
        EXPECT_EQ(p.title, "Seven");
        EXPECT_EQ(p.lines, (std::vector<std::string>{"  indented    tab", "second"}));
    }
}

TEST(install_dat, page_forms) {
    const std::string long_line(70, 'x');
    std::string thirteen;
    for (int i = 0; i < 13; ++i) thirteen.append("l").append(std::to_string(i)).append("\n");
    // first_line_len counts after widening and cutting: two tabs and 60 letters make 8 + 60 = 68
    // characters, cut to 64. It is not compared when no lines come back.
    struct page_case {
        const char* name;
        std::string text;
        int page;
        int result;
        size_t first_line_len;
    } cases[] = {
        {"blanks around the equals sign", "# P\n  #PAGE = 3 \n$\na\n$\n", 3, 1, 1},
        {"blank inside #PAGE is no header", "# PAGE=3\n$\na\n$\n", 3, 0, 0},
        {"unrecognised header line", "#PAGE=3\nCOLOR red\n$\na\n$\n", 3, -1, 0},
        {"empty line in the header", "#PAGE=3\n\n$\na\n$\n", 3, -1, 0},
        {"more than twelve lines", "#PAGE=3\n$\n" + thirteen + "$\n", 3, 12, 2},
        {"long line cut to 64", "#PAGE=3\n$\n" + long_line + "\n$\n", 3, 1, 64},
        {"tabs widen before the cut", "#PAGE=3\n$\n\t\t" + std::string(60, 'y') + "\n$\n", 3, 1, 64},
        {"page out of range ignored", "#PAGE=38\n$\na\n$\n", 38, 0, 0},
        {"later record replaces earlier", "#PAGE=3\n$\na\n$\n#PAGE=3\n$\nbb\n$\n", 3, 1, 2},
        {"absent page", "#PAGE=2\n$\na\n$\n", 3, 0, 0},
        {"file ends in the header", "#PAGE=3\nTITLE \"t\"", 3, 0, 0},
    };
    for (const auto& c : cases) {
        dat_reader r(c.text);
        page p = r.load(c.page);
        EXPECT_EQ(p.result, c.result) << c.name;
        if (!p.lines.empty()) {
            EXPECT_EQ(p.lines[0].size(), c.first_line_len) << c.name;
        }
    }
}

TEST(install_dat, record_moved_after_indexing_reads_as_absent) {
    dat_reader r("#PAGE=1\n$\na\n$\n#PAGE=2\n$\nb\n$\n");
    // Page 2 was indexed at byte 14, behind the 8 + 2 + 2 + 2 bytes of page 1. The new text has a
    // header at the same byte but for page 5, so the loader must check the number it finds there.
    r.m.write("INSTALL.DAT", "#PAGE=1\n$\na\n$\n#PAGE=5\n$\nb\n$\n");
    EXPECT_EQ(r.load(2).result, 0);
    r.m.write("INSTALL.DAT", "#PAGE=1\n");
    EXPECT_EQ(r.load(2).result, 0);  // the position lies past the end
}

TEST(install_dat, missing_file) {
    data_machine m;
    install_page_index index;
    index.present[1] = true;
    int result = 0;
    m.run([&] { result = index_install_dat(index, ""); });
    EXPECT_EQ(result, -1);
    char title[8] = {};
    char buffer[PAGE_LINE_SIZE];
    // Only the first pointer is set and the others are null, so the loader has to give up on the
    // missing file before it stores lines.
    char* lines[PAGE_LINES] = {buffer};
    m.run([&] { result = load_install_page(index, "", 1, title, sizeof title, lines); });
    EXPECT_EQ(result, -1);
}

}  // namespace
