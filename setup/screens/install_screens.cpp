// The installer's screens. Each builds its controls into the screen's window,
// runs the modal loop and frees them; handlers name the next state.
#include "setup/screens/install_screens.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "setup/option_list.h"
#include "setup/run_state.h"
#include "setup/screens/screen_parts.h"
#include "setup/strutil.h"

namespace setup {

// Takes the user from choosing a destination, through the Windows directory and a confirmation, to
// the running copy. Each screen function fills a file-level struct of controls, blocks in
// parts::run_screen until a handler calls leave_screen, then frees the struct, so handlers reach
// their controls through these structs. What the user enters goes into run, and the copy screen
// takes the paths from there into install_copy_run. The copy itself advances on notifications the
// window posts to itself, so the modal loop can serve keys and clicks in between. An open box
// holds that chain back and resume_copy restarts it.
install_copy install_copy_run;

namespace {

// Applied by destination_ok after the blanks are stripped; while the field is being edited, only
// the buffer size limits the text.
constexpr int DEST_DIR_KEPT = 59;   // the directory a destination keeps, without the drive
// One less than the run's path buffers, which leaves room for the terminating zero.
constexpr int EDIT_LENGTH = RUN_PATH_SIZE - 1;  // what a directory field holds
// Offsets from the screen centre, as centred_point takes them.
constexpr int STATUS_X = -135, STATUS_Y = 100;
constexpr int DISK_DIALOG_WIDTH = 400, DISK_DIALOG_HEIGHT = 180;

// Edit-field events that move the focus frame to the destination field.
bool moves_focus_to_field(uint16_t code) {
    // A true result makes destination_dir_edited take the event for the focus change alone, before
    // it looks at the text.
    return code == gui::CODE_FOCUS || (code >= 166 && code <= 169) || code == 43 || code == 44;
}

// The controls are numbered ID_FOCUSABLE + n, and masking gives back n, the position the focus
// functions work with. The diskette dialog's ids 128 and 129 are read the same way, its OK button
// being position 0.
int position_of(const gui::object& o) { return o.id & ID_POSITION_MASK; }

// Hands the field a set-text event directly instead of posting it, so the field has dealt with the
// new text before the calling handler goes on.
void put_back_text(gui::edit_field& field, const char* text) {
    field.text = text;
    gui::event e;
    e.cls = gui::EV_CONTROL;
    e.code = gui::CODE_SET_TEXT;
    e.target = &field;
    field.handle_event(e);
}

void notice(gui::window& w, const char* title, const char* const* lines, int count) {
    show_message_box(w, title, lines, count, BOX_NOTICE);
}

// Shared by the field's own handler and the OK button, which both refuse a text that
// read_directory_text rejects.
const char* const INVALID_FIELD[] = {"You have entered an invalid field format.", "Please enter again."};

void upper_frame(screen_context& c, int page) { parts::show_page_frame(c, page, 200, 40, 200, 180, 1); }

// ---- destination ------------------------------------------------------------------------------
struct destination_controls {
    // Owns the button, the field, the labels and the panel; dir and available below only point
    // into it and must be reset when it is cleared.
    parts::owned_objects objects;
    std::unique_ptr<option_list> drives;
    std::vector<std::unique_ptr<gui::label>> drive_items;
    // The list is given this vector's data pointer, so nothing may be added here once set_items
    // has been called. The pointers in it belong to drive_items.
    std::vector<gui::object*> drive_item_array;
    gui::edit_field* dir = nullptr;
    gui::label* available = nullptr;
} destination;

std::string available_text() {
    char text[96];
    std::snprintf(text, sizeof text, "  Available on drive %s   %lu bytes", run.dest_drive,
                  static_cast<unsigned long>(run.dest_free_bytes));
    return text;
}

// ---- Windows directory -----------------------------------------------------------------------
struct windows_dir_controls {
    parts::owned_objects objects;
    gui::edit_field* dir = nullptr;
} windows_screen;

// ---- confirmation --------------------------------------------------------------------------
parts::owned_objects confirm_objects;

// ---- copy status ---------------------------------------------------------------------------
// The progress bar: the kit's slider, filled from the left as the copy goes on.
class progress_bar : public gui::slider {
public:
    // The range is 0 to 100, so the engine's percentage can be set as the value without scaling.
    progress_bar(gui::rect r) : gui::slider(r, 0, 100, 0) {}
    void draw() override {
        // Without a started desktop there is no scheme to take colours from and nothing to paint
        // on.
        if (!owner || !owner->on_desktop || !owner->on_desktop->started()) return;
        // The control's area is relative to its window; adding the origin turns it into the screen
        // coordinates the drawing calls use.
        const gui::point at = owner->origin();
        const gui::rect r = {int16_t(area.x0 + at.x), int16_t(area.y0 + at.y), int16_t(area.x1 + at.x),
                             int16_t(area.y1 + at.y)};
        const gui::colour_scheme& s = owner->on_desktop->scheme();
        gui::fill_rect(r, gui::COLOUR_WHITE);
        gui::frame_rect(r, s.dark);
        // Leaves the frame and one pixel inside it free on both sides. With x1 - x0 = 200 this is
        // 197 pixels, and a value of 50 fills 50 * 197 / 100 = 98 of them. A value of 100 ends the
        // fill at x0 + 198, two short of x1. The max below keeps an empty range from dividing by
        // zero.
        const int inner = r.x1 - r.x0 - 3;
        const int filled = (value - minimum) * inner / std::max(1, maximum - minimum);
        // With nothing filled, the right edge would come out left of the left edge, so no
        // rectangle is drawn.
        if (filled > 0)
            gui::fill_rect({int16_t(r.x0 + 2), int16_t(r.y0 + 2), int16_t(r.x0 + 1 + filled), int16_t(r.y1 - 2)},
                           s.title);
    }
};

// The state shared by the copy screen, the engine's callbacks and the diskette dialog. The plain
// pointers are null while no copy screen exists, and the callbacks and handlers test the ones they
// use.
struct copy_controls {
    parts::owned_objects objects;
    progress_bar* progress = nullptr;
    gui::label* status = nullptr;
    gui::window* screen = nullptr;
    // The diskette dialog; kept after it closes until the next one or the
    // screen's end, as its own button may still be running.
    std::unique_ptr<gui::window> dialog;
    parts::owned_objects dialog_objects;
    // The focus count, position and window from before the dialog opened, put back by
    // close_diskette_dialog.
    saved_focus_state dialog_saved;
    bool paused = false;  // a notification came while a question was open
} copy_screen;

// Shown for CANCEL on the copy screen, CANCEL in the diskette dialog and a failed copy; the three
// callers pass its line count as 3.
const char* const NOT_COMPLETE[] = {"Installation is not yet complete. Installer will",
                                    "now exit. To run this installation again,",
                                    "change to your floppy drive and type INSTALL.   "};

void post_copy_notification(gui::window& w) {
    // The first notification is posted before the window is on a desktop, so the desktop of the
    // running screen context stands in. With neither there is no queue to post to and the call
    // does nothing.
    if (!w.on_desktop && !(screens.screen && screens.screen->desk)) return;
    gui::desktop& d = w.on_desktop ? *w.on_desktop : *screens.screen->desk;
    gui::event e;
    e.cls = gui::EV_NOTIFY;
    e.code = gui::CODE_VALUE_CHANGED;
    e.value = COPY_NOTIFY_VALUE;
    // copy_engine_notify goes by this tag to tell the copy's notifications from others sent to the
    // same window.
    e.value2 = COPY_NOTIFY_TAG;
    d.post(w, e);
}

// A question over the copy screen closed without ending the program.
void resume_copy() {
    // Runs after a box closes, whether or not the copy was waiting for it. Without the paused
    // test, closing a box that held nothing back would queue a second notification beside the one
    // already under way. A finished copy has nothing left to resume.
    if (!copy_screen.paused || !copy_screen.screen || install_copy_run.engine.copy_state == COPY_DONE) return;
    // Cleared before posting, so one held-back notification is answered by exactly one new one.
    copy_screen.paused = false;
    post_copy_notification(*copy_screen.screen);
}

void free_dialog() {
    // The controls go first, while the window they were inserted into still exists.
    copy_screen.dialog_objects.clear();
    copy_screen.dialog.reset();
}

// Takes the dialog off the desktop and gives the focus back to the screen below, but leaves the
// dialog object in place. diskette_dialog_button calls this and reads its control's id afterwards.
void close_diskette_dialog() {
    gui::window* dialog = copy_screen.dialog.get();
    if (dialog && dialog->on_desktop) dialog->on_desktop->take_off(*dialog);
    screens.focus_count = copy_screen.dialog_saved.focus_count;
    screens.focus_position = copy_screen.dialog_saved.focus_position;
    screens.current_window = copy_screen.dialog_saved.current_window;
    // The counterpart of the frame insert_diskette_dialog took away; it has to follow the three
    // assignments above, as it draws from the restored values.
    if (screens.current_window) draw_focus_frame(*screens.current_window, screens.focus_position, true, false);
}

// Reached through the engine's finished callback, which supplies the state to go to.
void copy_finished(screen_context& c, int next_state) {
    if (next_state == STATE_MODE_SELECTION) clear_cdrom_choices_for_install();
    if (copy_screen.status) {
        // The label leaves the window, and the redraw takes its text off the screen; the object
        // itself stays owned by copy_screen.objects until the screen is freed.
        c.window->remove(*copy_screen.status);
        parts::redraw_screen(*c.window);
    }
    leave_screen(*c.window, int16_t(next_state));
}

}  // namespace

// ---- pure rules ------------------------------------------------------------------------------
bool installation_fits(uint32_t size_bytes, uint32_t free_bytes) { return size_bytes <= free_bytes; }

bool read_directory_text(const char* field_text, char* out, size_t out_size) {
    for (const char* p = field_text; *p; ++p) {
        // Read as unsigned so that characters from 0x80 up count as large values; as negative ones
        // they would fall under the 0x20 test and be refused.
        unsigned char ch = static_cast<unsigned char>(*p);
        // Backslash, colon, dot and blank are not in the set and pass. A refusal returns before
        // the copy, so out keeps what it held.
        if (ch < 0x20 || std::strchr("\"*+,/;<=>?[]|", ch)) return false;
    }
    copy_bounded(out, out_size, field_text);
    return true;
}

// Works in three cases. Without a colon, "windows" becomes "c:\windows" and "\win" becomes
// "c:\win". With a colon but no backslash, "d:win" becomes "d:\win". With both, the text is kept
// as typed. An empty text gives "c:\".
void complete_windows_dir(const char* typed, char* out, size_t out_size) {
    std::string t = typed;
    std::string result;
    size_t colon = t.find(':');
    if (colon == std::string::npos) {
        result = std::string("c:") + (t.empty() || t[0] != '\\' ? "\\" : "") + t;
    } else if (t.find('\\') == std::string::npos) {
        result = t.substr(0, colon + 1) + "\\" + t.substr(colon + 1);
    } else {
        result = t;
    }
    copy_bounded(out, out_size, result.c_str());
    strip_blanks(out);
}

// Stricter than complete_windows_dir, as its result is what gets checked on disk. "d:win" gives
// "d:\win", while ":win" and "ab:\win" both give "c:\win", because the drive counts only when the
// colon is the second character. An empty text gives "c:\".
void windows_dir_for_ok(const char* typed, char* out, size_t out_size) {
    std::string t;
    // Blanks go first, so that the colon's position and the leading backslash are judged on the
    // text that will be kept: " d: win" is handled as "d:win".
    for (const char* p = typed; *p; ++p)
        if (!is_blank_char(*p)) t.push_back(*p);
    std::string result;
    size_t colon = t.find(':');
    if (colon != std::string::npos) {
        std::string path = t.substr(colon + 1);
        result = colon == 1 ? t.substr(0, 1) : std::string(1, 'c');
        result.append(":").append(!path.empty() && path[0] == '\\' ? "" : "\\").append(path);
    } else {
        result = std::string("c:") + (!t.empty() && t[0] == '\\' ? "" : "\\") + t;
    }
    copy_bounded(out, out_size, result.c_str());
}

void clear_cdrom_choices_for_install() {
    // The port choice goes to 4, not to 0 like the other two. copy_finished calls this only when
    // the mode selection comes next.
    run.cdrom_port_choice = 4;
    run.cdrom_irq_choice = 0;
    run.cdrom_dma_choice = 0;
}

void select_destination_drive(size_t row) {
    // The name and the free bytes come from separate lists, so each index is checked against its
    // own list; one out of range leaves the earlier value standing.
    if (run.dest_drive_index < run.fixed_drive_names.size())
        copy_bounded(run.dest_drive, sizeof run.dest_drive, run.fixed_drive_names[run.dest_drive_index].c_str());
    if (row < run.fixed_drives.size()) run.dest_free_bytes = run.fixed_drives[row].free_bytes;
}

void reset_install_screens() {
    free_destination_screen();
    free_windows_dir_screen();
    free_confirm_screen();
    free_copy_screen();
    // Comes after the screens are freed. Replacing the whole object also drops the engine's
    // callbacks, which refer to a window and a context of an earlier run.
    install_copy_run = install_copy{};
}

void add_install_screens(screen_table& table) {
    table[STATE_DESTINATION] = destination_screen;
    table[STATE_WINDOWS_DIR] = windows_dir_screen;
    table[STATE_CONFIRM_DIRS] = confirm_dirs_screen;
    table[STATE_FILE_COPY] = copy_status_screen;
}

// ---- destination (state 3) -------------------------------------------------------------------
int destination_screen(screen_context& c) {
    gui::window& w = *c.window;
    w.notify = message_box_keys;
    upper_frame(c, 3);
    create_screen_box(c, w, "Select the drive and directory", 200, 180, 200, -50);

    destination_controls& d = destination;
    parts::add_button(d.objects, w, parts::centred(-50, 50, -160, -140), "~O~K", ID_FOCUSABLE + 0, destination_ok);

    // Taken once as an int for the list; the comparison with dest_drive_index below turns it back
    // to size_t.
    const int drives = int(run.fixed_drive_names.size());
    for (const std::string& name : run.fixed_drive_names) {
        auto item = std::make_unique<gui::label>(gui::point{}, name);
        // The label is created at an empty point, and its size is set by hand here.
        item->area.x1 = item->area.x0 + 29;
        item->area.y1 = item->area.y0 + 15;
        d.drive_items.push_back(std::move(item));
    }
    // Collected only after all labels exist. The labels live on the heap, so the growth of
    // drive_items does not move them.
    for (auto& item : d.drive_items) d.drive_item_array.push_back(item.get());
    d.drives = option_list_create(parts::centred(-120, -20, -120, -100), 0x21, draw_option_item, 16, drives, "Drive:");
    // With no fixed drives the list gets a null pointer instead of whatever data() returns for an
    // empty vector.
    d.drives->set_items(d.drive_item_array.empty() ? nullptr : d.drive_item_array.data());
    d.drives->id = ID_FOCUSABLE + 1;
    d.drives->on_event = destination_drive_chosen;
    // An index outside the list leaves the list without a preset choice.
    if (run.dest_drive_index < size_t(drives)) {
        d.drives->set_current(int(run.dest_drive_index));
        d.drives->chosen = int(run.dest_drive_index);
    }
    w.insert(*d.drives);

    d.dir = &d.objects.add(w, std::make_unique<gui::edit_field>(parts::centred(20, 120, -120, -100), run.dest_dir,
                                                                 EDIT_LENGTH));
    d.dir->id = ID_FOCUSABLE + 2;
    d.dir->on_event = destination_dir_edited;
    parts::add_label(d.objects, w, parts::centred_point(22, -97), "Diretory:");

    d.objects.add(w, std::make_unique<gui::panel>(parts::centred(-180, 180, -20, 50), gui::PANEL_FRAME));
    char required[96];
    std::snprintf(required, sizeof required, "  Required disk space:    %lu bytes",
                  static_cast<unsigned long>(run.lists.size_bytes));
    parts::add_label(d.objects, w, parts::centred_point(-180, 20), required);
    // Kept by pointer, so that choosing another drive can rewrite this one line.
    d.available = &parts::add_label(d.objects, w, parts::centred_point(-180, 0), available_text().c_str());

    // The 3 matches the focusable controls numbered 0 to 2 above, and 0 is where the focus starts;
    // a control added to the screen has to raise the count.
    int result = parts::run_screen(c, 3, 0);
    free_destination_screen();
    return result;
}

int destination_drive_chosen(const gui::event& e, gui::object& control) {
    if (e.cls != gui::EV_CONTROL || e.code != gui::CODE_CHOOSE) return 0;
    auto& list = static_cast<gui::item_list&>(control);
    // The focus values describe the current window, so they are changed only when the list sits in
    // that window and not while another one has taken over.
    if (list.owner && list.owner == screens.current_window) set_focus_item(position_of(list));
    // A negative current would turn into a very large index, which select_destination_drive finds
    // out of range and ignores.
    run.dest_drive_index = size_t(list.current);
    select_destination_drive(run.dest_drive_index);
    if (destination.available) parts::replace_label_text(*destination.available, available_text().c_str());
    return 0;
}

int destination_dir_edited(const gui::event& e, gui::object& control) {
    if (e.cls != gui::EV_CONTROL) return 0;
    auto& field = static_cast<gui::edit_field&>(control);
    if (moves_focus_to_field(e.code)) {
        set_focus_item(position_of(field));
        return 1;
    }
    if (e.code != gui::CODE_APPLY) return 0;
    char text[RUN_PATH_SIZE];
    // On a refusal run.dest_dir keeps its last good value, and the typed text stays in the field
    // for correction.
    if (!read_directory_text(field.text.c_str(), text, sizeof text)) {
        if (field.owner) notice(*field.owner, "Error!", INVALID_FIELD, 2);
        return 1;
    }
    copy_bounded(run.dest_dir, sizeof run.dest_dir, text);
    // Shows what was stored, which is shorter than the typed text if the buffer had to cut it.
    put_back_text(field, run.dest_dir);
    return 1;
}

int destination_ok(const gui::event& e, gui::object& control) {
    if (!parts::is_click(e)) return 0;
    set_focus_item(position_of(control));
    if (position_of(control) != 0 || !control.owner) return 1;
    gui::window& w = *control.owner;
    // Checked before the directory text, so a full drive is reported first and nothing has been
    // stored yet.
    if (!installation_fits(run.lists.size_bytes, run.dest_free_bytes)) {
        static const char* const no_space[] = {"Not enough disk space to proceed! ",
                                               "Please check available disk space before", "installing."};
        notice(w, "Error!", no_space, 3);
        return 1;
    }
    // Reads the field itself and not run.dest_dir, as the last edit may not have been applied when
    // OK is clicked.
    if (destination.dir) {
        char text[RUN_PATH_SIZE];
        // A text the field cannot hold as a directory stays on the screen.
        if (!read_directory_text(destination.dir->text.c_str(), text, sizeof text)) {
            notice(w, "Error!", INVALID_FIELD, 2);
            return 1;
        }
        // Stripped before the cut, so removed blanks do not use up any of the 59 characters. A
        // text of 10 characters just gets its zero rewritten at index 10; a longer one than 59
        // ends at index 59.
        strip_blanks(text);
        text[std::min<size_t>(std::strlen(text), DEST_DIR_KEPT)] = '\0';
        copy_bounded(run.dest_dir, sizeof run.dest_dir, text);
    }
    if (run.lists.custom.win31) {
        leave_screen(w, STATE_WINDOWS_DIR);
    } else {
        // Without the Windows 3.1 part the Windows directory is not asked for, and this flag later
        // becomes the engine's skip_windows.
        run.windows_skipped = 1;
        leave_screen(w, STATE_CONFIRM_DIRS);
    }
    return 1;
}

void free_destination_screen() {
    destination.objects.clear();
    // The list goes before the pointer array it was given, and the array before the labels it
    // points to.
    destination.drives.reset();
    destination.drive_item_array.clear();
    destination.drive_items.clear();
    // Resets dir and available to null, which destination_drive_chosen and destination_ok test
    // before using them.
    destination = destination_controls{};
    free_screen_box();
    free_screen_frame();
}

// ---- Windows directory (state 4) ------------------------------------------------------------
int windows_dir_screen(screen_context& c) {
    gui::window& w = *c.window;
    w.notify = message_box_keys;
    upper_frame(c, 4);
    create_screen_box(c, w,
                      run.settings.edition == EDITION_NON_PNP ? "Enter your Windows 3.1x directory"
                                                              : "Enter your Windows directory",
                      200, 180, 200, -50);
    windows_dir_controls& s = windows_screen;
    // Both buttons share windows_dir_button, which tells them apart by position: 0 takes the
    // directory, 1 goes on without one.
    parts::add_button(s.objects, w, parts::centred(-125, -25, -160, -140), "~O~K", ID_FOCUSABLE + 0,
                      windows_dir_button);
    parts::add_button(s.objects, w, parts::centred(25, 125, -160, -140), "~N~ONE", ID_FOCUSABLE + 1,
                      windows_dir_button);
    s.dir = &s.objects.add(w, std::make_unique<gui::edit_field>(parts::centred(-120, 30, -120, -100), run.windows_dir,
                                                                 EDIT_LENGTH));
    s.dir->id = ID_FOCUSABLE + 2;
    s.dir->on_event = windows_dir_edited;
    int result = parts::run_screen(c, 3, 0);
    free_windows_dir_screen();
    return result;
}

int windows_dir_edited(const gui::event& e, gui::object& control) {
    auto& field = static_cast<gui::edit_field&>(control);
    // Besides the focus event, a text that differs from the stored one moves the focus frame here,
    // since the user must have begun to type. This runs before the class test, so it applies to
    // other events as well.
    if (e.code == gui::CODE_FOCUS || field.text != run.windows_dir) set_focus_item(position_of(field));
    if (e.cls != gui::EV_CONTROL || e.code != gui::CODE_APPLY) return 0;
    // Tab or Enter reaching the field while it lacks the focus mark is swallowed, and neither the
    // stored directory nor the text changes.
    if ((e.key == KEY_TAB || e.key == KEY_ENTER) && !(field.id & ID_FOCUS_MARK)) return 1;
    complete_windows_dir(field.text.c_str(), run.windows_dir, sizeof run.windows_dir);
    put_back_text(field, run.windows_dir);
    return 1;
}

int windows_dir_button(const gui::event& e, gui::object& control) {
    if (!parts::is_click(e) || !control.owner) return 0;
    set_focus_item(position_of(control));
    gui::window& w = *control.owner;
    if (position_of(control) == 0) {
        if (windows_screen.dir) {
            // The completed directory is stored and shown before it is checked, so after a failed
            // check the user sees the path that was looked for.
            windows_dir_for_ok(windows_screen.dir->text.c_str(), run.windows_dir, sizeof run.windows_dir);
            put_back_text(*windows_screen.dir, run.windows_dir);
        }
        // Anything but 0 counts as Windows not found and keeps the user on this screen.
        if (windows_files_present(run.windows_dir) != 0) {
            static const char* const missing[] = {"You have entered a MS Windows Directory that",
                                                  "does not exist. Please enter your correct   ",
                                                  "Windows Directory.                          "};
            notice(w, "Error", missing, 3);
            return 1;
        }
        run.windows_skipped = 0;
    } else {
        // run.windows_dir keeps its text; the confirmation and the engine go by this flag instead.
        run.windows_skipped = 1;
    }
    leave_screen(w, STATE_CONFIRM_DIRS);
    return 1;
}

void free_windows_dir_screen() {
    windows_screen.objects.clear();
    // Sets dir back to null, which windows_dir_button tests before it reads the field.
    windows_screen = windows_dir_controls{};
    free_screen_box();
    free_screen_frame();
}

// ---- confirmation (state 8) -------------------------------------------------------------------
int confirm_dirs_screen(screen_context& c) {
    gui::window& w = *c.window;
    w.notify = message_box_keys;
    upper_frame(c, 8);
    create_screen_box(c, w, "Confirm your directory selections", 200, 180, 200, -50);
    parts::owned_objects& o = confirm_objects;
    parts::add_button(o, w, parts::centred(-125, -25, -160, -140), "~O~K", ID_FOCUSABLE + 0, confirm_button);
    parts::add_button(o, w, parts::centred(25, 125, -160, -140), "~C~HANGE", ID_FOCUSABLE + 1, confirm_button);
    // Drive and directory are joined with nothing between them, the same way confirm_button builds
    // run.home_dir, so the screen shows the path that will be used.
    std::string destination_text = std::string(run.dest_drive) + run.dest_dir;
    parts::add_label(o, w, parts::centred_point(-180, -100), "User directories:");
    parts::add_label(o, w, parts::centred_point(-10, -100), destination_text.c_str());
    if (run.lists.custom.win31) {
        parts::add_label(o, w, parts::centred_point(-180, -120), "Windows directories:");
        parts::add_label(o, w, parts::centred_point(-10, -120),
                         run.windows_skipped ? "No MS Windows 3.1" : run.windows_dir);
    }
    int result = parts::run_screen(c, 2, 0);
    free_confirm_screen();
    return result;
}

int confirm_button(const gui::event& e, gui::object& control) {
    if (!parts::is_click(e) || !control.owner) return 0;
    set_focus_item(position_of(control));
    if (position_of(control) == 0) {
        // The home directory is built only here, on OK, and copy_status_screen passes it on to the
        // engine. A path entered but not confirmed does not reach it.
        copy_bounded(run.home_dir, sizeof run.home_dir, run.dest_drive);
        append_bounded(run.home_dir, sizeof run.home_dir, run.dest_dir);
        leave_screen(*control.owner, STATE_FILE_COPY);
    } else {
        // CHANGE goes back to the destination screen, not the Windows one. The entries remain in
        // run, so both screens open filled in with them.
        leave_screen(*control.owner, STATE_DESTINATION);
    }
    return 1;
}

void free_confirm_screen() {
    confirm_objects.clear();
    free_screen_box();
    free_screen_frame();
}

// ---- copy status (state 9) ---------------------------------------------------------------------
int copy_status_screen(screen_context& c) {
    gui::window& w = *c.window;
    copy_controls& s = copy_screen;
    s.screen = &w;
    create_screen_box(c, w, "File Copy Status", 200, 20, 200, 180);
    parts::add_button(s.objects, w, parts::centred(-50, 50, 10, 40), "~C~ANCEL", ID_FOCUSABLE + 0,
                      copy_cancel_button);
    s.progress = &s.objects.add(w, std::make_unique<progress_bar>(parts::centred(-100, 100, 60, 85)));
    // The bar only displays; without the selectable state it is not a control the user can pick.
    s.progress->state &= uint8_t(~gui::STATE_SELECTABLE);
    parts::show_page_frame(c, 21, 200, 190, 200, -30, 2);
    s.status = &parts::add_label(s.objects, w, parts::centred_point(STATUS_X, STATUS_Y), "Prepare to Copy Files ...");

    install_copy& run_copy = install_copy_run;
    install_paths& p = run_copy.paths;
    // The engine works on its own copies in install_copy_run, so its paths stay fixed for the
    // whole copy.
    copy_bounded(p.home_dir, sizeof p.home_dir, run.home_dir);
    copy_bounded(p.source_dir, sizeof p.source_dir, run.source_dir);
    copy_bounded(p.windows_dir, sizeof p.windows_dir, run.windows_dir);
    p.source = run.source;
    copy_engine& engine = run_copy.engine;
    // A fresh engine, so that the state of an earlier copy does not carry over. It has to come
    // before the assignments below, which it would otherwise wipe out.
    engine = copy_engine{};
    // Points at the run's lists without copying them, so they must stay unchanged while the copy
    // runs.
    engine.lists = &run.lists;
    engine.paths = &p;
    engine.cdrom_option = run.settings.cdrom_option != 0;
    engine.skip_windows = run.windows_skipped != 0;
    // This callback and the next go through copy_screen and test for null, so they do nothing once
    // the controls have been released.
    engine.ui.show_status = [](const char* text) {
        if (copy_screen.status) parts::replace_label_text(*copy_screen.status, text);
    };
    engine.ui.show_progress = [](int percent) {
        if (!copy_screen.progress) return;
        copy_screen.progress->set_value(percent);
        redraw_control(*copy_screen.progress);
    };
    // This and the two callbacks below hold references to this call's window and context, so the
    // engine must not be run after this function returns until they are set anew.
    engine.ui.ask_for_diskette = [&w](int) { insert_diskette_dialog(w); };
    engine.ui.finished = [&c](int next_state) { copy_finished(c, next_state); };
    engine.ui.failed = [&w] {
        screens.screen_state = STATE_EXIT;
        show_message_box(w, "Quit Installer", NOT_COMPLETE, 3, BOX_OK);
    };

    screens.after_box_closed = resume_copy;
    // Starts the chain: the event stays queued until run_screen serves the queue, by which time
    // the handler is set and the engine started. Nothing else would give the engine its first
    // turn.
    post_copy_notification(w);
    w.notify = copy_engine_notify;
    start_copy_engine(engine);
    int result = parts::run_screen(c, 1, 0);
    // F3 or CANCEL may end the screen halfway through the copy.
    remove_copy_helpers(engine);
    free_copy_screen();
    return result;
}

int copy_engine_notify(const gui::event& e, gui::window& w) {
    // Keys and other events go to the framework's handler, so the screen still answers them during
    // the copy.
    if (e.cls != gui::EV_NOTIFY) return message_box_keys(e, w);
    if (e.value2 != COPY_NOTIFY_TAG) return 0;
    // The copy waits while a question is open over its screen; the box's
    // closing takes it up again.
    if (screens.box) {
        copy_screen.paused = true;
        return 1;
    }
    // One notification gives the engine one turn. A new one is posted only if it reports more to
    // do and its state is COPY_NEXT or COPY_DISK_OK; in any other state the chain ends here.
    copy_engine& engine = install_copy_run.engine;
    // Waiting for a diskette needs no notification: the dialog's OK posts the
    // next one, and the kit reads input meanwhile.
    if (copy_engine_notify(engine) &&
        (engine.copy_state == COPY_NEXT || engine.copy_state == COPY_DISK_OK))
        post_copy_notification(w);
    return 1;
}

int copy_cancel_button(const gui::event& e, gui::object& control) {
    if (!parts::is_click(e) || !control.owner) return 0;
    // The engine is cancelled before the box opens, so it is already stopped while the user reads
    // the message.
    cancel_copy(install_copy_run.engine);
    show_message_box(*control.owner, "Exit Installer", NOT_COMPLETE, 3, BOX_OK);
    return 1;
}

void insert_diskette_dialog(gui::window& screen) {
    gui::desktop* d = screen.on_desktop;
    if (!d) return;
    // The previous dialog can go now; it was kept only because its own button handler was still
    // running when it closed.
    free_dialog();
    copy_controls& s = copy_screen;
    // Centres the dialog. On a 640 by 480 desktop x0 is (640 - 400) / 2 = 120 and y0 is 150; the
    // far edges are inclusive, hence the - 1, giving 519 and 329.
    const int16_t x0 = int16_t((d->width() - DISK_DIALOG_WIDTH) / 2);
    const int16_t y0 = int16_t((d->height() - DISK_DIALOG_HEIGHT) / 2);
    s.dialog = std::make_unique<gui::window>(
        gui::rect{x0, y0, int16_t(x0 + DISK_DIALOG_WIDTH - 1), int16_t(y0 + DISK_DIALOG_HEIGHT - 1)},
        "Insert Diskette");
    gui::window& dialog = *s.dialog;
    dialog.parent_window = &screen;
    parts::add_button(s.dialog_objects, dialog, {80, 20, 160, 40}, "~O~K", 128, diskette_dialog_button);
    parts::add_button(s.dialog_objects, dialog, {240, 20, 320, 40}, "~C~ANCEL", 129, diskette_dialog_button);
    s.dialog_objects.add(dialog, std::make_unique<gui::panel>(gui::rect{20, 60, 380, 110}, gui::PANEL_FRAME));
    char text[48];
    // The fixed text takes 28 characters before the number and one after it, so 48 bytes are
    // enough for any int.
    std::snprintf(text, sizeof text, "    Please insert diskette #%d.", int(install_copy_run.engine.current_disk));
    parts::add_label(s.dialog_objects, dialog, {40, 80}, text);

    // The screen's frame is removed while the focus values still describe the screen; after the
    // assignments below its position would be lost.
    if (screens.current_window) draw_focus_frame(*screens.current_window, screens.focus_position, false, false);
    // Must come before the three assignments that follow, as it is all that close_diskette_dialog
    // has to go back to.
    s.dialog_saved = {screens.focus_count, screens.focus_position, screens.current_window};
    screens.current_window = &dialog;
    screens.focus_count = 2;
    screens.focus_position = 0;
    // Puts the dialog up without a modal loop of its own: this returns to the engine at once, and
    // the loop already running the screen serves the dialog's buttons.
    d->put(dialog);
    draw_focus_frame(dialog, 0, true, false);
}

int diskette_dialog_button(const gui::event& e, gui::object& control) {
    if (!parts::is_click(e)) return 0;
    gui::window* screen = copy_screen.screen;
    // Closed first in both cases, so the focus belongs to the copy screen again before the copy
    // goes on or the quit box opens.
    close_diskette_dialog();
    if (!screen) return 1;
    copy_engine& engine = install_copy_run.engine;
    if (position_of(control) == 0) {
        diskette_confirmed(engine);
        // No notification is under way during the wait for a diskette, so the copy would stand
        // still without this one.
        post_copy_notification(*screen);
    } else {
        cancel_copy(engine);
        // Set before the box opens, as the engine's failed callback also does.
        screens.screen_state = STATE_EXIT;
        show_message_box(*screen, "Quit Installer", NOT_COMPLETE, 3, BOX_OK);
    }
    return 1;
}

void free_copy_screen() {
    // Removed first, so that a box closing from here on cannot call resume_copy for a screen that
    // is being taken down.
    screens.after_box_closed = nullptr;
    copy_screen.objects.clear();
    free_dialog();
    // Nulls the plain pointers and clears paused, so the next copy screen does not start out held
    // back.
    copy_screen = copy_controls{};
    free_screen_box();
    free_screen_frame();
}

}  // namespace setup
