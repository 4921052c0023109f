// The state table of the Plug-and-Play edition.
#include "setup/screens/screen_main.h"

#include "setup/screens/cdrom_screens.h"
#include "setup/screens/finish_screens.h"
#include "setup/screens/install_screens.h"
#include "setup/screens/menu_screens.h"
#include "setup/screens/mode_selection.h"
#include "setup/screens/sound_test.h"
#include "setup/screens/volume.h"

namespace setup {

// The table starts out empty, so a state that neither the assignments nor the add functions fill
// keeps an empty slot and ends the loop.
screen_table audprep1_screens() {
    screen_table t{};
    t[STATE_WELCOME] = welcome_screen;
    t[STATE_MAIN_MENU] = main_menu_screen;
    t[STATE_DOS_FILES] = dos_files_update_screen;
    t[STATE_WINDOWS_FILES] = windows_files_update_screen;
    t[STATE_WINDOWS_APPS] = windows_apps_screen;
    t[STATE_FINISH] = finish_screen;
    t[STATE_SOUND_TEST] = sound_test_screen;
    t[STATE_VOLUME] = volume_control_screen;
    t[STATE_README] = readme_viewer_screen;
    t[STATE_CONFIG_VIEWER] = config_viewer_screen;
    // Each of these writes its own states into the same table; add_mode_screens, for one, fills
    // mode selection (10) and modem (22). A slot filled twice would keep the later screen.
    add_install_screens(t);
    add_cdrom_screens(t);
    add_mode_screens(t);
    return t;
}

}  // namespace setup
