/*
 * Turns the command line into a run mode and, for an initialising run, programs the card and
 * prints a text report. command_line_mode drives it: it settles the CD-ROM interface, has
 * read_command_line fold the switches into run.settings, then branches on the Plug-and-Play start
 * result. run.settings is the shared state: switches change its table and flags, the card layer
 * receives resources and levels taken from it, and the report prints its texts. Switches must be
 * parsed before the card is programmed, and print_report_head must precede print_resource_report
 * because it trims the texts that one prints.
 */
#include "setup/cmdline.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/dosrt/dos.h"
#include "setup/card.h"
#include "setup/cfg_file.h"
#include "setup/dos_files.h"
#include "setup/handoff.h"
#include "setup/pnp_client.h"
#include "setup/run_state.h"
#include "setup/startup.h"
#include "setup/strutil.h"

namespace setup {

namespace {

constexpr int HEADLINE_RULE_WIDTH = 60;
// Double-line box characters as in DOS code page 437. The casts are needed because these values
// lie above 7Fh, beyond a signed char.
constexpr char RULE_TOP_LEFT = char(0xC9), RULE_TOP_RIGHT = char(0xBB);
constexpr char RULE_BOTTOM_LEFT = char(0xC8), RULE_BOTTOM_RIGHT = char(0xBC);
constexpr char RULE_HORIZONTAL = char(0xCD), RULE_VERTICAL = char(0xBA);

int current(int r) { return run.settings.table[r].current; }
const char* text(int r) { return run.settings.entries[r].value_text; }
uint8_t current8(int r) { return uint8_t(run.settings.table[r].current); }

// The match is exact and case-sensitive, so callers pass both spellings; joined switches such as
// "/b/m" match nothing.
bool is_one_of(const char* arg, const char* a, const char* b) {
    return std::strcmp(arg, a) == 0 || std::strcmp(arg, b) == 0;
}

[[noreturn]] void usage() {
    dos::printf("\nUsage: %s <option>\n", "AUDPREP");
    dos::printf("Where <option> =  /b     - Setup and initialize sound card (Normal Usage)\n");
    dos::printf("                  /b /m  - Setup and initialize sound card for Lakeside Arcade games\n");
    dos::printf("                  /v     - Activate Volume Control program\n");
    dos::printf("                  None   - Activate configuration program\n\n");
    dos::exit(1);
}

// The report shows the values in use, not the pairs the file keeps.
void cut_to_current_values() {
    // Keeps what follows the first comma, so "220,240" becomes "240"; a text without a comma stays
    // as it is. Source and target overlap, hence memmove, and the extra 1 moves the terminator
    // too. The texts are changed in place, so the pairs are gone for the rest of the run.
    for (setting_entry& e : run.settings.entries)
        if (char* comma = std::strchr(e.value_text, ','))
            std::memmove(e.value_text, comma + 1, std::strlen(comma + 1) + 1);
}

dos_file_values autoexec_values() {
    dos_file_values v;
    v.home_dir = run.home_dir;
    v.home_variable = run.home_variable;
    // Outside the installer the backups take the extension chosen at installation.
    v.backup_ext = run.settings.backup_ext;
    get_sb_settings(v.sb_port, v.sb_irq, v.sb_dma);
    return v;
}

// The card's Plug-and-Play resources moved: the system files follow the new
// settings and escdfix takes the new resources into the configuration data.
[[noreturn]] void hand_off_changed_resources() {
    dos::printf("\t\tSound Card PNP Device Resource has been changed.\n\n");
    dos::printf("\t\tAUDPREP will update your system files. Press any key.\n\n");
    wait_for_key();
    store_settings_for_card();
    update_autoexec_bat(autoexec_values(), nullptr, false, true);
    // The 8 spare bytes cover the backslash, ".cfg" and the terminator, six in all; snprintf cuts
    // a longer path instead of overrunning.
    char path[RUN_PATH_SIZE + HOME_VARIABLE_SIZE + 8];
    std::snprintf(path, sizeof path, "%s\\%s.cfg", run.home_dir, run.home_variable);
    write_cfg_file(run.settings, card, path, "", "", run.settings.cdrom_option, run.settings.modem_option);
    // Must stay last and must not come back, since this function is declared noreturn and its
    // caller relies on that.
    hand_off_pnp_update(run.home_dir);
}

void offer_blaster_update() {
    dos::printf("Your Sound Blaster environment variable in Autoexec.bat is different\n");
    dos::printf("from the Sound card's current Sound Blaster setting. Do you want to\n");
    dos::printf("update your Autoexec.bat Sound Blaster environement variable (Y/N)? ");
    int key = dos::getche();
    // An extended key arrives as 0 followed by a scan code. Reading the second half here keeps it
    // from answering the next key wait.
    if (key == 0) dos::getch();
    if (key != 'y' && key != 'Y') return;
    // A restart would only meet the old variable and the same question again.
    if (apply_system_changes(autoexec_values(), nullptr, false, nullptr) != 0) {
        dos::printf("\n\nAutoexec.bat could not be updated.\n");
        return;
    }
    dos::printf("\n\nYou must reboot the system now. Hit any key to reboot.\n");
    wait_for_key();
    reboot_system();
}

}  // namespace

void print_report_head() {
    cut_to_current_values();
    // Parentheses matter: with braces the string would hold two characters, the width taken as a
    // character code, instead of 60 copies.
    std::string rule(size_t(HEADLINE_RULE_WIDTH), RULE_HORIZONTAL);
    dos::printf("\n");
    dos::printf("   %c%s%c\n", RULE_TOP_LEFT, rule.c_str(), RULE_TOP_RIGHT);
    // Nothing pads the headline: with a space on either side it must be 58 characters long for the
    // right edge to meet the 60-wide rules.
    dos::printf("   %c %s %c\n", RULE_VERTICAL, run.settings.headline, RULE_VERTICAL);
    dos::printf("   %c%s%c\n", RULE_BOTTOM_LEFT, rule.c_str(), RULE_BOTTOM_RIGHT);
}

void print_initialising_line() {
    dos::printf("     Initializing sound card in ");
    dos::printf(current(ROW_MODE) == 1 ? "Windows Sound System Mode...\n" : "Sound Blaster Pro Mode...\n");
}

// With card_programmed false the port, IRQ and DMA lines are left out, while the interface lines
// below still print.
void print_resource_report(bool card_programmed) {
    bool wss = current(ROW_MODE) == 1;
    if (card_programmed) {
        dos::printf("\n\t               Port Address: %s\n", text(wss ? ROW_PORT2 : ROW_PORT1));
        dos::printf("\t                IRQ Channel: %s\n", text(wss ? ROW_IRQ2 : ROW_IRQ1));
        if (!wss) {
            dos::printf("\t                DMA Channel: %s\n", text(ROW_DRQ1));
        } else if (current(ROW_DRQ2) == current(ROW_DRQ3)) {
            // Playback and capture on one channel share a line: 1 and 1 print once, 1 and 0 print
            // as two labelled lines.
            dos::printf("\t                DMA Channel: %s\n", text(ROW_DRQ2));
        } else {
            dos::printf("\t       DMA Playback Channel: %s\n", text(ROW_DRQ2));
            dos::printf("\t        DMA Capture Channel: %s\n", text(ROW_DRQ3));
        }
    }
    dos::printf("\t          MPU-401 Interface: %s\n", text(ROW_MPU401));
    if (current(ROW_MPU401) == 1) {
        dos::printf("\t       MPU-401 Port Address: %s\n", text(ROW_PORT3));
        dos::printf("\t        MPU-401 IRQ channel: %s\n", text(ROW_IRQ3));
    }
    const setup_settings& s = run.settings;
    if (s.cdrom_option == 1) {
        dos::printf("\t           CD-ROM Interface: %s\n", s.cdrom_if_text);
        if (s.cdrom_if_type != CDIF_NONE) {
            dos::printf("\t        CD-ROM Port Address: %s\n", s.cdrom_port_status);
            dos::printf("\t         CD-ROM IRQ Channel: %s\n", s.cdrom_irq_status);
            dos::printf("\t         CD-ROM DRQ Channel: %s\n", s.cdrom_dma_status);
        }
    }
    dos::printf("\t           Game Port Access: %s\n", text(ROW_GAMEPORT));
    if (s.modem_option == 1) {
        dos::printf("\t            Modem Interface: %s\n", text(ROW_COMM));
        if (current(ROW_COMM) == 1) {
            dos::printf("\t         Modem Port Address: %s\n", text(ROW_COMM_PORT));
            dos::printf("\t          Modem IRQ channel: %s\n", text(ROW_COMM_IRQ));
        }
    }
    dos::printf("\t        Input Source Select: %s\n\n", text(ROW_INPUTSOURCE));
}

void read_cdrom_interface(setup_settings& s) {
    uint8_t kind = 0;
    get_cdrom_interface(kind, s.cdrom_if_port, s.cdrom_if_irq, s.cdrom_if_dma);
    s.cdrom_if_type = kind;
}

// The first argument alone picks the mode. Switches such as /w, /c, /2 and /3 count only after it;
// in first place they lead to the usage text.
first_argument classify_first_argument(const char* arg) {
    if (is_one_of(arg, "/b", "/B") || is_one_of(arg, "/f", "/F") || is_one_of(arg, "/m", "/M"))
        return FIRST_INITIALISE;
    if (is_one_of(arg, "/v", "/V")) return FIRST_VOLUME;
    if (is_one_of(arg, "/i", "/I")) return FIRST_SCREENS;
    return FIRST_USAGE;
}

void parse_option(const char* arg) {
    setup_settings& s = run.settings;
    if (std::strcmp(arg, "/2") == 0) {
        // /2 and /c both set init_variant, so the later one wins: "/b /2 /c" ends with 3, "/b /c
        // /2" with 2 but with switchc_flag still set.
        s.init_variant = 2;
    } else if (is_one_of(arg, "/w", "/W")) {
        s.table[ROW_MODE].current = 1;
    } else if (is_one_of(arg, "/m", "/M")) {
        s.games_flag = 1;
    } else if (is_one_of(arg, "/f", "/F")) {
        s.board_port_flag = 1;
    } else if (std::strcmp(arg, "/3") == 0) {
        s.switch3_flag = 1;
    } else if (std::strcmp(arg, "/INFO:qmvfr") == 0) {
        dos::printf("\nSound card set-up and configuration program, %s.\n",
                    s.edition == EDITION_NON_PNP ? "edition for systems without Plug and Play" : "Plug and Play edition");
        dos::printf("Made by the sound card software group.\n");
    } else if (is_one_of(arg, "/c", "/C")) {
        s.switchc_flag = 1;
        s.init_variant = 3;
    } else if (!is_one_of(arg, "/b", "/B")) {
        // /v and /i also end here when they are not the first argument. The message does not stop
        // the run.
        dos::printf("\nError! %s is an invalid option; option ignored.\n", arg);
    }
}

int read_command_line(char** argv, int argc) {
    setup_settings& s = run.settings;
    // Done before any return, so the screen and volume modes get these texts and lists as well.
    build_status_texts(s);
    build_value_lists(s);
    set_synth_options(s.fm_choice, current8(ROW_MONO_INPUT));

    if (argc < 2) return RUN_SCREENS;
    switch (classify_first_argument(argv[1])) {
    case FIRST_INITIALISE: break;
    case FIRST_VOLUME: return RUN_VOLUME;
    case FIRST_SCREENS: return RUN_SCREENS;
    // No break is needed, as usage exits the program with code 1.
    case FIRST_USAGE: usage();
    }
    // Starts at 1 because the first argument can be a setting too: /f and /m set their flags here,
    // while /b passes silently.
    for (int i = 1; i < argc; ++i) parse_option(argv[i]);
    // Handed over only once every switch has been read, since a later one can still change
    // init_variant.
    set_card_options(s.init_variant, s.switch3_flag, s.spare_flag, s.games_flag, s.switchc_flag, s.board_port_flag);
    // Position decides: "/m" first opens the screens with games_flag already set, whereas "/b /m"
    // initialises the card.
    if (is_one_of(argv[1], "/m", "/M")) return RUN_SCREENS;
    return RUN_CARD_INITIALISED;
}

int command_line_mode(char** argv, int argc, int pnp_start_result, int resources_changed) {
    setup_settings& s = run.settings;
    // Comes before read_command_line, which builds the status texts from these settings. The card
    // is asked for its interface only when the selected type is not IDE.
    if (select_cdrom_type(run.cdrom, get_current_cdrom_id(run.cdrom)) == KIND_IDE) s.cdrom_if_type = CDIF_IDE;
    else read_cdrom_interface(s);
    int mode = read_command_line(argv, argc);
    if (mode != RUN_CARD_INITIALISED) return mode;

    print_report_head();
    if (pnp_start_result == PNP_START_UNCHANGED && resources_changed == 0) {
        print_initialising_line();
    } else if (pnp_start_result == PNP_START_AUDIO_UNUSABLE) {
        dos::printf("\t\tSound Card Audio Device is disabled.\n\n");
    } else {
        // Reached for any other start result, and also for an unchanged start with
        // resources_changed set. It never returns, so below this chain PNP_START_UNCHANGED implies
        // that no resources moved.
        hand_off_changed_resources();
    }
    if (pnp_start_result == PNP_START_UNCHANGED) {
        apply_settings_to_card();
        set_mixer_from_settings();
    }
    print_resource_report(pnp_start_result == PNP_START_UNCHANGED);
    // Asked after the report, because accepting can end in a reboot.
    if (pnp_start_result == PNP_START_UNCHANGED && blaster_differs(s)) offer_blaster_update();
    return RUN_CARD_INITIALISED;
}

void apply_settings_to_card() { apply_card_resources(current_resources(run.settings)); }

void store_settings_for_card() { store_card_settings(current_resources(run.settings)); }

void set_mixer_from_settings() {
    auto level = [](int r) { return uint16_t(run.settings.mixer[r].current); };
    // The ten levels are passed by position and share one type, so a swapped pair would compile
    // unnoticed; keep left before right.
    set_mixer_levels(level(MIX_MASTERLEFT), level(MIX_MASTERRIGHT), level(MIX_VOICELEFT), level(MIX_VOICERIGHT),
                     level(MIX_MUSICLEFT), level(MIX_MUSICRIGHT), level(MIX_CDAUDIOLEFT), level(MIX_CDAUDIORIGHT),
                     level(MIX_RECORDGAIN), level(MIX_MAXIMUMLEVEL));
}

}  // namespace setup
