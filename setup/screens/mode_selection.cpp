// The sound card mode selection screen: build, list and button handlers, ACCEPT.
#include "setup/screens/mode_selection.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "setup/card.h"
#include "setup/cfg_file.h"
#include "setup/dos_files.h"
#include "setup/file_swap.h"
#include "setup/run_state.h"
#include "setup/screens/device_lists.h"
#include "setup/screens/modem_settings.h"
#include "setup/strutil.h"
#include "setup/text_edit.h"
#include "setup/win_files.h"

namespace setup {

// Builds the sound card mode screen, reacts to its lists and buttons, and carries out ACCEPT. User
// choices collect in mode_screen_values, while mode_screen keeps what must survive leaving the
// screen and coming back; the controls themselves live in a file-level object so that the event
// handlers can find them. Each visit builds the controls, fills them from the plug and play
// manager or the settings table, runs the focus loop and frees everything again. ACCEPT stores the
// values, tests or stores the card, writes the files when the decision allows it, and then turns
// the decision into a message box or a change of screen.
mode_screen_state mode_screen;

namespace {

constexpr uint8_t MODE_LIST_STYLE = 0x24;
constexpr uint8_t DEVICE_LIST_STYLE = 0x21;

// Page numbers that decide_accept picks and finish_accept hands to show_page_box. At most one page
// is shown per ACCEPT, which is why a changed CD-ROM together with a handoff has a page of its
// own, 33, beside 24 and 32.
constexpr int PAGE_CDROM_CHANGED = 24;
constexpr int PAGE_BLASTER_DIFFERS = 25;
constexpr int PAGE_TEST_FAILED = 26;
constexpr int PAGE_HANDOFF = 32;
constexpr int PAGE_CDROM_AND_HANDOFF = 33;
constexpr int PAGE_AUDIO_UNUSABLE = 35;

constexpr int16_t DIALOG_FINAL = 2;

// The seven audio value labels.
enum audio_label : int { SB_PORT, SB_IRQ, SB_DMA, WSS_PORT, WSS_IRQ, WSS_DMA, FM_PORT, AUDIO_LABELS };

// Owns the controls of the screen while it is up. The window is given references to them, so they
// must stay alive until free_mode_selection_screen has taken the window off the desktop. The
// handlers also compare addresses with these members to tell which list sent an event.
struct mode_screen_objects {
    built_objects fixed;  // frames, captions, row captions, buttons
    two_item_list mode_list, mpu_list, game_list;
    std::array<std::unique_ptr<gui::label>, AUDIO_LABELS> audio;
    std::unique_ptr<gui::label> mpu_port, mpu_irq;
};

mode_screen_objects built;

// The table's current value for a row, cut to the 16 bits that the mode values hold.
uint16_t current_of(int row) { return uint16_t(run.settings.table[row].current); }

// Replaces both MPU401 value labels between an update-begin and an update-end event, so the pair
// is handled as one change. A window that is not on a desktop gets the new labels without the
// events.
void set_mpu_labels(gui::window& w, const std::string& port, const std::string& irq) {
    gui::desktop* d = w.on_desktop;
    if (d) d->post(w, gui::EV_UPDATE, gui::CODE_UPDATE_BEGIN);
    replace_value_label(built.mpu_port, w, from_centre(195, 88), port);
    replace_value_label(built.mpu_irq, w, from_centre(195, 68), irq);
    if (d) d->post(w, gui::EV_UPDATE, gui::CODE_UPDATE_END);
}

// ---- building ----------------------------------------------------------------------------------
void show_audio_values(gui::window& w) {
    mode_values& v = mode_screen_values;
    int flag = -1;
    // When the manager gives no answer, the audio labels are not created and the values stay as
    // they were. That is why enable_mode_controls tests each label for null.
    if (pnp_device_status(PNP_AUDIO, &flag) < 0) return;
    std::string text[AUDIO_LABELS];
    if (flag == PNP_FLAG_ENABLED) {
        int sb_port = 0, wss_port = 0, fm_port = 0, irq = 0, dma0 = 0, dma1 = 0;
        // I/O range 0 is the Sound Blaster port, 1 the Windows Sound System port and 2 the FM
        // port. There is one IRQ for both modes, and DMA channel 0 serves both Sound Blaster and
        // Windows Sound System playback.
        get_device_io(PNP_AUDIO, 0, sb_port, nullptr);
        get_device_io(PNP_AUDIO, 1, wss_port, nullptr);
        get_device_io(PNP_AUDIO, 2, fm_port, nullptr);
        get_device_irq(PNP_AUDIO, 0, irq);
        get_device_dma(PNP_AUDIO, 0, dma0);
        get_device_dma(PNP_AUDIO, 1, dma1);
        v.sb_port = uint16_t(sb_port);
        v.wss_port = uint16_t(wss_port);
        v.sb_irq = uint16_t(irq);
        v.wss_irq = v.sb_irq;
        v.sb_dma = uint16_t(dma0);
        v.wss_play_dma = v.sb_dma;
        // A second DMA of -1 means there is no separate capture channel, so capture shares the
        // playback channel and the label shows one number. With channels 1 and 0 the label reads
        // "1/0"; with 1 and -1 it reads "1" and both values are 1.
        const bool no_capture = dma1 == -1;
        v.wss_capture_dma = no_capture ? v.wss_play_dma : uint16_t(dma1);
        v.fm_port = uint16_t(fm_port);
        text[SB_PORT] = hex_text(v.sb_port);
        text[WSS_PORT] = hex_text(v.wss_port);
        text[SB_IRQ] = text[WSS_IRQ] = dec_text(v.sb_irq);
        text[SB_DMA] = dec_text(v.sb_dma);
        text[WSS_DMA] = no_capture ? dec_text(v.wss_play_dma) : dec_text(v.wss_play_dma) + "/" + dec_text(v.wss_capture_dma);
        text[FM_PORT] = hex_text(v.fm_port);
    } else {
        // With the audio device not enabled the labels read "N/A", but the working values are
        // still filled from the settings table. ACCEPT stores the working values back, so they
        // need real contents even when nothing is shown for them.
        for (std::string& t : text) t = "N/A";
        v.sb_port = current_of(ROW_PORT1);
        v.wss_port = current_of(ROW_PORT2);
        v.sb_irq = current_of(ROW_IRQ1);
        v.sb_dma = current_of(ROW_DRQ1);
        v.wss_irq = current_of(ROW_IRQ2);
        v.wss_play_dma = current_of(ROW_DRQ2);
        v.wss_capture_dma = current_of(ROW_DRQ3);
    }
    run.chosen_sb_irq = int16_t(v.sb_irq);
    // Indexed by audio_label, so the order here must follow the enum: three Sound Blaster rows,
    // three Windows Sound System rows, then the FM port. The rows lie 20 apart and line up with
    // the captions that add_mode_columns places.
    static const gui::point at[AUDIO_LABELS] = {{-190, 30}, {-190, 10}, {-190, -10}, {0, 30},
                                                {0, 10},    {0, -10},   {40, -78}};
    for (int i = 0; i < AUDIO_LABELS; ++i) {
        built.audio[size_t(i)] = std::make_unique<gui::label>(from_centre(at[i].x, at[i].y), text[i]);
        w.insert(*built.audio[size_t(i)]);
    }
    if (flag == PNP_FLAG_ENABLED)
        for (int i = 0; i < 3; ++i) {
            // SB_PORT + i and WSS_PORT + i walk port, IRQ and DMA of each group, which relies on
            // the enum keeping each group together in that order. Mode 0 is Sound Blaster; any
            // other value lights the Windows Sound System column. The FM port belongs to neither
            // group and keeps its look.
            set_item_enabled_look(*built.audio[size_t(SB_PORT + i)], v.mode == 0);
            set_item_enabled_look(*built.audio[size_t(WSS_PORT + i)], v.mode != 0);
        }
}

// The device state as the list shows it: the manager's flag, or disabled
// when the user switched the device off on this screen.
int shown_device_state(int device, int16_t user_off) {
    int flag = -1;
    int answer = pnp_device_status(device, &flag);
    // The user's switch wins over the manager's answer, even over a failed query. Without it, a
    // device switched off here could be listed as enabled again after a visit to another screen.
    if (user_off == 1) return PNP_FLAG_DISABLED;
    return answer < 0 ? -1 : flag;
}

// Fills the game port list so that item 0 names the present state and item 1 the alternative;
// gameport_event depends on that order. An unknown state leaves the list texts from build_controls
// and the stored values untouched.
void build_gameport_list() {
    mode_values& v = mode_screen_values;
    switch (shown_device_state(PNP_GAMEPORT, mode_screen.gameport_user_off)) {
    case PNP_FLAG_ENABLED: {
        int base = 0;
        get_device_io(PNP_GAMEPORT, 0, base, nullptr);
        v.gameport_base = uint16_t(base);
        v.gameport_off = 0;
        mode_screen.gameport_state = DEVICE_ENABLED;
        set_list_items(built.game_list, hex_text(v.gameport_base), "Disabled");
        break;
    }
    case PNP_FLAG_DISABLED:
        v.gameport_off = 1;
        mode_screen.gameport_state = DEVICE_DISABLED;
        set_list_items(built.game_list, "Disabled", "Enabled");
        break;
    case PNP_FLAG_ABSENT:
        v.gameport_off = 1;
        mode_screen.gameport_state = DEVICE_NOT_AVAILABLE;
        set_list_items(built.game_list, "N/A", "Enabled");
        break;
    default:
        break;
    }
}

void build_mpu_list(gui::window& w) {
    mode_values& v = mode_screen_values;
    std::string port, irq;
    switch (shown_device_state(PNP_MPU401, mode_screen.mpu_user_off)) {
    case PNP_FLAG_ENABLED:
        v.mpu_on = 1;
        mode_screen.mpu_state = DEVICE_ENABLED;
        set_list_items(built.mpu_list, "ON", "OFF");
        // The port and IRQ come from the settings table here, whereas mpu_event reads them from
        // the device manager after it has assigned the device.
        v.mpu_port = current_of(ROW_PORT3);
        v.mpu_irq = current_of(ROW_IRQ3);
        port = hex_text(v.mpu_port);
        irq = dec_text(v.mpu_irq);
        break;
    case PNP_FLAG_DISABLED:
        v.mpu_on = 0;
        mode_screen.mpu_state = DEVICE_DISABLED;
        set_list_items(built.mpu_list, "OFF", "ON");
        port = irq = "Disabled";
        break;
    case PNP_FLAG_ABSENT:
        v.mpu_on = 0;
        mode_screen.mpu_state = DEVICE_NOT_AVAILABLE;
        set_list_items(built.mpu_list, "N/A", "ON");
        port = irq = "N/A";
        break;
    default:
        // No value labels are created on this path, so built.mpu_port and built.mpu_irq stay
        // empty.
        return;
    }
    replace_value_label(built.mpu_port, w, from_centre(195, 88), port);
    replace_value_label(built.mpu_irq, w, from_centre(195, 68), irq);
}

// Takes the first word of the selected drive's label, skipping leading spaces: "  IDE drive" gives
// "IDE". A word too long for the buffer is cut to leave room for the terminating zero. When the id
// has no label, the text from an earlier visit stays, since it is kept in mode_screen.
void copy_cd_type_text() {
    const uint16_t id = run.cdrom.selected_id;
    if (id >= run.cdrom_labels.size()) return;
    char word[CD_TYPE_TEXT_SIZE] = {};
    const char* label = run.cdrom_labels[id].c_str();
    while (*label == ' ') ++label;
    size_t n = std::strcspn(label, " ");
    if (n >= sizeof word) n = sizeof word - 1;
    std::memcpy(word, label, n);
    copy_bounded(mode_screen.cd_type_text, sizeof mode_screen.cd_type_text, word);
}

// One bottom button with two horizontal extents. Five buttons about 101 wide fill the row when
// there is a modem; without it, four about 120 wide are spread over the same -284 to 284.
struct button_spec {
    const char* caption;
    int x0, x1;                    // with the MODEM button
    int x0_no_modem, x1_no_modem;  // without it
    int position;
};

const button_spec BOTTOM_BUTTONS[] = {
    {"~H~ELP", -284, -183, -284, -165, FOCUS_HELP},
    {"~A~CCEPT", -167, -66, -135, -15, FOCUS_ACCEPT},
    {"~S~OUND TEST", -50, 51, 15, 135, FOCUS_SOUND_TEST},
    {"~V~OLUME", 66, 167, 165, 284, FOCUS_VOLUME},
    {"~M~ODEM", 183, 284, 0, 0, FOCUS_MODEM},
};

void build_controls(gui::window& w) {
    const bool modem = run.settings.modem_option != 0;
    const bool cdrom = run.settings.cdrom_option != 0;
    add_mode_frames(built.fixed, w);
    add_screen_label(built.fixed, w, from_centre(-62, -78), "FM I/O Port:");

    if (cdrom)
        add_screen_button(built.fixed, w, from_centre(110, 270, -83, -60), "~C~HANGE OPTIONS", FOCUS_CHANGE_OPTIONS,
                          mode_selection_button);
    for (const button_spec& b : BOTTOM_BUTTONS) {
        // The MODEM entry has no extent for the layout without a modem, only zeros, so it must be
        // skipped before the coordinates are chosen.
        if (b.position == FOCUS_MODEM && !modem) continue;
        const int x0 = modem ? b.x0 : b.x0_no_modem, x1 = modem ? b.x1 : b.x1_no_modem;
        add_screen_button(built.fixed, w, from_centre(x0, x1, -150, -125), b.caption, b.position, mode_selection_button);
    }

    // The three lists must exist before build_gameport_list and build_mpu_list run, because those
    // replace the item texts. The texts given here for the game port and MPU401 remain only when
    // the device state is unknown.
    create_two_item_list(built.mode_list, w, from_centre(-155, 80, 106, 122), MODE_LIST_STYLE, FOCUS_MODE_LIST,
                         mode_selection_list, "Sound Blaster Pro   ", "Windows Sound System");
    create_two_item_list(built.game_list, w, from_centre(-182, -75, -79, -63), DEVICE_LIST_STYLE, FOCUS_GAMEPORT_LIST,
                         mode_selection_list, "Enabled ", "Disabled");
    create_two_item_list(built.mpu_list, w, from_centre(195, 270, 108, 124), DEVICE_LIST_STYLE, FOCUS_MPU_LIST,
                         mode_selection_list, "ON", "OFF");
}

void build_columns(gui::window& w) { add_mode_columns(built.fixed, w, mode_screen.cd_type_text); }

// ---- list events ---------------------------------------------------------------------------------
void gameport_event(gui::window& w, int sel) {
    mode_values& v = mode_screen_values;
    // Item 0 is the state the device is already in, so choosing it moves no resources and only
    // brings gameport_off back in line with gameport_state.
    if (sel == 0) {
        v.gameport_off = mode_screen.gameport_state == DEVICE_ENABLED ? 0 : 1;
        return;
    }
    // Item 1 asks for the opposite state. An enabled port is released; otherwise an assignment is
    // tried, which covers both the disabled and the not available state. In each branch the texts
    // are set again so that item 0 once more names the state reached.
    if (mode_screen.gameport_state == DEVICE_ENABLED) {
        release_gameport();
        set_list_items(built.game_list, "Disable", "Enable");
        v.gameport_off = 1;
        mode_screen.gameport_state = DEVICE_DISABLED;
    } else if (assign_gameport()) {
        int base = 0;
        get_device_io(PNP_GAMEPORT, 0, base, nullptr);
        v.gameport_base = uint16_t(base);
        set_list_items(built.game_list, hex_text(v.gameport_base), "Disable");
        v.gameport_off = 0;
        mode_screen.gameport_state = DEVICE_ENABLED;
    } else {
        set_list_items(built.game_list, "N/A", "Enable");
        v.gameport_off = 1;
        mode_screen.gameport_state = DEVICE_NOT_AVAILABLE;
    }
    redraw_control(*built.game_list.list);
    // Remembered for shown_device_state, which reads it the next time the screen is built. A
    // failed assignment also counts as off.
    mode_screen.gameport_user_off = v.gameport_off;
    if (mode_screen.gameport_state == DEVICE_NOT_AVAILABLE) show_resource_conflict(w, "Gameport Resource");
}

// Works like gameport_event, with item 0 as the present state and item 1 as the switch, but also
// keeps the port and IRQ labels in step. mpu_on has the opposite sense to gameport_off, hence the
// inversion when mpu_user_off is stored.
void mpu_event(gui::window& w, int sel) {
    mode_values& v = mode_screen_values;
    if (sel == 0) {
        v.mpu_on = mode_screen.mpu_state == DEVICE_ENABLED ? 1 : 0;
        return;
    }
    if (mode_screen.mpu_state == DEVICE_ENABLED) {
        release_mpu401();
        set_list_items(built.mpu_list, "OFF", "ON");
        set_mpu_labels(w, "Disabled", "Disabled");
        v.mpu_on = 0;
        mode_screen.mpu_state = DEVICE_DISABLED;
    } else if (assign_mpu401()) {
        set_list_items(built.mpu_list, "ON", "OFF");
        int port = 0, irq = 0;
        get_device_io(PNP_MPU401, 0, port, nullptr);
        get_device_irq(PNP_MPU401, 0, irq);
        v.mpu_port = uint16_t(port);
        v.mpu_irq = uint16_t(irq);
        set_mpu_labels(w, hex_text(v.mpu_port), dec_text(v.mpu_irq));
        v.mpu_on = 1;
        mode_screen.mpu_state = DEVICE_ENABLED;
    } else {
        set_list_items(built.mpu_list, "N/A", "ON");
        set_mpu_labels(w, "N/A", "N/A");
        v.mpu_on = 0;
        mode_screen.mpu_state = DEVICE_NOT_AVAILABLE;
    }
    redraw_control(*built.mpu_list.list);
    mode_screen.mpu_user_off = v.mpu_on == 0 ? 1 : 0;
    if (mode_screen.mpu_state == DEVICE_NOT_AVAILABLE) show_resource_conflict(w, "MPU401 Resource");
}

// ---- ACCEPT --------------------------------------------------------------------------------------------
int store_and_test_card() {
    const card_resources r = current_resources(run.settings);
    if (run.pnp_start_result == PNP_START_UNCHANGED) return configure_card_and_test(r);
    store_card_settings(r);
    return 0;
}

dos_file_values system_file_values() {
    dos_file_values v;
    v.home_dir = run.home_dir;
    v.home_variable = run.home_variable;
    v.backup_ext = run.settings.backup_ext;
    get_sb_settings(v.sb_port, v.sb_irq, v.sb_dma);
    // A pointer to the live database, not a copy. The values must therefore not be used for CD-ROM
    // data after write_accept_files has freed that database.
    v.cdrom = &run.cdrom;
    return v;
}

bool has_system_ini(const setup_settings& s) {
    char path[EDIT_PATH_SIZE];
    std::snprintf(path, sizeof path, "%s\\system.ini", s.windows_dir);
    return file_exists(path);
}

void accept(gui::window& w) {
    // clear() alone keeps the vector's capacity; shrink_to_fit() then asks for that memory to be
    // given back.
    run.fixed_drives.clear();
    run.fixed_drives.shrink_to_fit();
    // Must come before store_and_test_card, which reads the resources back out of run.settings.
    // The values stay stored there even when the test fails.
    store_working_values(mode_screen_values);
    const int result = store_and_test_card();
    const bool installer = run.installer_mode != 0;
    // The first decision only tells whether files may be written, so the last three answers are
    // passed as false. They are known after the writing, and the decision is then made again with
    // the real ones.
    accept_outcome outcome = decide_accept(result, installer, run.pnp_start_result, false, false, false);
    if (result == 0) {
        run.handoff_pending = uint8_t(resources_differ(current_devices, proposed_devices));
        if (outcome.write_files) {
            const accept_writes written = write_accept_files(system_file_values(), mode_screen_values.mode == 0,
                                                             mode_screen.saved_cdrom_selection);
            outcome = decide_accept(result, installer, run.pnp_start_result, written.cdrom_changed,
                                    run.handoff_pending != 0, written.blaster_differs);
            finish_accept_telling(w, outcome, written.not_updated);
            return;
        }
    }
    finish_accept(w, outcome);
}

}  // namespace

// ---- what both editions' mode screens share -------------------------------------------------------------
void add_mode_frames(built_objects& into, gui::window& w) {
    struct frame_spec {
        int x0, x1, y0, y1;
    };
    static const frame_spec frames[] = {{-280, 90, 95, 135},  {-280, -100, -20, 60}, {-90, 90, -20, 60},
                                        {100, 280, 55, 135},  {100, 280, -93, 30},   {-280, 90, -93, -48}};
    for (const frame_spec& f : frames)
        keep_object(into, w, std::make_unique<gui::panel>(from_centre(f.x0, f.x1, f.y0, f.y1), gui::PANEL_FRAME));

    struct caption_spec {
        int x, y;
        const char* text;
    };
    static const caption_spec captions[] = {
        {-275, 138, "Sound Card Mode Selection"}, {-275, 63, "Sound Blaster Pro"},
        {-85, 63, "Windows Sound System"},        {105, 138, "MPU401 Interface"},
        {105, 33, "CD-ROM Interface"},            {-275, -45, "Additional Options"},
        {-275, 107, " Current Mode:"},            {-275, -78, " Game Port:"},
    };
    for (const caption_spec& c : captions) add_screen_label(into, w, from_centre(c.x, c.y), c.text);
}

void add_mode_columns(built_objects& into, gui::window& w, const char* cd_type) {
    static const char* const audio_rows[] = {" I/O Port:", "      IRQ:", "      DMA:"};
    static const char* const mpu_rows[] = {" Interface:", "  I/O Port:", "       IRQ:"};
    static const char* const cd_rows[] = {"  CD Type:", " I/O Port:", "      IRQ:", "      DMA:"};
    static const char* const cd_notice[] = {"  CD-ROM Interface", "  is not supported", "  in this version."};
    add_text_rows(into, w, from_centre(-275, 30), audio_rows, 3);
    add_text_rows(into, w, from_centre(-85, 30), audio_rows, 3);
    add_text_rows(into, w, from_centre(105, 108), mpu_rows, 3);
    if (run.settings.cdrom_option) {
        add_text_rows(into, w, from_centre(105, 7), cd_rows, 4);
        const char* values[] = {cd_type, run.cdrom_port_text, run.cdrom_irq_text, run.cdrom_dma_text};
        // Values step down 20 units per row: 7, -13, -33 and -53 for type, port, IRQ and DMA.
        // Smaller y is lower on the screen.
        for (int i = 0; i < 4; ++i) add_screen_label(into, w, from_centre(190, 7 - 20 * i), values[i]);
    } else {
        add_text_rows(into, w, from_centre(105, -13), cd_notice, 3);
    }
}

// Writes the system and settings files and carries on after a failure, collecting the names of
// files that were not updated. CD-ROM files are touched only when the selection differs from the
// one saved at the first build.
accept_writes write_accept_files(const dos_file_values& v, bool sound_blaster_mode,
                                 const std::array<uint16_t, 4>& saved_cdrom_selection) {
    accept_writes written;
    std::vector<std::string>& failed = written.not_updated;
    apply_system_changes(v, mscdex_selector(run.no_mscdex_line, run.user_mscdex_found, run.mscdex_selection), false,
                         nullptr, &failed);
    if (write_cfg_file(run.settings, card, run.cfg_path, "", "", run.settings.cdrom_option,
                       run.settings.modem_option) < 0)
        failed.push_back(path_file_name(run.cfg_path));
    // Without Windows there is no SYSTEM.INI to update.
    if (update_system_ini(run.settings) != 0 && has_system_ini(run.settings)) failed.push_back("System.ini");
    written.blaster_differs = sound_blaster_mode && blaster_differs(run.settings) == 1;
    written.cdrom_changed = cdrom_selection_changed(saved_cdrom_selection) != 0;
    // Order matters: CONFIG.SYS and the saved id are written from run.cdrom, also reached through
    // v.cdrom, so the database may be freed only after both. The comparison above reads the
    // selected id and also has to come first.
    if (written.cdrom_changed) {
        if (update_config_sys(v, false) != 0) failed.push_back("Config.sys");
        if (save_cdrom_current_id(run.cdrom, run.home_dir) != 0) failed.push_back("Cdrom.cfg");
        free_cdrom_database(run.cdrom, &run.cdrom_labels);
    }
    return written;
}

namespace {

// ACCEPT's outcome, held while the user reads which files were not updated.
accept_outcome outcome_after_notice;

void finish_accept_after_notice() {
    // Cleared first because finish_accept may open a box of its own, and this function must not
    // still be registered when that one closes.
    screens.after_box_closed = nullptr;
    if (screens.screen_window) finish_accept(*screens.screen_window, outcome_after_notice);
}

}  // namespace

// With no failed files the outcome takes effect at once. Otherwise the names are shown first, and
// finish_accept_after_notice completes the outcome when the notice is closed.
void finish_accept_telling(gui::window& w, const accept_outcome& outcome, const std::vector<std::string>& not_updated) {
    if (not_updated.empty()) {
        finish_accept(w, outcome);
        return;
    }
    outcome_after_notice = outcome;
    tell_not_updated(w, not_updated, finish_accept_after_notice);
}

// Sets the next state before any event is posted, so it is already in place when the window
// closes. A negative page means no box, dialog type 3 leaves run.dialog_type as it is, and a leave
// event of 0 keeps the screen open.
void finish_accept(gui::window& w, const accept_outcome& outcome) {
    screens.screen_state = outcome.state;
    if (outcome.page >= 0) {
        if (outcome.dialog_type != 3) run.dialog_type = outcome.dialog_type;
        show_page_box(w, outcome.page, outcome.box_kind);
    }
    if (outcome.leave_event && w.on_desktop) w.on_desktop->post(w, outcome.leave_event, gui::CODE_CLOSE);
}

// ---- decisions ----------------------------------------------------------------------------------------------
int resources_differ(const pnp_device_table& current, const pnp_device_table& proposed) {
    struct compared {
        int device;
        int io_ranges;
        bool irq;
        int dma_channels;
    };
    static const compared what[] = {
        {PNP_AUDIO, 3, true, 2},  {PNP_MODEM, 1, true, 0},   {PNP_CONTROL, 1, true, 0},
        {PNP_GAMEPORT, 1, true, 0}, {PNP_MPU401, 1, true, 0}, {PNP_IDE_CDROM, 2, true, 1},
    };
    for (const compared& c : what) {
        const pnp_device_resources& a = current[size_t(c.device)];
        const pnp_device_resources& b = proposed[size_t(c.device)];
        for (int n = 0; n < c.io_ranges; ++n)
            if (a.io_base[size_t(n)] != b.io_base[size_t(n)]) return 1;
        if (c.irq && a.irq != b.irq) return 1;
        for (int n = 0; n < c.dma_channels; ++n)
            if (a.dma[size_t(n)] != b.dma[size_t(n)]) return 1;
    }
    return 0;
}

std::array<uint16_t, 4> current_cdrom_selection() {
    return {run.cdrom.selected_id, run.cdrom_port_choice, run.cdrom_irq_choice, run.cdrom_dma_choice};
}

// Compares drive id, port, IRQ and DMA choice as one array, so a change in any one of them is
// enough: {2, 0, 1, 1} against {2, 0, 1, 3} gives 1.
int cdrom_selection_changed(const std::array<uint16_t, 4>& saved) {
    return saved != current_cdrom_selection() ? 1 : 0;
}

// Depends on its arguments alone, and the first matching case wins: failed test, installer,
// unusable audio, then the results of writing. The first three return before write_files is set,
// so accept writes nothing for them.
accept_outcome decide_accept(int test_result, bool installer, int pnp_start_result, bool cdrom_changed,
                             bool handoff_due, bool blaster_differs) {
    accept_outcome o;
    if (test_result != 0) {
        o.page = PAGE_TEST_FAILED;
        o.box_kind = BOX_NOTICE;
        return o;
    }
    if (installer) {
        o.state = STATE_DOS_FILES;
        o.leave_event = gui::EV_WINDOW;
        return o;
    }
    if (pnp_start_result == PNP_START_AUDIO_UNUSABLE) {
        o.state = STATE_EXIT;
        o.page = PAGE_AUDIO_UNUSABLE;
        o.box_kind = BOX_OK;
        return o;
    }
    o.write_files = true;
    // A changed CD-ROM is checked first and absorbs a due handoff: both together give page 33, the
    // CD-ROM alone page 24. A Blaster difference gets its page only when neither applies, and with
    // none of the three the program leaves without a box.
    if (cdrom_changed) {
        o.dialog_type = DIALOG_FINAL;
        o.page = handoff_due ? PAGE_CDROM_AND_HANDOFF : PAGE_CDROM_CHANGED;
        o.box_kind = handoff_due ? BOX_OK : BOX_OK_EXIT;
    } else if (handoff_due) {
        o.dialog_type = DIALOG_FINAL;
        o.page = PAGE_HANDOFF;
        o.box_kind = BOX_OK;
    } else if (blaster_differs) {
        o.dialog_type = DIALOG_FINAL;
        o.page = PAGE_BLASTER_DIFFERS;
        o.box_kind = BOX_OK_EXIT;
    } else {
        o.state = STATE_EXIT;
        o.leave_event = gui::EV_MESSAGE_BOX;
    }
    return o;
}

// ---- the screen ------------------------------------------------------------------------------------------------
void reset_mode_screen() {
    mode_screen = mode_screen_state{};
    mode_screen_values = mode_values{};
}

// Derives the list index and the two user-off marks from the working values; mpu_on of 1 becomes
// mpu_user_off of 0. The return value is always 0.
int settings_to_list_indexes() {
    mode_screen.mode_index = mode_screen_values.mode;
    mode_screen.mpu_user_off = mode_screen_values.mpu_on ? 0 : 1;
    mode_screen.gameport_user_off = mode_screen_values.gameport_off;
    return 0;
}

// Black on white for a flag other than 0, light cyan on white for 0. Only the style changes; a
// label already on screen needs redraw_control afterwards, as enable_mode_controls does.
void set_item_enabled_look(gui::object& item, int flag) {
    item.style = {uint8_t(flag ? gui::COLOUR_BLACK : gui::COLOUR_LIGHT_CYAN), gui::COLOUR_WHITE, 0, 1};
}

void enable_mode_controls(int mode) {
    gui::window* w = screens.screen_window;
    gui::desktop* d = w ? w->on_desktop : nullptr;
    if (d) d->post(*w, gui::EV_UPDATE, gui::CODE_UPDATE_BEGIN);
    for (int i = 0; i < 3; ++i) {
        gui::label* sb = built.audio[size_t(SB_PORT + i)].get();
        gui::label* wss = built.audio[size_t(WSS_PORT + i)].get();
        if (sb) set_item_enabled_look(*sb, mode == 0);
        if (wss) set_item_enabled_look(*wss, mode != 0);
        if (sb) redraw_control(*sb);
        if (wss) redraw_control(*wss);
    }
    if (d) d->post(*w, gui::EV_UPDATE, gui::CODE_UPDATE_END);
}

int mode_selection_list(const gui::event& e, gui::object& control) {
    if (e.cls != gui::EV_CONTROL || e.code != gui::CODE_CHOOSE) return 0;
    // Moving through a list with the arrow keys is consumed here without acting on it. Otherwise
    // merely passing over an item could release or assign a device.
    if (keep_browsing_on_arrow(control)) return 1;
    gui::window* w = control.owner;
    if (!w) return 0;
    const int sel = static_cast<option_list&>(control).current;
    // The sender is recognised by its address. The cast above is valid because this handler is
    // given only to the two-item lists.
    if (&control == built.mode_list.list.get()) {
        mode_screen_values.mode = uint8_t(sel);
        mode_screen.mode_index = int16_t(sel);
        enable_mode_controls(sel);
    } else if (&control == built.game_list.list.get()) {
        gameport_event(*w, sel);
    } else if (&control == built.mpu_list.list.get()) {
        mpu_event(*w, sel);
    } else {
        return 0;
    }
    if (w->on_desktop) draw_focus_frame(*w, control.id & ID_POSITION_MASK, true, false);
    return 1;
}

int mode_selection_button(const gui::event& e, gui::object& control) {
    int position = 0;
    gui::window* w = focus_button_click(e, control, position);
    if (!w) return 0;
    switch (position) {
    case FOCUS_CHANGE_OPTIONS: leave_screen(*w, STATE_CDROM_TYPE); break;
    case FOCUS_HELP:
        // The viewer and the sound test are given the state to come back to; the other screens are
        // entered without setting it.
        screens.return_state = STATE_MODE_SELECTION;
        leave_screen(*w, STATE_CONFIG_VIEWER);
        break;
    case FOCUS_ACCEPT: accept(*w); break;
    case FOCUS_SOUND_TEST:
        screens.return_state = STATE_MODE_SELECTION;
        leave_screen(*w, STATE_SOUND_TEST);
        break;
    case FOCUS_VOLUME: leave_screen(*w, STATE_VOLUME); break;
    case FOCUS_MODEM: leave_screen(*w, STATE_MODEM); break;
    default: break;
    }
    return 1;
}

int mode_selection_screen(screen_context& context) {
    gui::window& w = *context.window;
    w.notify = message_box_keys;
    create_screen_box(context, w, "CONFIGURATION & SOUND-TEST", 300, 170, 300, 195);
    create_key_help_line(w, 1);
    build_controls(w);
    copy_cd_type_text();
    // Runs once, so choices made earlier survive a visit to another screen. It must precede the
    // build calls below: the mode decides which audio column is lit, and the user-off marks decide
    // the device states shown. The CD-ROM selection saved here is the baseline for ACCEPT's
    // comparison.
    if (mode_screen.first_build) {
        mode_screen_values.mpu_on = uint8_t(current_of(ROW_MPU401));
        mode_screen_values.mode = uint8_t(current_of(ROW_MODE));
        // Nothing else fills it before the volume screen; ACCEPT stores it back.
        mode_screen_values.input_source = uint8_t(current_of(ROW_INPUTSOURCE));
        settings_to_list_indexes();
        mode_screen.saved_cdrom_selection = current_cdrom_selection();
        mode_screen.first_build = 0;
    }
    show_audio_values(w);
    if (run.cdrom_kind == KIND_NONE) release_ide_cdrom();
    build_gameport_list();
    build_mpu_list(w);
    build_columns(w);
    built.mode_list.list->set_current(mode_screen.mode_index);
    // Marks the current mode as the chosen item too, so that both positions agree when the focus
    // loop starts.
    built.mode_list.list->chosen = built.mode_list.list->current;
    // Three lists, CHANGE OPTIONS and four bottom buttons make 8 focus positions; MODEM is the
    // ninth.
    const int focus_count = run.settings.modem_option ? 9 : 8;
    const int result = run_focus_screen(context, focus_count, FOCUS_ACCEPT);
    free_mode_selection_screen(context);
    return result;
}

void add_mode_screens(screen_table& table) {
    table[STATE_MODE_SELECTION] = mode_selection_screen;
    table[STATE_MODEM] = modem_settings_screen;
}

void free_mode_selection_screen(screen_context& context) {
    gui::window& w = *context.window;
    // The window leaves the desktop before its controls are destroyed, so the desktop does not
    // draw or send events to freed objects. Everything in built is emptied because the next visit
    // fills the same object again.
    if (w.on_desktop) w.on_desktop->take_off(w);
    built.mpu_port.reset();
    built.mpu_irq.reset();
    for (auto& l : built.audio) l.reset();
    free_two_item_list(built.mode_list);
    free_two_item_list(built.game_list);
    free_two_item_list(built.mpu_list);
    free_built(built.fixed);
    free_key_help_line();
    free_screen_box();
}

// Copies the working values into the settings and keeps run.chosen_sb_irq equal to the Sound
// Blaster IRQ just stored.
void store_working_values(const card_resources& v) {
    set_current_resources(run.settings, v);
    run.chosen_sb_irq = int16_t(v.sb_irq);
}

}  // namespace setup
