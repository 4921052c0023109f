// The system-file update screens and the finish screen.
#include "setup/screens/finish_screens.h"

#include <initializer_list>
#include <string>
#include <vector>

#include "setup/card.h"
#include "setup/run_state.h"
#include "setup/screens/screen_parts.h"

namespace setup {

namespace {

// Shows the closing screens and carries out what their buttons ask for. Each screen function hands
// a page, a layout and its buttons to run_page_screen, which blocks in the modal loop; a button
// handler then does the update and leaves for the next state. When an update reports files it
// could not change, a notice comes first and the state change waits in state_after_notice until
// that box closes. The values for the updates are gathered from run and the card settings at the
// moment of the click.
constexpr int PAGE_DOS_FILES = 15;
constexpr int PAGE_WINDOWS_FILES = 16;
constexpr int PAGE_WINDOWS_APPS = 17;
constexpr int PAGE_FINISH = 18;
constexpr int PAGE_FINISH_HANDOFF = 34;

// Positions follow the order of the buttons in each screen's list, so reordering a list changes
// what its handler does. OK and REBOOT share 0 because they are on different screens.
constexpr int POSITION_OK = 0;
constexpr int POSITION_BACKUP_ONLY = 1;
constexpr int POSITION_REBOOT = 0;

struct screen_layout {
    int left, bottom, right, top;
    int key_help_kind;
};

constexpr screen_layout UPDATE_LAYOUT = {200, 110, 200, 120, 1};
constexpr screen_layout FINISH_LAYOUT = {200, 170, 200, 120, 2};

// The corners are kept as x0, y0, x1, y1, but parts::centred takes both x values first, so
// run_page_screen reorders them.
struct button_spec {
    int x0, y0, x1, y1;
    const char* caption;
};

// A screen of this group: its page in a frame, its buttons from position 0 on.
int run_page_screen(screen_context& context, int page, const screen_layout& layout,
                    std::initializer_list<button_spec> buttons, gui::handler h) {
    gui::window& w = *context.window;
    w.notify = message_box_keys;
    parts::show_page_frame(context, page, layout.left, layout.bottom, layout.right, layout.top, layout.key_help_kind);
    parts::owned_objects objects;
    int position = 0;
    for (const button_spec& b : buttons)
        parts::add_button(objects, w, parts::centred(b.x0, b.x1, b.y0, b.y1), b.caption, uint16_t(ID_FOCUSABLE + position++), h);
    // After the loop position equals the number of buttons: two buttons took positions 0 and 1,
    // and the count passed is 2. The frame starts on the first one.
    int result = parts::run_screen(context, position, 0);
    // Cleared so that a callback set for this screen's notice cannot run after a box of a later
    // screen.
    screens.after_box_closed = nullptr;
    free_screen_frame();
    return result;
}

// The closing callback takes no arguments, so the state to go to is kept here between
// leave_telling and leave_after_notice.
int16_t state_after_notice = 0;

// Runs once the notice is closed. The hook is cleared first so that the next box does not trigger
// it again, and nothing is left if no screen window exists any more.
void leave_after_notice() {
    screens.after_box_closed = nullptr;
    if (screens.screen_window) leave_screen(*screens.screen_window, state_after_notice);
}

// Leaves for `state`; first the user is told which files were not updated.
void leave_telling(gui::window& w, const std::vector<std::string>& not_updated, int16_t state) {
    if (not_updated.empty()) {
        leave_screen(w, state);
        return;
    }
    // Must be set before the notice is shown, because the callback reads it.
    state_after_notice = state;
    tell_not_updated(w, not_updated, leave_after_notice);
}

// The clicked button's position, with the focus frame moved to it; -1 for
// anything but a click.
int clicked_position(const gui::event& e, gui::object& button, bool move_focus) {
    // A button without a window counts as no click, so handlers can use button.owner freely once
    // they have a position of 0 or more.
    if (!parts::is_click(e) || !button.owner) return -1;
    const int position = button.id & ID_POSITION_MASK;
    if (move_focus) set_focus_item(position);
    return position;
}

}  // namespace

// In installer mode the backup extension and the AUTOEXEC lines come from run.lists; otherwise the
// extension comes from the settings and the lines pointer is null. The lines and the CD-ROM data
// are passed as pointers into run, not as copies, so the result follows later changes there.
dos_file_values system_file_values() {
    dos_file_values v;
    v.home_dir = run.home_dir;
    v.home_variable = run.home_variable;
    v.backup_ext = run.installer_mode ? run.lists.custom.backup : run.settings.backup_ext;
    get_sb_settings(v.sb_port, v.sb_irq, v.sb_dma);
    v.autoexec_lines = run.installer_mode ? &run.lists.autoexec_lines : nullptr;
    v.cdrom = &run.cdrom;
    return v;
}

windows_driver_values windows_values() {
    windows_driver_values v;
    get_wss_settings(v.wss_port, v.wss_irq, v.play_dma, v.capture_dma);
    v.codec_type = get_codec_type();
    v.mpu_on = mpu_enabled();
    get_mpu_settings(v.mpu_port, v.mpu_irq);
    // Modem lines need both the non-PnP edition and the modem option. The modem values below are
    // filled in either case, so modem_lines has to be tested before they are used.
    v.modem_lines = run.settings.edition == EDITION_NON_PNP && run.settings.modem_option;
    v.modem_on = run.settings.table[ROW_COMM].current != 0;
    v.modem_port = uint16_t(run.settings.table[ROW_COMM_PORT].current);
    v.modem_irq = uint16_t(run.settings.table[ROW_COMM_IRQ].current);
    return v;
}

// With Windows skipped the DOS update goes straight to state 18, passing over both 16 and 17.
int after_dos_update(bool windows_skipped) { return windows_skipped ? STATE_FINISH : STATE_WINDOWS_FILES; }
int after_windows_update(bool winapp) { return winapp ? STATE_WINDOWS_APPS : STATE_FINISH; }

// ---- DOS system files (state 15) --------------------------------------------------------------------
int update_dos_button(const gui::event& e, gui::object& button) {
    const int position = clicked_position(e, button, true);
    if (position < 0) return 0;
    dos_file_values v = system_file_values();
    // This structure mostly points at run's own records and the card instead of copying them.
    full_update full;
    full.cdrom = &run.cdrom;
    full.cdrom_labels = &run.cdrom_labels;
    full.settings = &run.settings;
    full.card = &card;
    full.windows_dir = run.windows_dir;
    full.cdrom_option = run.settings.cdrom_option;
    full.modem_option = run.settings.modem_option;
    std::vector<std::string> not_updated;
    apply_system_changes(v, mscdex_selector(run.no_mscdex_line, run.user_mscdex_found, run.mscdex_selection),
                         position == POSITION_BACKUP_ONLY, &full, &not_updated);
    leave_telling(*button.owner, not_updated, int16_t(after_dos_update(run.windows_skipped)));
    return 1;
}

int dos_files_update_screen(screen_context& context) {
    return run_page_screen(context, PAGE_DOS_FILES, UPDATE_LAYOUT,
                           {{-125, -70, -25, -50, "~O~K"}, {25, -70, 125, -50, "~B~ACKUP ONLY"}}, update_dos_button);
}

// ---- Windows system files (state 16) ------------------------------------------------------------------
int update_windows_button(const gui::event& e, gui::object& button) {
    const int position = clicked_position(e, button, true);
    if (position < 0) return 0;
    // Read once, so the update and the choice of the next state rest on the same value.
    const bool winapp = run.lists.custom.winapp != 0;
    std::vector<std::string> not_updated;
    update_windows_files(run.windows_dir, run.home_dir, position == POSITION_BACKUP_ONLY, winapp, run.lists,
                         windows_values(), &not_updated);
    leave_telling(*button.owner, not_updated, int16_t(after_windows_update(winapp)));
    return 1;
}

int windows_files_update_screen(screen_context& context) {
    return run_page_screen(context, PAGE_WINDOWS_FILES, UPDATE_LAYOUT,
                           {{-125, -90, -25, -70, "~O~K"}, {25, -90, 125, -70, "~B~ACKUP ONLY"}},
                           update_windows_button);
}

// ---- Windows applications (state 17) -------------------------------------------------------------------
int windows_apps_button(const gui::event& e, gui::object& button) {
    // The one button is at position 0, where the frame already stands, so the focus is not moved.
    // Other events give -1 and fail the same test.
    if (clicked_position(e, button, false) != POSITION_OK) return 0;
    leave_screen(*button.owner, STATE_FINISH);
    return 1;
}

int windows_apps_screen(screen_context& context) {
    return run_page_screen(context, PAGE_WINDOWS_APPS, UPDATE_LAYOUT, {{-50, -70, 50, -40, "~O~K"}},
                           windows_apps_button);
}

// ---- finish (state 18) ----------------------------------------------------------------------------------------
int finish_button(const gui::event& e, gui::object& button) {
    // EXIT, position 1, leaves reboot_pending as it was. The hand-off page has just the REBOOT
    // button, so a click there is always position 0 and sets it.
    const int position = clicked_position(e, button, true);
    if (position < 0) return 0;
    // The restart, and before it a pending hand-off, follow the screen loop.
    if (position == POSITION_REBOOT) run.reboot_pending = 1;
    leave_screen(*button.owner, STATE_EXIT);
    return 1;
}

int finish_screen(screen_context& context) {
    // With the hand-off due the user can only restart.
    if (run.handoff_pending)
        return run_page_screen(context, PAGE_FINISH_HANDOFF, FINISH_LAYOUT, {{-50, -145, 50, -125, "~R~EBOOT"}},
                               finish_button);
    return run_page_screen(context, PAGE_FINISH, FINISH_LAYOUT,
                           {{-130, -145, -30, -125, "~R~EBOOT"}, {30, -145, 130, -125, "~E~XIT"}}, finish_button);
}

}  // namespace setup
