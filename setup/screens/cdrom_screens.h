// The CD-ROM set-up screens: the drive type (state 5), its default settings
// (6), custom settings (7), the list of MSCDEX.EXE files found (13) and the
// CD-ROM message (14); and the search for MSCDEX.EXE on the fixed drives.
//
// They change no file but the home directory's MSCDEX copy: the choices stay
// in run-wide values (here, in run and in run.cdrom) until the mode selection
// screen's ACCEPT or the system-file update writes them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/doslib/gui/kit.h"
#include "setup/screen_framework.h"

namespace setup {

struct cdrom_screen_state {
    uint16_t cdrom_type_id = 0;          // the drive type chosen on the screens, 0 none
    bool type_id_loaded = false;         // cdrom_type_id holds CURRENT_ID or a choice
    uint16_t highlighted_drive_type = 0;
    uint8_t mscdex_search_done = 0;
    std::vector<std::string> mscdex_found_paths;
    uint16_t highlighted_mscdex = 0;
    int major_dos_version = 0, minor_dos_version = 0;
};
extern cdrom_screen_state cdrom_setup;

// The drive type chosen so far: CURRENT_ID of cdrom.cfg until a screen chose one.
uint16_t cdrom_type_id();

void reset_cdrom_screens();
void add_cdrom_screens(screen_table& table);

int cdrom_type_screen(screen_context& c);
int cdrom_defaults_screen(screen_context& c);
int cdrom_custom_screen(screen_context& c);
int mscdex_list_screen(screen_context& c);
int cdrom_message_screen(screen_context& c);

int cdrom_list_changed(const gui::event& e, gui::object& control);
int cdrom_type_ok(const gui::event& e, gui::object& control);
int defaults_button(const gui::event& e, gui::object& control);
int custom_button(const gui::event& e, gui::object& control);
int port_list_changed(const gui::event& e, gui::object& control);
int irq_list_changed(const gui::event& e, gui::object& control);
int dma_list_changed(const gui::event& e, gui::object& control);
int mscdex_list_changed(const gui::event& e, gui::object& control);
int mscdex_list_ok(const gui::event& e, gui::object& control);
int cdrom_message_ok(const gui::event& e, gui::object& control);

// Posts the close event and frees whichever CD-ROM screen is shown; the OK
// of a CD-ROM notice box calls it too.
void close_cdrom_screen(screen_context& c);

// The kind's default choices and texts; with `store` also the drive
// database's resources.
void set_cdrom_defaults(bool store);
// The three texts from the current choices; unless `texts_only` also the
// drive database's resources.
void apply_cdrom_choices(int texts_only);

// The choice tables: texts and values by index (-1 none).
constexpr int CDROM_PORT_CHOICES = 5, CDROM_IRQ_CHOICES = 6, CDROM_DMA_CHOICES = 4;
extern const char* const CDROM_PORT_TEXTS[CDROM_PORT_CHOICES];
extern const char* const CDROM_IRQ_TEXTS[CDROM_IRQ_CHOICES];
extern const char* const CDROM_DMA_TEXTS[CDROM_DMA_CHOICES];
extern const uint16_t CDROM_PORT_VALUES[CDROM_PORT_CHOICES];
extern const int16_t CDROM_IRQ_VALUES[CDROM_IRQ_CHOICES];
extern const int16_t CDROM_DMA_VALUES[CDROM_DMA_CHOICES];

// What happens after the MSCDEX search found nothing: whether this DOS has a
// usable copy of the kit's own MSCDEX (5.x, 6.00 to 6.20).
bool dos_takes_kit_mscdex(int major, int minor);

// The state after the drive type screen's MSCDEX decision r (-1 decided
// without a search, else the number of files found) for a drive kind.
int cdrom_next_state(int r, bool dos_takes_kit_copy, uint16_t kind);

// MSCDEX search over the fixed drives.
int find_mscdex_files();
int search_all_drives(const char* name, int rows, std::vector<std::string>& out);
void search_tree(const char* name, const char* directory, int drive, std::vector<std::string>& found);

}  // namespace setup
