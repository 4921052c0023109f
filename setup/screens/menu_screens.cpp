// The welcome screen, the main menu and the text viewer.
#include "setup/screens/menu_screens.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "setup/bmp.h"
#include "setup/run_state.h"
#include "setup/screens/screen_parts.h"

namespace setup {

namespace {

// Shows the welcome page with its logo, the main menu with the detected memory, and a viewer that
// pages through a text file. Welcome and menu follow one pattern: load a page text, build the
// frame and controls, block in parts::run_screen, then free them, while the button handlers set
// the next state. The viewer opens a window of its own and may do so on top of a running menu. For
// that reason it saves the current window and gives it back when it closes. It pages backward by
// the file offset recorded for each page start.
constexpr uint16_t CMOS_INDEX_PORT = 0x70;
constexpr uint16_t CMOS_DATA_PORT = 0x71;
// The CMOS registers with the low and high byte of the extended memory size, counted in KB.
constexpr uint8_t CMOS_EXTENDED_LOW = 0x30;
constexpr uint8_t CMOS_EXTENDED_HIGH = 0x31;
constexpr uint32_t BASE_MEMORY_KB = 640;
constexpr uint32_t MEGABYTE_KB = 1024;

constexpr int PAGE_WELCOME_INSTALLER = 1;
constexpr int PAGE_WELCOME = 22;
constexpr int PAGE_MENU_INSTALLER = 2;
constexpr int PAGE_MENU = 20;

// The text around the number takes 28 characters, which leaves five digits and the terminating
// zero. The largest size memory_size_kb can return, 66560, just fits.
constexpr int MEMORY_LINE_SIZE = 34;
constexpr int VIEWER_LINE_STEP = 20;
constexpr int VIEWER_TAB_BLANKS = 4;
constexpr int VIEWER_BAR_HEIGHT = 26;

// Not an owning global: its rows are DOS memory, which must not be given back
// after the machine is gone, as a destructor at module unload would.
bmp_image* logo = nullptr;

int logo_panel_paint(const gui::event& e, gui::object& panel) {
    if (e.code != gui::CODE_PAINT) return 0;
    gui::window* w = panel.owner;
    gui::desktop* d = w ? w->on_desktop : nullptr;
    // Posted only with a desktop; the matching end is posted after the drawing, under the same
    // condition.
    if (d) d->post(*w, gui::EV_UPDATE, gui::CODE_UPDATE_BEGIN);
    {
        // A picture larger than the panel is cut to it; the clip goes back
        // however the drawing ends.
        struct restore_clip {
            gui::rect r;
            ~restore_clip() { gui::set_clip_rect(r); }
        } guard{gui::clip_rect()};
        const gui::point at = w ? w->origin() : gui::point{0, 0};
        const gui::rect& outer = guard.r;
        // The intersection of the panel, in screen coordinates, and the clip already in force, so
        // the logo leaves neither the panel nor the part being repainted.
        gui::set_clip_rect({int16_t(std::max<int>(panel.area.x0 + at.x, outer.x0)),
                            int16_t(std::max<int>(panel.area.y0 + at.y, outer.y0)),
                            int16_t(std::min<int>(panel.area.x1 + at.x, outer.x1)),
                            int16_t(std::min<int>(panel.area.y1 + at.y, outer.y1))});
        // Tied to the panel's place in welcome_screen: the same 102 left of the centre, and 42
        // against the panel's edge at 40. Moving one means moving the other.
        draw_logo(run.screen_centre.x - 102, run.screen_centre.y + 42);
    }
    if (d) d->post(*w, gui::EV_UPDATE, gui::CODE_UPDATE_END);
    return 1;
}

int welcome_continue(const gui::event& e, gui::object& button) {
    if (!parts::is_click(e) || !button.owner) return 0;
    leave_screen(*button.owner, STATE_MAIN_MENU);
    return 1;
}

// A text line as the viewer shows it: its line end a blank, tabs four blanks.
void viewer_line(const char* raw, char* out) {
    size_t length = std::strlen(raw);
    bool line_end = false;
    // Takes off every trailing line feed and carriage return, so both kinds of line end come out
    // alike.
    while (length > 0 && (raw[length - 1] == '\n' || raw[length - 1] == '\r')) {
        --length;
        line_end = true;
    }
    int o = 0;
    auto put = [&](char ch) {
        // Characters beyond the row's size are dropped, and one place is kept for the terminating
        // zero.
        if (o < VIEWER_LINE_SIZE - 1) out[o++] = ch;
    };
    // A tab is always four blanks, with no regard to columns: "a<tab>b" with a line end becomes
    // "a", four blanks, "b" and one blank, seven characters in all.
    for (size_t i = 0; i < length; ++i) {
        if (raw[i] == '\t')
            for (int b = 0; b < VIEWER_TAB_BLANKS; ++b) put(' ');
        else put(raw[i]);
    }
    if (line_end) put(' ');
    out[o] = '\0';
}

// What the viewer window's handler works on.
struct viewer_screen {
    // Lives on the stack of text_viewer_screen and is reached by the handler through the window's
    // context pointer. There is one label for each row of lines, under the same index.
    text_viewer viewer;
    std::unique_ptr<char[][VIEWER_LINE_SIZE]> lines;
    std::vector<std::unique_ptr<gui::label>> labels;
    // The window that was current before the viewer opened and becomes current again when it
    // closes.
    gui::window* remembered = nullptr;
};

void show_viewer_lines(viewer_screen& vs, gui::window& w) {
    // All labels get their text first, and a single redraw of the window then shows the page.
    for (size_t i = 0; i < vs.labels.size(); ++i) vs.labels[i]->set_text(vs.lines[i]);
    redraw_control(w);
}

// The viewer's error box ends the viewer when it closes.
void viewer_error_closed(gui::window& box) {
    // Closing the parent is what ends the modal loop text_viewer_screen started for it.
    if (box.parent_window) post_close(*box.parent_window);
}

}  // namespace

// ---- memory -------------------------------------------------------------------------------------
uint32_t memory_size_kb(uint16_t extended_kb) {
    // Counted wide, so that a machine with 63 MB or more extended memory is not shown as a few KB.
    uint32_t total = extended_kb + BASE_MEMORY_KB;
    // Rounds up to whole megabytes, since the sum leaves out the area between 640 KB and 1 MB.
    // With 3072 KB extended the total is 3712, which becomes 4096; an exact multiple stays as it
    // is.
    if (total % MEGABYTE_KB != 0) total = (total / MEGABYTE_KB + 1) * MEGABYTE_KB;
    return total;
}

uint32_t read_cmos_memory_size() {
    // The index port selects the register that the next read of the data port returns, so each
    // read needs its own index written just before it.
    dos::outp(CMOS_INDEX_PORT, CMOS_EXTENDED_LOW);
    uint16_t low = dos::inp(CMOS_DATA_PORT);
    dos::outp(CMOS_INDEX_PORT, CMOS_EXTENDED_HIGH);
    uint16_t high = dos::inp(CMOS_DATA_PORT);
    // The high byte goes above the low one: 0x3C and 0x00 give 0x3C00, or 15360 KB, which
    // memory_size_kb turns into 16384.
    return memory_size_kb(uint16_t(high << 8 | low));
}

// ---- the logo ---------------------------------------------------------------------------------------
void load_logo() {
    // An image already loaded is kept, so welcome_screen and each repaint can call this freely.
    // Where loading yielded no object, the next call tries again.
    if (logo) return;
    std::string path = std::string(run.source_dir) + "\\logo.bmp";
    // Releasing the pointer makes free_logo responsible for deleting the image.
    logo = bmp_load(path.c_str(), gui::STORAGE_CONVENTIONAL, nullptr, nullptr, nullptr).release();
}

void draw_logo(int x, int y) {
    load_logo();
    // A missing or unreadable picture just leaves the panel empty; the screen works without it.
    if (!logo || logo->status != BMP_OK || !logo->rows || !logo->palette) return;
    gui::put_bitmap(x, y, *logo->rows, *logo->palette, logo->rows->row_bytes);
}

void free_logo() {
    delete logo;
    // Lets the next load_logo read the file again, and makes a second free harmless.
    logo = nullptr;
}

// ---- welcome ------------------------------------------------------------------------------------------
int welcome_screen(screen_context& context) {
    gui::window& w = *context.window;
    w.notify = message_box_keys;
    // The logo's rows live in DOS memory: they go with the screen however it ends.
    struct logo_lifetime {
        // Declared ahead of the controls, so it is destroyed after them: the panel that draws the
        // logo is gone before the logo is.
        ~logo_lifetime() { free_logo(); }
    } logo_kept;
    load_logo();
    char title[PAGE_TITLE_SIZE] = {};
    // The page text goes into run.line_buffers, from where the frame below takes its lines.
    int lines = parts::load_page(run.installer_mode ? PAGE_WELCOME_INSTALLER : PAGE_WELCOME, title, sizeof title);
    create_screen_frame(context, w, title, run.line_buffers.data(), lines, 180, 190, 180, 180, 15, 170, 0);

    parts::owned_objects objects;
    auto& logo_panel = objects.add(w, std::make_unique<gui::panel>(parts::centred(-102, 102, 40, 131), gui::PANEL_FRAME));
    logo_panel.on_event = logo_panel_paint;
    parts::add_button(objects, w, parts::centred(-50, 50, -165, -140), "~C~ontinue", ID_FOCUSABLE + 0, welcome_continue);

    int result = parts::run_screen(context, 1, 0);
    free_screen_frame();
    return result;
}

// ---- main menu ------------------------------------------------------------------------------------------
void main_menu_action(int position, gui::window& w) {
    switch (position) {
    case 0:
        leave_screen(w, run.installer_mode ? STATE_DESTINATION : STATE_MODE_SELECTION);
        break;
    case 1:
        // Tells the viewer which state to set when it ends, on both of the ways it can be opened
        // here.
        screens.return_state = STATE_MAIN_MENU;
        if (run.settings.edition == EDITION_NON_PNP) {
            // This edition pages the file on top of the menu, which stays up.
            if (screens.screen) text_viewer_screen(*screens.screen, "readme.txt");
            break;
        }
        leave_screen(w, STATE_README);
        break;
    case 2: {
        // The box decides: OK ends the program, CANCEL keeps the menu.
        screens.screen_state = STATE_EXIT;
        static const char* const question[] = {"   Are you sure you want to exit Program?"};
        show_message_box(w, "Exit Program", question, 1, BOX_OK_CANCEL);
        break;
    }
    default:
        break;
    }
}

int main_menu_button(const gui::event& e, gui::object& button) {
    if (!parts::is_click(e) || !button.owner) return 0;
    const int position = button.id & ID_POSITION_MASK;
    set_focus_item(position);
    main_menu_action(position, *button.owner);
    return 1;
}

int main_menu_screen(screen_context& context) {
    gui::window& w = *context.window;
    w.notify = message_box_keys;
    // memory_texts points into this buffer, which stays valid for as long as the screen is up.
    char memory_line[MEMORY_LINE_SIZE];
    std::snprintf(memory_line, sizeof memory_line, "System Memory Detected:  %u KB", unsigned(read_cmos_memory_size()));
    const char* const memory_texts[] = {memory_line, "Recommended Memory:      4096 KB  "};

    char title[PAGE_TITLE_SIZE] = {};
    int lines = parts::load_page(run.installer_mode ? PAGE_MENU_INSTALLER : PAGE_MENU, title, sizeof title);
    create_screen_frame(context, w, title, run.line_buffers.data(), lines, 220, 80, 220, 180, 20, 60, 1);

    parts::owned_objects objects;
    objects.add(w, std::make_unique<gui::panel>(parts::centred(-160, 160, -60, 10), gui::PANEL_FRAME));
    create_text_column(run.screen_centre.x - 140, run.screen_centre.y - 20, 2, memory_texts, w);
    objects.add(w, std::make_unique<gui::panel>(parts::centred(-130, 130, -190, -90), gui::PANEL_RAISED));
    parts::add_button(objects, w, parts::centred(-120, 120, -120, -100),
                      run.installer_mode ? "~S~tart Installation" : "~C~onfigure & Test Sound Card", ID_FOCUSABLE + 0,
                      main_menu_button);
    parts::add_button(objects, w, parts::centred(-120, 120, -150, -130), "~V~iew README.TXT", ID_FOCUSABLE + 1, main_menu_button);
    parts::add_button(objects, w, parts::centred(-120, 120, -180, -160), "~E~xit", ID_FOCUSABLE + 2, main_menu_button);

    // The 3 matches the buttons numbered 0 to 2, the positions main_menu_action switches on.
    int result = parts::run_screen(context, 3, 0);
    free_text_column();
    free_screen_frame();
    return result;
}

// ---- the text viewer ------------------------------------------------------------------------------------------
int text_viewer_open(text_viewer& v, const char* dir, int lines_per_page, const char* name) {
    // Closes whatever file the viewer still holds, so opening it again loses no handle, and starts
    // with page 0 and cleared offsets.
    text_viewer_close(v);
    // A null or empty directory leaves the bare name, which is then looked up in the current
    // directory.
    std::string path = dir && *dir ? std::string(dir) + "\\" + name : std::string(name);
    v.file = dos::fopen(path.c_str(), "r");
    if (!v.file) return -1;
    v.lines_per_page = lines_per_page;
    return 0;
}

int text_viewer_read_page(text_viewer& v, char (*lines)[VIEWER_LINE_SIZE], int n, int direction) {
    if (!v.file) return -1;
    // v.page is the number of the page shown, from 1, with 0 before the first read. page_start[k]
    // is where page k + 1 begins. Reading page 1 stores the start of page 2 in page_start[1];
    // going back from page 2 makes v.page 1 and seeks to page_start[0], which is not written here
    // and has to be 0.
    if (direction == VIEWER_FORWARD) {
        if (v.at_end || v.page >= VIEWER_MAX_PAGES) return -1;
        ++v.page;
    } else {
        if (v.page == 0) return -1;
        // Going back leaves the end of the file, so forward paging has to be allowed again.
        v.at_end = false;
        // On the first page, the first page again.
        if (v.page > 1) --v.page;
        dos::fseek(v.file, long(v.page_start[v.page - 1]), dos::SEEK_FROM_START);
    }
    for (int i = 0; i < n; ++i) {
        // A line longer than this comes back from fgets in pieces, each filling a row of its own.
        char raw[VIEWER_LINE_CHARS + 1];
        if (!dos::fgets(raw, sizeof raw, v.file)) {
            // The rows after the last line are emptied, or they would keep the text of the page
            // before.
            for (; i < n; ++i) lines[i][0] = '\0';
            v.at_end = true;
            return 0;
        }
        viewer_line(raw, lines[i]);
    }
    // Records where the next page begins. On the last permitted page there is no entry left to
    // write, and the forward branch refuses to go further.
    if (v.page < VIEWER_MAX_PAGES) v.page_start[v.page] = uint32_t(dos::ftell(v.file));
    // A full page returns n + 1, one that met the end of the file returns 0, and a refused read
    // returns -1.
    return n + 1;
}

void text_viewer_close(text_viewer& v) {
    if (v.file) dos::fclose(v.file);
    // Clears the handle along with the page data, so text_viewer_screen can close again after Quit
    // has already done so.
    v = text_viewer{};
}

int text_viewer_page(const gui::event& e, gui::window& w) {
    if (e.cls != gui::EV_CONTROL || e.code != gui::CODE_COMMAND || !w.context) return 0;
    viewer_screen& vs = *static_cast<viewer_screen*>(w.context);
    text_viewer& v = vs.viewer;
    // The values follow the order of the command bar's entries: page up, page down, quit.
    switch (e.value) {
    case 0:
        text_viewer_read_page(v, vs.lines.get(), v.lines_per_page, VIEWER_BACKWARD);
        show_viewer_lines(vs, w);
        break;
    case 1:
        // Reading on past the end would count up the page and replace the last lines with empty
        // rows.
        if (v.at_end) break;
        text_viewer_read_page(v, vs.lines.get(), v.lines_per_page, VIEWER_FORWARD);
        show_viewer_lines(vs, w);
        break;
    case 2:
        text_viewer_close(v);
        post_close(w);
        screens.screen_state = screens.return_state;
        // The focus goes back to the screen below before its frame is drawn; that screen may still
        // be running, as under the main menu.
        screens.current_window = vs.remembered;
        if (screens.screen_window) draw_focus_frame(*screens.screen_window, screens.focus_position, true, false);
        break;
    default:
        return 0;
    }
    return 1;
}

int text_viewer_screen(screen_context& context, const char* file_name) {
    gui::window& w = *context.window;
    gui::desktop& desk = *context.desk;
    std::string shown = file_name;
    // Only the window title and the error text use the capitals; the file is opened under the name
    // as given.
    for (char& ch : shown) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    const int height = desk.height();
    // On a desktop 480 high this is 380 / 20 + 1 = 20 rows. The labels below then run from y = 400
    // down to y = 20.
    const int per_page = (height - 100) / VIEWER_LINE_STEP + 1;

    viewer_screen vs;
    if (text_viewer_open(vs.viewer, run.source_dir, per_page, file_name) != 0) {
        char line[VIEWER_LINE_SIZE];
        std::snprintf(line, sizeof line, "The file %s is not found!", shown.c_str());
        const char* const lines[] = {line};
        if (desk.holds(w)) {
            // Opened on top of a running screen: the box closes back to it.
            show_message_box(w, "Error!", lines, 1, BOX_NOTICE);
            screens.screen_state = screens.return_state;
            return 0;
        }
        w.notify = message_box_keys;
        desk.put(w);
        show_message_box(w, "Error!", lines, 1, BOX_NOTICE);
        // No other loop is running in this case, so the box's closing has to end the one started
        // below.
        if (screens.box) screens.box->on_closed = viewer_error_closed;
        int result = desk.run_modal(w);
        screens.screen_state = screens.return_state;
        return result;
    }

    gui::window viewer({0, 0, int16_t(desk.width() - 1), int16_t(height - 1)}, shown);
    viewer.window_style = gui::WINDOW_VIEWER;
    viewer.context = &vs;
    viewer.notify = text_viewer_page;
    const int bar_top = height - 1 - viewer.title_height() - 2;
    gui::command_bar bar({4, int16_t(bar_top - VIEWER_BAR_HEIGHT), int16_t(desk.width() - 5), int16_t(bar_top)},
                         {"Page~U~p", "Page~D~n", "~Q~uit"});
    viewer.insert(bar);
    vs.remembered = screens.current_window;
    // Set after the old window has been remembered, or the viewer would remember itself.
    screens.current_window = &viewer;

    // The trailing parentheses zero the rows, so each is a valid empty string even if the first
    // read fills none.
    vs.lines.reset(new char[size_t(per_page)][VIEWER_LINE_SIZE]());
    // The first page is read before the labels are made, as they take their text when they are
    // constructed.
    text_viewer_read_page(vs.viewer, vs.lines.get(), per_page, VIEWER_FORWARD);
    for (int i = 0; i < per_page; ++i) {
        auto l = std::make_unique<gui::label>(gui::point{20, int16_t(height - 80 - i * VIEWER_LINE_STEP)}, vs.lines[i]);
        viewer.insert(*l);
        vs.labels.push_back(std::move(l));
    }
    int result = desk.run_modal(viewer);
    // Quit has closed the file by now, but the loop may also end in another way; the same goes for
    // the current window below.
    text_viewer_close(vs.viewer);
    if (screens.current_window == &viewer) screens.current_window = vs.remembered;
    return result;
}

int readme_viewer_screen(screen_context& context) { return text_viewer_screen(context, "readme.txt"); }
int config_viewer_screen(screen_context& context) { return text_viewer_screen(context, "config.txt"); }

}  // namespace setup
