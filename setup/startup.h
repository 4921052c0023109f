// The Plug-and-Play edition's entry: the Windows check, the start-up sequence
// that decides the run mode, the steps after the screens, and the restart.
#pragma once
#include <cstdint>

namespace setup {

// Multiplex 1600h, then 4680h: true when Windows runs around this program.
bool windows_running();

// Prints the double-line warning box around `lines` (each between two vertical
// lines, the borders `width` lines wide), two line ends before, three after.
void print_warning_box(const char* const* lines, int count, int width);

// Prints the Windows box when Windows runs around this program; true then.
bool refuse_windows_session();

// The run-wide state, the card layers and the Plug-and-Play client as a
// program start has them.
void reset_program_state();

// The start-up sequence. Returns the run mode; ends the program itself on
// every start-up failure.
int startup_init(int argc, char** argv);

// Start-up steps both editions take; each ends the program on its failure
// with its own message.
void decide_installer_mode(int argc, char** argv);  // and the program's drive
void set_run_defaults();    // directories, settings defaults, fixed drives
void start_installer();     // DISK1's list, the destination and the file's path
void start_configure();     // the home variable and the file's path
void read_audio_cfg();
void load_cdrom_types();    // cdrom.cfg and the current drive-type id
void load_install_pages();  // INSTALL.DAT's index and the page-line buffers
// Ends the program with the memory box below `needed_paragraphs` free.
void check_memory(uint16_t needed_paragraphs, int recommended_kb);
void set_video_defaults();

// DOSSTART.BAT for this run: the destination in the installer, TONEKIT elsewhere.
int update_dosstart_for_run();

// The CD-ROM interface values the CD-ROM screens start from.
void load_cdrom_interface();

// The chip's CD-ROM interface values as screen choices; a value outside the
// tables leaves its choice as it was.
void cdrom_choices_from_chip(uint16_t port, uint16_t irq, uint16_t dma, uint16_t& port_choice, uint16_t& irq_choice,
                             uint16_t& dma_choice);

// The state the screens start at: the volume control, or the welcome with the
// installer's dialog type or, outside the installer, the CD-ROM interface
// values loaded.
int first_screen_state();

// Where the graphical screens take over (run modes 0 and 2), then the steps
// after them. Returns the exit code.
int run_screens(int first_state);
// The screens from a state, set by a program module that links them.
extern void (*screen_loop)(int first_state);
// The screens from `first_state`, then `finish`; 1 when no module set the screens.
int run_screens_then(int first_state, int (*finish)());

// The steps after the screens (or after the command-line initialisation):
// the card's finish, DOSSTART.BAT, the IRQ advice, the hand-off, the restart.
// Returns the exit code when neither of the last two takes over.
int finish_run();

// The whole program: returns the exit code, or ends the program itself.
int audprep1_main(int argc, char** argv);

// Waits for one key; an extended key's second byte is taken too, so that it
// cannot answer a later question.
void wait_for_key();

// Disk reset, the notice with a dot a second for five seconds, then the jump
// to the reset entry.
[[noreturn]] void reboot_system();

}  // namespace setup
