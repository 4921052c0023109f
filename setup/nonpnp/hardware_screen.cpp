// The hardware screen: decisions first, then the build, the list and button
// handlers and ACCEPT.
#include "setup/nonpnp/hardware_screen.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "setup/card.h"
#include "setup/cfg_file.h"
#include "setup/dos_files.h"
#include "setup/nonpnp/edition_screens.h"
#include "setup/nonpnp/isapnp_prog.h"
#include "setup/nonpnp/value_list.h"
#include "setup/option_list.h"
#include "setup/run_state.h"
#include "setup/screens/device_lists.h"
#include "setup/screens/finish_screens.h"
#include "setup/screens/mode_selection.h"
#include "setup/strutil.h"
#include "setup/win_files.h"

namespace setup::nonpnp {

// The hardware screen's working values and the list indexes that show them. They outlive a visit
// to another screen and are cleared by reset_edition_screens. Values and indexes describe the same
// choice, so change them together, as choose_hardware_item does.
hardware_screen_state hardware;
// The clash test reads this copy of the modem values, not the settings, once the hardware screen
// has been built.
switched_device modem_working;
// One jump shared by the screens, read by edition_keys on each Tab; a screen must set its own when
// it is entered.
tab_jump tab;

namespace {

// In the tables for the lists, an entry's place is also its list index, so their order must match
// the captions in LISTS.
constexpr uint16_t SB_PORTS[] = {0x220, 0x240};
constexpr uint16_t WSS_PORTS[] = {0x530, 0xE80, 0xF40, 0x604};
constexpr uint16_t AUDIO_IRQS[] = {5, 7, 10};
constexpr uint16_t AUDIO_DMAS[] = {0, 1, 3};
struct dma_pair {
    uint16_t play, capture;
};
// The first three pairs use one channel for both directions, in the order of AUDIO_DMAS. The last
// three play on those same channels, 0, 1 and 3, but capture on another one. The steps of 3
// between list indexes below depend on this order.
constexpr dma_pair WSS_DMA_PAIRS[] = {{0, 0}, {1, 1}, {3, 3}, {0, 1}, {1, 0}, {3, 0}};
constexpr uint16_t MPU_PORTS[] = {0x330, 0x300, 0x320};
constexpr uint16_t MPU_IRQS[] = {9, 5, 7};
// The CD-ROM interface's choice numbers, from 1.
constexpr uint16_t CDROM_IRQS[] = {10, 5, 7, 9, 11};
constexpr uint16_t CDROM_DMAS[] = {0, 1, 3};
constexpr uint16_t CDROM_PORTS[] = {0x320, 0x330};

// With the MPU-401 off its port and IRQ lists are disabled, so Tab goes from the switch straight
// past them.
constexpr uint16_t MPU_JUMP_FROM = HW_MPU_ON, MPU_JUMP_TO = HW_CHANGE_OPTIONS;

constexpr int PAGE_PORT_CLASH = 27;
constexpr int PAGE_IRQ_CLASH = 28;
constexpr int PAGE_DMA_CLASH = 29;

template <size_t N>
int find_value(const uint16_t (&table)[N], uint16_t value) {
    for (size_t i = 0; i < N; ++i)
        if (table[i] == value) return int(i);
    return -1;
}

// A value that is not in the table leaves the index as it was, so the list keeps a valid entry.
void set_if_found(int16_t& index, int found) {
    if (found >= 0) index = int16_t(found);
}

// The choice number's value, or 0 for none or a number past the table.
template <size_t N>
uint16_t choice_value(const uint16_t (&table)[N], uint16_t choice, bool& valid) {
    // Callers have to look at valid and not at the result: 0 is also a real DMA channel.
    valid = choice >= 1 && choice <= N;
    return valid ? table[choice - 1] : 0;
}

}  // namespace

// ---- decisions ------------------------------------------------------------------------------
void settings_to_list_indexes(const card_resources& v, uint16_t codec_type, hardware_indexes& ix, tab_jump& t) {
    if (v.mode <= 1) ix.mode = v.mode;
    // A port other than 0x220 shows as the second entry, 240.
    ix.sb_port = v.sb_port == 0x220 ? 0 : 1;
    set_if_found(ix.wss_port, find_value(WSS_PORTS, v.wss_port));
    set_if_found(ix.sb_irq, find_value(AUDIO_IRQS, v.sb_irq));
    set_if_found(ix.wss_irq, find_value(AUDIO_IRQS, v.wss_irq));
    set_if_found(ix.sb_dma, find_value(AUDIO_DMAS, v.sb_dma));
    const int play = find_value(AUDIO_DMAS, v.wss_play_dma);
    // Playback 1 with capture 0 gives 1 + 3 = 4, the "1/0" entry. On an AD1848 the index stays 1,
    // because its list ends after the three single channels.
    if (play >= 0) ix.wss_dma = int16_t(play + (codec_type != CODEC_AD1848 && v.wss_capture_dma != v.wss_play_dma ? 3 : 0));
    // The list has "ON" first, so the index is the reverse of the switch; a value other than 1
    // shows as "OFF".
    ix.mpu_on = v.mpu_on == 1 ? 0 : 1;
    t = hardware_tab_jump(v);
    set_if_found(ix.mpu_port, find_value(MPU_PORTS, v.mpu_port));
    set_if_found(ix.mpu_irq, find_value(MPU_IRQS, v.mpu_irq));
    if (v.gameport_off <= 1) ix.gameport = v.gameport_off;
}

tab_jump hardware_tab_jump(const card_resources& v) {
    return v.mpu_on == 1 ? tab_jump{} : tab_jump{MPU_JUMP_FROM, MPU_JUMP_TO};
}

// Takes one list choice into the values and the indexes together. Port and DMA positions are
// shared by the two modes' lists, so v.mode decides which table the selection is looked up in. A
// selection outside its table, or an unknown position, returns false with nothing changed.
bool choose_hardware_item(int position, int sel, card_resources& v, hardware_indexes& ix, tab_jump& t) {
    if (sel < 0) return false;
    const auto s = size_t(sel);
    const int16_t i = int16_t(sel);
    switch (position) {
    case HW_MODE:
        if (sel > 1) return false;
        v.mode = uint8_t(sel);
        ix.mode = i;
        return true;
    case HW_PORT:
        if (v.mode == 0) {
            if (s >= std::size(SB_PORTS)) return false;
            v.sb_port = SB_PORTS[s];
            ix.sb_port = i;
        } else {
            if (s >= std::size(WSS_PORTS)) return false;
            v.wss_port = WSS_PORTS[s];
            ix.wss_port = i;
        }
        return true;
    case HW_IRQ:
        // One IRQ serves both modes.
        if (s >= std::size(AUDIO_IRQS)) return false;
        v.sb_irq = v.wss_irq = AUDIO_IRQS[s];
        ix.sb_irq = ix.wss_irq = i;
        return true;
    case HW_DMA:
        if (v.mode == 0) {
            if (s >= std::size(AUDIO_DMAS)) return false;
            v.sb_dma = AUDIO_DMAS[s];
            // A two-channel pair survives if its playback channel is the one chosen. With 1/0 set,
            // choosing DMA 1 keeps the pair and gives index 1 + 3 = 4; choosing DMA 3 turns it
            // into 3/3 at index 2.
            if (v.wss_play_dma != v.sb_dma) v.wss_play_dma = v.wss_capture_dma = v.sb_dma;
            ix.sb_dma = i;
            ix.wss_dma = int16_t(sel + (v.wss_play_dma != v.wss_capture_dma ? 3 : 0));
        } else {
            if (s >= std::size(WSS_DMA_PAIRS)) return false;
            v.wss_play_dma = WSS_DMA_PAIRS[s].play;
            v.wss_capture_dma = WSS_DMA_PAIRS[s].capture;
            // Both modes share the playback channel, so the Sound Blaster side follows it.
            v.sb_dma = v.wss_play_dma;
            ix.wss_dma = i;
            // Entry 4, "1/0", gives 4 - 3 = 1, the place of its playback channel 1 in the Sound
            // Blaster list.
            ix.sb_dma = int16_t(sel < 3 ? sel : sel - 3);
        }
        return true;
    case HW_GAMEPORT:
        if (sel > 1) return false;
        v.gameport_off = uint8_t(sel);
        ix.gameport = i;
        return true;
    case HW_MPU_ON:
        if (sel > 1) return false;
        // Only 0 and 1 are switched over; another value stays as it is while the index still
        // moves.
        if (sel == 1 && v.mpu_on == 1) v.mpu_on = 0;
        else if (sel == 0 && v.mpu_on == 0) v.mpu_on = 1;
        t = hardware_tab_jump(v);
        ix.mpu_on = i;
        return true;
    case HW_MPU_PORT:
        if (s >= std::size(MPU_PORTS)) return false;
        v.mpu_port = MPU_PORTS[s];
        ix.mpu_port = i;
        return true;
    case HW_MPU_IRQ:
        if (s >= std::size(MPU_IRQS)) return false;
        v.mpu_irq = MPU_IRQS[s];
        ix.mpu_irq = i;
        return true;
    default:
        return false;
    }
}

// Returns the first clash found, testing the CD-ROM's IRQ, DMA and port first, then the MPU-401,
// then the modem. Both audio IRQs are compared whatever the mode is. The modem and the MPU-401
// count only while they are switched on, and a CD-ROM choice of 0 takes no part.
int irq_in_use(const card_resources& v, const cdrom_choices& cd, const switched_device& m) {
    const bool modem_on = m.on != 0, mpu_on = v.mpu_on == 1;
    bool valid = false;
    const uint16_t cd_irq = choice_value(CDROM_IRQS, cd.irq, valid);
    if (valid && (cd_irq == v.sb_irq || cd_irq == v.wss_irq || (mpu_on && cd_irq == v.mpu_irq) ||
                  (modem_on && cd_irq == m.irq)))
        return CLASH_IRQ;
    const uint16_t cd_dma = choice_value(CDROM_DMAS, cd.dma, valid);
    if (valid && (cd_dma == v.sb_dma || cd_dma == v.wss_play_dma || cd_dma == v.wss_capture_dma)) return CLASH_DMA;
    const uint16_t cd_port = choice_value(CDROM_PORTS, cd.port, valid);
    // The MPU-401 list offers both CD-ROM ports: CD-ROM choice 2 is 0x330, which clashes with the
    // first MPU-401 entry.
    if (valid && mpu_on && v.mpu_port == cd_port) return CLASH_PORT;
    if (mpu_on && (v.mpu_irq == v.sb_irq || v.mpu_irq == v.wss_irq || (modem_on && m.irq == v.mpu_irq)))
        return CLASH_IRQ;
    if (modem_on && (m.irq == v.sb_irq || m.irq == v.wss_irq)) return CLASH_IRQ;
    return CLASH_NONE;
}

// Gives -1 when there is no clash, so ask for a page only after a clash has been found.
int clash_page(int clash) {
    switch (clash) {
    case CLASH_IRQ: return PAGE_IRQ_CLASH;
    case CLASH_DMA: return PAGE_DMA_CLASH;
    case CLASH_PORT: return PAGE_PORT_CLASH;
    default: return -1;
    }
}

// ---- the screen ----------------------------------------------------------------------------------
namespace {

// The slot order is shared by LISTS, the array in index_of and built.lists; a new list needs its
// place in each of them.
enum list_slot : int {
    L_MODE, L_SB_PORT, L_SB_IRQ, L_SB_DMA, L_WSS_PORT, L_WSS_IRQ, L_WSS_DMA, L_GAME, L_MPU_ON, L_MPU_PORT, L_MPU_IRQ,
    LIST_SLOTS,
};

// The coordinates count from the screen's centre, and from_centre turns them into a rectangle.
struct list_spec {
    int x0, x1, y0, y1;
    uint8_t style;
    int position;
    std::vector<const char*> items;
};

// The Sound Blaster and WSS columns use the same focus positions for port, IRQ and DMA. This works
// because enable_mode_controls leaves only one of the two columns switched on.
const list_spec LISTS[LIST_SLOTS] = {
    {-155, 80, 106, 122, 0x24, HW_MODE, {"Sound Blaster Pro   ", "Windows Sound System"}},
    {-190, -110, 30, 46, 0x24, HW_PORT, {"220", "240"}},
    {-190, -110, 10, 26, 0x20, HW_IRQ, {"5", "7", "10"}},
    {-190, -110, -10, 6, 0x20, HW_DMA, {"0", "1", "3"}},
    {0, 80, 30, 46, 0x21, HW_PORT, {"530", "E80", "F40", "604"}},
    {0, 80, 10, 26, 0x21, HW_IRQ, {"5", "7", "10"}},
    {0, 80, -10, 6, 0x21, HW_DMA, {"0", "1", "3", "0/1", "1/0", "3/0"}},
    {-182, -75, -79, -63, 0x21, HW_GAMEPORT, {"Enabled ", "Disabled"}},
    {195, 270, 108, 124, 0x21, HW_MPU_ON, {"ON", "OFF"}},
    {195, 270, 88, 104, 0x21, HW_MPU_PORT, {"330", "300", "320"}},
    {195, 270, 68, 84, 0x21, HW_MPU_IRQ, {"2/9", "5", "7"}},
};

struct hardware_objects {
    built_objects fixed;
    value_list lists[LIST_SLOTS];
};

hardware_objects built;

int current_of(int row) { return run.settings.table[row].current; }
void set_current(int row, int value) { run.settings.table[row].current = value; }

int16_t index_of(int slot) {
    const hardware_indexes& ix = hardware.indexes;
    const int16_t values[LIST_SLOTS] = {ix.mode,    ix.sb_port,  ix.sb_irq, ix.sb_dma,  ix.wss_port, ix.wss_irq,
                                        ix.wss_dma, ix.gameport, ix.mpu_on, ix.mpu_port, ix.mpu_irq};
    return values[slot];
}

void show_index(int slot) { show_value_index(built.lists[slot], index_of(slot)); }

void redraw_lists(std::initializer_list<int> slots) {
    gui::window* w = screens.screen_window;
    gui::desktop* d = w ? w->on_desktop : nullptr;
    // The draws are bracketed as one update when the window is on a desktop; lists not built yet
    // are skipped.
    if (d) d->post(*w, gui::EV_UPDATE, gui::CODE_UPDATE_BEGIN);
    for (int slot : slots)
        if (built.lists[slot].list) built.lists[slot].list->draw();
    if (d) d->post(*w, gui::EV_UPDATE, gui::CODE_UPDATE_END);
}

void enable_mpu_lists() {
    // Must stay the same test as in irq_in_use, where also only the value 1 counts as on.
    const bool on = hardware.values.mpu_on == 1;
    set_value_list_enabled(built.lists[L_MPU_PORT], on);
    set_value_list_enabled(built.lists[L_MPU_IRQ], on);
}

void set_all_lists() {
    for (int slot = 0; slot < LIST_SLOTS; ++slot) show_index(slot);
}

// ---- building ------------------------------------------------------------------------------------
// The drive type's first word, as the CD-ROM frame shows it.
std::string cd_type_word() {
    const uint16_t id = run.cdrom.selected_id;
    if (id >= run.cdrom_labels.size()) return "";
    std::string label = run.cdrom_labels[id];
    const size_t start = label.find_first_not_of(' ');
    if (start == std::string::npos) return "";
    // For a label of one word, find gives npos; the length is then still far past the end, and
    // substr takes the rest of the label.
    std::string word = label.substr(start, label.find(' ', start) - start);
    return word.substr(0, CD_TYPE_TEXT_SIZE - 1);
}

void build_columns(gui::window& w) {
    const std::string type = cd_type_word();
    add_mode_columns(built.fixed, w, type.c_str());
}

void build_buttons(gui::window& w) {
    struct button_spec {
        const char* caption;
        int x0, x1, y0, y1;
        int position;
    };
    static const button_spec buttons[] = {
        {"~M~ODEM", -50, 51, -83, -60, HW_MODEM},
        {"~C~HANGE OPTIONS", 110, 270, -83, -60, HW_CHANGE_OPTIONS},
        {"~H~ELP", -284, -183, -150, -125, HW_HELP},
        {"~D~EFAULT", -167, -66, -150, -125, HW_DEFAULT},
        {"~A~CCEPT", -50, 51, -150, -125, HW_ACCEPT},
        {"~S~OUND TEST", 67, 167, -150, -125, HW_SOUND_TEST},
        {"~V~OLUME", 183, 284, -150, -125, HW_VOLUME},
    };
    for (const button_spec& b : buttons) {
        // A button left out keeps its position number, so the others don't move; edition_keys
        // passes over the empty position.
        if (b.position == HW_MODEM && !run.settings.modem_option) continue;
        if (b.position == HW_CHANGE_OPTIONS && !run.settings.cdrom_option) continue;
        add_screen_button(built.fixed, w, from_centre(b.x0, b.x1, b.y0, b.y1), b.caption, b.position,
                          mode_selection_button);
    }
}

// Runs once, after the codec type is known. The capture channel is corrected in the settings
// first, because the working values and the list indexes are then derived from them.
void take_first_build_values() {
    // The AD1848 has one channel: capture follows playback in the settings too.
    if (hardware.codec_type == CODEC_AD1848) set_current(ROW_DRQ3, current_of(ROW_DRQ2));
    hardware.values = current_resources(run.settings);
    settings_to_list_indexes(hardware.values, hardware.codec_type, hardware.indexes, tab);
    // The clash test knows the modem before its screen was ever shown.
    load_modem_working_values();
    const std::array<uint16_t, 4> cd = current_cdrom_selection();
    std::copy(cd.begin(), cd.end(), hardware.saved_cdrom_selection);
    // From now on a return to this screen keeps the working values instead of reading the settings
    // again.
    hardware.first_build = 0;
}

// ---- buttons ---------------------------------------------------------------------------------------
cdrom_choices run_cdrom_choices() { return {run.cdrom_port_choice, run.cdrom_irq_choice, run.cdrom_dma_choice}; }

// The clash test; a clash is explained in a notice and blocks the step.
bool clash_shown(gui::window& w, const card_resources& v, const switched_device& m) {
    const int clash = irq_in_use(v, run_cdrom_choices(), m);
    if (clash == CLASH_NONE) return false;
    show_page_box(w, clash_page(clash), BOX_NOTICE);
    return true;
}
bool clash_shown(gui::window& w) { return clash_shown(w, hardware.values, modem_working); }

// The sound test and the volume screen play at what this screen holds.
void share_audio_values() {
    mode_values& shared = mode_screen_values;
    // The input switches belong to the volume screen.
    const uint8_t input_source = shared.input_source, mic_boost = shared.mic_boost;
    // Copies the whole resource part, including the two input fields, which is why they are saved
    // before and put back after it.
    static_cast<card_resources&>(shared) = hardware.values;
    shared.input_source = input_source;
    shared.mic_boost = mic_boost;
    run.chosen_sb_irq = int16_t(hardware.values.sb_irq);
}

// Stops at a clash; otherwise stores the working values in the settings, tests the card with them
// and writes the files only if the test passes. The outcome is decided twice: first to learn
// whether files are to be written, then again with what the writing changed.
void accept(gui::window& w) {
    run.fixed_drives.clear();
    run.fixed_drives.shrink_to_fit();
    if (clash_shown(w)) return;
    // The input source is the volume screen's: it stays as the settings hold it.
    hardware.values.input_source = uint8_t(current_of(ROW_INPUTSOURCE));
    // Must come before the test, which programs the card from the settings and not from the
    // working values.
    store_working_values(hardware.values);
    const int result = test_card_with_settings();
    const bool installer = run.installer_mode != 0;
    accept_outcome outcome = decide_accept(result, installer, PNP_START_UNCHANGED, false, false, false);
    if (result == 0 && outcome.write_files) {
        std::array<uint16_t, 4> saved{};
        std::copy(std::begin(hardware.saved_cdrom_selection), std::end(hardware.saved_cdrom_selection), saved.begin());
        // The CD-ROM selection kept at the first build goes along, and the result tells whether
        // the CD-ROM part changed.
        const accept_writes written = write_accept_files(system_file_values(), hardware.values.mode == 0, saved);
        outcome = decide_accept(result, installer, PNP_START_UNCHANGED, written.cdrom_changed, false,
                                written.blaster_differs);
        finish_accept_telling(w, outcome, written.not_updated);
        return;
    }
    finish_accept(w, outcome);
}

// Changes only the working values and the lists; the settings keep their current values until
// ACCEPT stores these.
void load_defaults_into_lists() {
    load_dialog_settings();
    set_all_lists();
    enable_mode_controls(hardware.indexes.mode);
    enable_mpu_lists();
    redraw_lists({L_MODE, L_SB_PORT, L_SB_IRQ, L_SB_DMA, L_WSS_PORT, L_WSS_IRQ, L_WSS_DMA, L_GAME, L_MPU_ON,
                  L_MPU_PORT, L_MPU_IRQ});
}

}  // namespace

void reset_edition_screens() {
    for (value_list& l : built.lists) l = value_list{};
    built.fixed.objects.clear();
    hardware = hardware_screen_state{};
    modem_working = switched_device{};
    tab = tab_jump{};
}

bool sound_test_clash_shown(gui::window& w) {
    // Once the screen has been built its working values are tested, even if they were never
    // accepted.
    if (!hardware.first_build) return clash_shown(w);
    // A volume-control run never built the hardware screen: the settings stand.
    switched_device m;
    m.on = current_of(ROW_COMM) != 0 ? 1 : 0;
    m.irq = uint16_t(current_of(ROW_COMM_IRQ));
    return clash_shown(w, current_resources(run.settings), m);
}

// Fills values, indexes and the Tab jump but touches no control; the caller has to show the
// indexes and switch the lists on or off.
int load_dialog_settings() {
    hardware.values = first_resources(run.settings);
    settings_to_list_indexes(hardware.values, hardware.codec_type, hardware.indexes, tab);
    return 0;
}

// Mode 0 switches on the Sound Blaster column, another mode the WSS column; callers redraw the
// lists afterwards.
void enable_mode_controls(int mode) {
    for (int slot : {L_SB_PORT, L_SB_IRQ, L_SB_DMA}) set_value_list_enabled(built.lists[slot], mode == 0);
    for (int slot : {L_WSS_PORT, L_WSS_IRQ, L_WSS_DMA}) set_value_list_enabled(built.lists[slot], mode != 0);
}

// An IRQ or DMA choice in one mode also moves the other mode's index, so both columns are set and
// drawn again.
void refresh_mode_controls() {
    for (int slot : {L_MODE, L_SB_PORT, L_SB_IRQ, L_SB_DMA, L_WSS_PORT, L_WSS_IRQ, L_WSS_DMA}) show_index(slot);
    enable_mode_controls(hardware.indexes.mode);
    redraw_lists({L_MODE, L_SB_PORT, L_SB_IRQ, L_SB_DMA, L_WSS_PORT, L_WSS_IRQ, L_WSS_DMA});
}

// Returns 1 for a choice it has taken, and 0 for other events and for selections that
// choose_hardware_item refuses. The choice goes into the shared values before anything is redrawn,
// because the enable steps read them from there.
int hardware_list_event(const gui::event& e, gui::object& control) {
    if (e.cls != gui::EV_CONTROL || e.code != gui::CODE_CHOOSE) return 0;
    gui::window* w = control.owner;
    if (!w || control.kind != gui::KIND_OPTION_LIST) return 0;
    const int position = control.id & ID_POSITION_MASK;
    const int sel = static_cast<option_list&>(control).current;
    if (!choose_hardware_item(position, sel, hardware.values, hardware.indexes, tab)) return 0;
    switch (position) {
    case HW_MODE:
        enable_mode_controls(sel);
        redraw_lists({L_SB_PORT, L_SB_IRQ, L_SB_DMA, L_WSS_PORT, L_WSS_IRQ, L_WSS_DMA});
        break;
    case HW_IRQ:
    case HW_DMA: refresh_mode_controls(); break;
    case HW_MPU_ON:
        enable_mpu_lists();
        redraw_lists({L_MPU_PORT, L_MPU_IRQ});
        break;
    default: break;
    }
    // Every move through an open list is a choice; the list stays open for the next.
    if (keep_browsing_on_arrow(control)) return 1;
    // Reached when the list is not kept open for browsing: the focus frame goes back around its
    // position.
    if (w->on_desktop) draw_focus_frame(*w, position, true, false);
    return 1;
}

// Handles the buttons of this screen: some leave for another state, others act in place. Help and
// the sound test first note this screen as the state to come back to.
int mode_selection_button(const gui::event& e, gui::object& control) {
    int position = 0;
    gui::window* w = focus_button_click(e, control, position);
    if (!w) return 0;
    switch (position) {
    case HW_MODEM: leave_screen(*w, STATE_EDITION_MODEM); break;
    case HW_CHANGE_OPTIONS: leave_screen(*w, STATE_CDROM_TYPE); break;
    case HW_HELP:
        screens.return_state = STATE_MODE_SELECTION;
        leave_screen(*w, STATE_CONFIG_VIEWER);
        break;
    case HW_DEFAULT: load_defaults_into_lists(); break;
    case HW_ACCEPT: accept(*w); break;
    case HW_SOUND_TEST:
        // On a clash the notice is shown and the program stays on this screen.
        if (clash_shown(*w)) break;
        screens.return_state = STATE_MODE_SELECTION;
        leave_screen(*w, STATE_SOUND_TEST);
        break;
    case HW_VOLUME: leave_screen(*w, STATE_VOLUME); break;
    default: break;
    }
    return 1;
}

// Builds the screen anew on each visit, runs it, and frees it again; only the working values and
// indexes last between visits. The codec type has to be read before the lists are created, since
// it sets the number of WSS DMA entries.
int mode_selection_screen(screen_context& context) {
    gui::window& w = *context.window;
    if (hardware.first_build) {
        hardware.codec_type = get_codec_type();
        // An AD1848 gets only the single-channel pairs, the first three of WSS_DMA_PAIRS.
        hardware.wss_dma_choices = hardware.codec_type == CODEC_AD1848 ? 3 : 6;
    }
    w.notify = edition_keys;
    create_screen_box(context, w, "CONFIGURATION & SOUND-TEST", 300, 170, 300, 195);
    create_key_help_line(w, 1);
    add_mode_frames(built.fixed, w);
    build_columns(w);
    build_buttons(w);
    for (int slot = 0; slot < LIST_SLOTS; ++slot) {
        const list_spec& spec = LISTS[slot];
        const int count = slot == L_WSS_DMA ? hardware.wss_dma_choices : int(spec.items.size());
        create_value_list(built.lists[slot], w, from_centre(spec.x0, spec.x1, spec.y0, spec.y1), spec.style,
                          spec.position, spec.items, count, hardware_list_event);
    }
    // Has to come before the lists are set, which show whatever the indexes hold.
    if (hardware.first_build) take_first_build_values();
    // The modem screen leaves its own jump behind: this screen's follows its MPU-401 switch.
    tab = hardware_tab_jump(hardware.values);
    set_all_lists();
    enable_mpu_lists();
    enable_mode_controls(hardware.indexes.mode);
    const int result = run_focus_screen(context, HW_POSITIONS, HW_ACCEPT);
    // Done however the screen was left, so the sound test and the volume screen also get values
    // that were not accepted.
    share_audio_values();
    nonpnp::free_mode_selection_screen(context);
    return result;
}

void free_mode_selection_screen(screen_context& context) {
    gui::window& w = *context.window;
    // The window leaves the desktop before its lists and other controls are released, so it is no
    // longer on show while they go.
    if (w.on_desktop) w.on_desktop->take_off(w);
    for (value_list& l : built.lists) l = value_list{};
    free_built(built.fixed);
    free_key_help_line();
    free_screen_box();
}

}  // namespace setup::nonpnp
