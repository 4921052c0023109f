// Pieces the set-up screens share: positions from the screen's centre, the
// objects a screen owns, buttons and labels, INSTALL.DAT pages in a frame,
// and running a screen's modal loop with its focus positions.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/doslib/gui/kit.h"
#include "setup/screen_framework.h"

namespace setup::parts {

// What a screen built, destroyed last built first when it ends.
struct owned_objects {
    std::vector<std::unique_ptr<gui::object>> list;
    template <typename T>
    T& add(gui::window& w, std::unique_ptr<T> o) {
        T& ref = *o;
        w.insert(ref);
        list.push_back(std::move(o));
        return ref;
    }
    void clear() {
        while (!list.empty()) list.pop_back();
    }
};

// A rectangle (x range, y range) or point given from run.screen_centre.
gui::rect centred(int x0, int x1, int y0, int y1);
gui::point centred_point(int x, int y);

// INSTALL.DAT page n into the title and the run's line buffers: its line count.
int load_page(int n, char* title, size_t title_size);
// The page as a screen frame with the given extents.
void show_page_frame(screen_context& c, int page, int left, int bottom, int right, int top, int key_help_kind);

gui::button& add_button(owned_objects& into, gui::window& w, gui::rect area, const char* caption, uint16_t id,
                        gui::handler h);
gui::label& add_label(owned_objects& into, gui::window& w, gui::point at, const char* text);

// New text for a label, shown at once; the same text draws nothing.
void replace_label_text(gui::label& l, const char* text);
// Draws the desktop again: a label over panels is only erased cleanly when
// everything under and over it is drawn again in order.
void redraw_screen(gui::window& w);

bool is_click(const gui::event& e);

// Puts the window up with its focus positions and the frame on `first`, then
// runs its modal loop.
int run_screen(screen_context& c, int focus_count, int first);

}  // namespace setup::parts
