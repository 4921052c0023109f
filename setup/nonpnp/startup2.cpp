/*
 * Takes the program from a cleared state to its exit code: a Windows session is refused, start-up
 * finds the card and reads the settings, and then either the finish runs alone or the screens run
 * with the same finish behind them. The settings are the shared state; the card and mixer are set
 * from them before the first screen. The reset in audprep2_main has to come first, as everything
 * after it fills run and edition.
 */
#include "setup/nonpnp/startup2.h"

#include "platform/dosrt/dos.h"
#include "setup/cmdline.h"
#include "setup/dos_files.h"
#include "setup/nonpnp/cmdline2.h"
#include "setup/nonpnp/isapnp_prog.h"
#include "setup/pnp_client.h"
#include "setup/run_state.h"
#include "setup/startup.h"
#include "setup/strutil.h"

namespace setup::nonpnp {

int startup_init(int argc, char** argv) {
    // A manager that lists the card owns its resources; programming them here
    // would fight it.
    if (find_pnp_device(CARD_PNP_ID) == 0) {
        dos::printf("\n\tError! AUDPREP2 can not run in a Plug and Play system. Program aborted.\n\n");
        dos::exit(1);
    }
    if (!init_card_defaults()) {
        dos::printf("\n\tError! Sound Card is not installed. Program aborted.\n\n");
        dos::exit(1);
    }
    decide_installer_mode(argc, argv);
    set_run_defaults();
    if (run.installer_mode == 1) start_installer();
    else start_configure();
    read_audio_cfg();
    if (run.installer_mode == 0) copy_bounded(run.window_title, sizeof run.window_title, run.settings.headline);
    load_cdrom_types();
    load_install_pages();

    int mode = RUN_SCREENS;
    // The mask keeps only the low byte of the mode, so a result of -1 would come back as 255.
    if (run.installer_mode == 0) mode = command_line_mode(argv, argc) & 0xFF;
    // Volume mode goes on to program the card and mixer; the other command-line modes leave before
    // that and before the memory check.
    if (mode == RUN_VOLUME) run.volume_mode = 1;
    else if (mode != RUN_SCREENS) return mode;

    // The file's current values are what the card holds after every start.
    apply_settings_to_card();
    set_mixer_from_settings();
    if (run.installer_mode == 1) check_memory(INSTALLER_MIN_PARAGRAPHS, INSTALLER_RECOMMENDED_KB);
    else check_memory(CONFIGURE_MIN_PARAGRAPHS, CONFIGURE_RECOMMENDED_KB);
    set_video_defaults();
    return mode;
}

void apply_settings_to_card() {
    take_table_inputs(run.settings);
    apply_card_resources(current_resources(run.settings), current_modem(run.settings));
}

void add_modem_to_driver_values(windows_driver_values& v, uint8_t modem_option) {
    // The lines follow the option passed in, the other three the edition's state, so the lines can
    // be wanted while the modem is off.
    v.modem_lines = modem_option != 0;
    v.modem_on = edition.modem.on != 0;
    v.modem_port = edition.modem.port;
    v.modem_irq = edition.modem.irq;
}

// The module puts its screens into the shared seam; the finish is this edition's.
int run_screens(int first_state) { return run_screens_then(first_state, finish_run); }

int finish_run() {
    finish_card_setup();
    update_dosstart_for_run();
    // The restart stays last, because DOSSTART.BAT must be updated before the machine goes down.
    if (run.reboot_pending) reboot_system();
    return 0;
}

int audprep2_main(int argc, char** argv) {
    reset_program_state();
    edition = edition_state{};
    run.settings.edition = EDITION_NON_PNP;
    if (refuse_windows_session()) return 1;

    int mode = startup_init(argc, argv);
    // This mode skips the screens but not the finish, so a due restart still happens.
    if (mode == RUN_CARD_INITIALISED) return finish_run();
    return run_screens(first_screen_state());
}

}  // namespace setup::nonpnp
