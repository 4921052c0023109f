/*
 * Gives screens their common steps: place objects around run.screen_centre, load an INSTALL.DAT
 * page into the run's shared line buffers, frame it, and run the window modally. Objects added
 * here belong to the caller's owned_objects, while the window only has them inserted. Each page
 * load reuses the same buffers.
 */
#include "setup/screens/screen_parts.h"

#include "setup/install_dat.h"
#include "setup/run_state.h"

namespace setup::parts {

// Takes both x values before both y values, while the rectangle wants corners. With the centre at
// (320, 240), centred(-180, 80, -145, -65) gives {140, 95, 400, 175}.
gui::rect centred(int x0, int x1, int y0, int y1) {
    const screen_point c = run.screen_centre;
    return {int16_t(c.x + x0), int16_t(c.y + y0), int16_t(c.x + x1), int16_t(c.y + y1)};
}

gui::point centred_point(int x, int y) {
    const screen_point c = run.screen_centre;
    return {int16_t(c.x + x), int16_t(c.y + y)};
}

int load_page(int n, char* title, size_t title_size) {
    // The first page loaded allocates the buffers if nothing has done so yet.
    if (!run.line_buffers[0]) allocate_line_buffers();
    int lines = load_install_page(run.pages, run.source_dir, n, title, title_size, run.line_buffers.data());
    // A page that fails to load counts as zero lines, so the frame is still drawn.
    return lines < 0 ? 0 : lines;
}

void show_page_frame(screen_context& c, int page, int left, int bottom, int right, int top, int key_help_kind) {
    char title[PAGE_TITLE_SIZE] = {};
    int lines = load_page(page, title, sizeof title);
    create_screen_frame(c, *c.window, title, run.line_buffers.data(), lines, left, bottom, right, top, 20, 60,
                        key_help_kind);
}

gui::button& add_button(owned_objects& into, gui::window& w, gui::rect area, const char* caption, uint16_t id,
                        gui::handler h) {
    gui::button& b = into.add(w, std::make_unique<gui::button>(area, caption, gui::BUTTON_STYLE_STANDARD));
    b.id = id;
    b.on_event = h;
    return b;
}

gui::label& add_label(owned_objects& into, gui::window& w, gui::point at, const char* text) {
    return into.add(w, std::make_unique<gui::label>(at, text));
}

void redraw_screen(gui::window& w) {
    gui::desktop* d = w.on_desktop;
    if (d && d->started()) d->redraw();
}

void replace_label_text(gui::label& l, const char* text) {
    if (l.text == text) return;
    l.set_text(text);
    if (l.owner) redraw_screen(*l.owner);
}

bool is_click(const gui::event& e) {
    return e.cls == gui::EV_CONTROL && (e.code == gui::CODE_CLICK || e.code == gui::CODE_HOT_KEY);
}

int run_screen(screen_context& c, int focus_count, int first) {
    gui::window& w = *c.window;
    // The window goes up before the focus frame is drawn on it.
    c.desk->put(w);
    screens.focus_count = int16_t(focus_count);
    screens.focus_position = int16_t(first);
    draw_focus_frame(w, first, true, false);
    return c.desk->run_modal(w);
}

}  // namespace setup::parts
