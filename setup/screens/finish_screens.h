// The last screens of an installation or configuration: the DOS and Windows
// system-file updates, the Windows applications step and the finish screen
// with the restart.
#pragma once
#include "platform/doslib/gui/kit.h"
#include "setup/dos_files.h"
#include "setup/screen_framework.h"
#include "setup/win_files.h"

namespace setup {

// Screens of states 15 to 18.
int dos_files_update_screen(screen_context& context);
int windows_files_update_screen(screen_context& context);
int windows_apps_screen(screen_context& context);
int finish_screen(screen_context& context);

// Their button handlers: clicks and hot keys only.
int update_dos_button(const gui::event& e, gui::object& button);
int update_windows_button(const gui::event& e, gui::object& button);
int windows_apps_button(const gui::event& e, gui::object& button);
int finish_button(const gui::event& e, gui::object& button);

// What the editors are given, from the run's state and the card.
dos_file_values system_file_values();
windows_driver_values windows_values();

// The state after each update: 15 leads to 16 unless Windows is left out,
// 16 to 17 when the applications are installed; 18 otherwise.
int after_dos_update(bool windows_skipped);
int after_windows_update(bool winapp);

}  // namespace setup
