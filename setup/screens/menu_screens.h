// The first screens a user meets: the welcome screen with the card's logo,
// the main menu, and the text viewer that pages through README.TXT and
// CONFIG.TXT.
#pragma once
#include <cstdint>

#include "platform/dosrt/dos.h"
#include "platform/doslib/gui/kit.h"
#include "setup/screen_framework.h"

namespace setup {

// Screens of states 1, 2, 20 and 21.
int welcome_screen(screen_context& context);
int main_menu_screen(screen_context& context);
int readme_viewer_screen(screen_context& context);
int config_viewer_screen(screen_context& context);
// The viewer on `file_name` of run.source_dir; back to return_state when it ends.
int text_viewer_screen(screen_context& context, const char* file_name);

// The machine's memory from CMOS 30h/31h: extended KB plus 640, raised to a
// whole megabyte.
uint32_t read_cmos_memory_size();
uint32_t memory_size_kb(uint16_t extended_kb);

// The logo from "<source_dir>\logo.bmp", loaded on first use.
void load_logo();
void draw_logo(int x, int y);  // lower-left corner; nothing when it cannot be read
void free_logo();

// The main menu's buttons: 0 start or configure, 1 README, 2 exit.
void main_menu_action(int position, gui::window& w);
int main_menu_button(const gui::event& e, gui::object& button);

// ---- the text viewer ------------------------------------------------------------------------
constexpr int VIEWER_MAX_PAGES = 80;
constexpr int VIEWER_LINE_SIZE = 80;
constexpr int VIEWER_LINE_CHARS = 71;  // characters read into one line

enum viewer_direction : int { VIEWER_FORWARD = 0, VIEWER_BACKWARD = 1 };

struct text_viewer {
    dos::FILE* file = nullptr;
    int lines_per_page = 0;
    int page = 0;          // the page shown, from 1; 0 before the first read
    bool at_end = false;   // the last read met the end of the file
    uint32_t page_start[VIEWER_MAX_PAGES] = {};  // page n + 1 starts at page_start[n]
};

// 0, or -1 when "<dir>\<name>" (the name alone for an empty dir) cannot be opened.
int text_viewer_open(text_viewer& v, const char* dir, int lines_per_page, const char* name);
// Reads a page into lines[0..n-1]: n + 1 after a full page, 0 when the file
// ended inside it (the rest of the lines emptied), -1 when there is no page
// that way (nothing changed).
int text_viewer_read_page(text_viewer& v, char (*lines)[VIEWER_LINE_SIZE], int n, int direction);
void text_viewer_close(text_viewer& v);

// The viewer window's command handler (PageUp, PageDn, Quit).
int text_viewer_page(const gui::event& e, gui::window& w);

}  // namespace setup
