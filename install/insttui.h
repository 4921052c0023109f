// The installer's screens: the dialog record with its four dialogs, the
// background, the message line, drop shadows and the small text dialogs.
#pragma once
#include "platform/doslib/textkit/textkit.h"

namespace install {

enum dialog_number : int {
    DIALOG_MAIN = 0,
    DIALOG_DONE = 23,
    ITEM_DONE_OK = 30,
    DIALOG_ERROR = 34,
    ITEM_ERROR_MESSAGE = 35,
    ITEM_ERROR_ADVICE = 36,
    ITEM_ERROR_OK = 37,
    DIALOG_WIN95 = 38,
    ITEM_WIN95_OK = 52,
};

constexpr int TUI_VERSION = 160;
constexpr uint8_t BACKGROUND_ATTR = 0x70;
constexpr uint8_t SHADOW_ATTR = 0x08;
constexpr uint8_t MESSAGE_ATTR = 0x30;
constexpr unsigned MESSAGE_PAUSE_MS = 3500;
constexpr const char* BACKGROUND_TEXT = "Halvor Ridge  ";
constexpr int BACKGROUND_REPEATS = 144;

// Fills the record; false when an item could not be added.
bool register_insttui_tui(textkit::tui_struct& t);

void msg_line(const char* text);
void do_bkgnd(const textkit::tui_struct& t);
void shadow_window(int window);
void unshadow_window(int window);

void error_dialog(const char* message, const char* advice);
void do_dialog_done();
void do_dialog_95();

}  // namespace install
