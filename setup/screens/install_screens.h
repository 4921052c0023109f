// The installer's screens: where to install (state 3), where Windows is
// (state 4), the confirmation of both (state 8) and the copy status screen
// that runs the copy engine (state 9), with its "Insert Diskette" dialog.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/doslib/gui/kit.h"
#include "setup/file_ops.h"
#include "setup/screen_framework.h"

namespace setup {

// What the copy status screen runs.
struct install_copy {
    copy_engine engine;
    install_paths paths;
};
extern install_copy install_copy_run;

// Back to a program start: the screens' objects freed, the engine idle.
void reset_install_screens();

// Puts the screens of states 3, 4, 8 and 9 into the state table.
void add_install_screens(screen_table& table);

int destination_screen(screen_context& c);
int windows_dir_screen(screen_context& c);
int confirm_dirs_screen(screen_context& c);
int copy_status_screen(screen_context& c);

int destination_ok(const gui::event& e, gui::object& control);
int destination_drive_chosen(const gui::event& e, gui::object& control);
int destination_dir_edited(const gui::event& e, gui::object& control);
int windows_dir_button(const gui::event& e, gui::object& control);
int windows_dir_edited(const gui::event& e, gui::object& control);
int confirm_button(const gui::event& e, gui::object& control);
int copy_cancel_button(const gui::event& e, gui::object& control);
int diskette_dialog_button(const gui::event& e, gui::object& control);
// The copy screen's window handler: the engine's own notifications, keys to
// the framework's key handler.
int copy_engine_notify(const gui::event& e, gui::window& w);
void insert_diskette_dialog(gui::window& screen);

// dest_drive := the text of row run.dest_drive_index; dest_free_bytes := the
// free bytes of `row`.
void select_destination_drive(size_t row);

// The installation fits when its size is at most the free bytes.
bool installation_fits(uint32_t size_bytes, uint32_t free_bytes);

// The kit's read of a directory field: false when the text holds a character
// a DOS path cannot have.
bool read_directory_text(const char* field_text, char* out, size_t out_size);

// A Windows directory as typed, completed while it is edited: a drive and a
// backslash added where they are missing; blanks removed.
void complete_windows_dir(const char* typed, char* out, size_t out_size);
// The Windows directory the OK button takes: blanks removed; a drive that is
// empty or longer than one letter becomes "c".
void windows_dir_for_ok(const char* typed, char* out, size_t out_size);

// The CD-ROM interface choices when the installation has no CD-ROM part.
void clear_cdrom_choices_for_install();

void free_destination_screen();
void free_windows_dir_screen();
void free_confirm_screen();
void free_copy_screen();

// Framework values the copy screen posts with its notification.
constexpr int32_t COPY_NOTIFY_VALUE = 40;
constexpr int32_t COPY_NOTIFY_TAG = 0x1700;

}  // namespace setup
