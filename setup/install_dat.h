// INSTALL.DAT: the explanatory texts of the set-up screens, as numbered pages.
// Start-up records where each page begins; a screen loads its page by number.
#pragma once
#include <cstddef>
#include <cstdint>

namespace setup {

constexpr int INSTALL_PAGES = 38;       // page numbers 0 to 37
constexpr int PAGE_LINES = 12;          // text lines a screen shows
constexpr int PAGE_LINE_SIZE = 65;      // 64 characters and the terminator
constexpr int PAGE_TITLE_SIZE = 80;
constexpr int INSTALL_DAT_READ = 80;    // one read: 79 characters and the terminator

struct install_page_index {
    uint32_t position[INSTALL_PAGES] = {};  // file offset of the page's header line
    bool present[INSTALL_PAGES] = {};       // offset 0 is a real page at the file's start
};

// Indexes "<dir>\install.dat" ("install.dat" for an empty dir). 0 indexed,
// -1 when the file is missing or a read position cannot be taken.
int index_install_dat(install_page_index& index, const char* dir);

// Loads page n: its title into title (cut to title_size) and its text lines
// into lines[0..11], each a buffer of PAGE_LINE_SIZE bytes. Returns the number
// of lines (0 to 12); 0 when the page is absent or its record is not at the
// indexed place; -1 when the file cannot be opened or positioned, or a header
// line is not recognised.
int load_install_page(const install_page_index& index, const char* dir, int n, char* title, size_t title_size,
                      char* const lines[PAGE_LINES]);

}  // namespace setup
