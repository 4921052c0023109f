// The volume control screen.
#include "setup/screens/volume.h"

#include <cstdio>
#include <memory>
#include <vector>

#include "setup/card.h"
#include "setup/cfg_file.h"
#include "setup/option_list.h"
#include "setup/pnp_client.h"
#include "setup/run_state.h"
#include "setup/screens/device_lists.h"
#include "setup/screens/mode_values.h"

namespace setup {

// Called after the choices have been stored, so a refusal keeps the screen open but does not undo
// what went into the settings and the mixer.
bool (*sound_test_blocked)(gui::window& w) = nullptr;
volume_copies volume_screen;

namespace {

constexpr int GROUPS = 4;
// Left edge of each level group. Groups start 136 apart and are two GROUP_HALF columns (110) wide,
// which leaves a gap of 26; the last one ends at 469 + 110 = 579, the right edge of the input
// panel below.
constexpr int16_t GROUP_X[GROUPS] = {61, 197, 333, 469};
// The order must follow the mixer rows from MIX_MASTERLEFT on, because group g shows levels 2g and
// 2g + 1.
const char* const GROUP_CAPTIONS[GROUPS] = {" Master", " Voice", " FM Music", " CD Audio"};
constexpr int GROUP_HALF = 55;    // a level column's width
constexpr uint8_t LEVEL_BOX_STYLE = 2;
constexpr int ITEM_WIDTH = 42;
constexpr int ITEM_HEIGHT = 14;
constexpr uint8_t SWITCH_LIST_STYLE = 0x21;
constexpr int LIST_VALUE = 16;
constexpr int TEXT_SIZE = 8;

struct button_spec {
    const char* caption;
    int16_t x0, x1;  // relative to the screen's centre; every button spans y -165..-145
    uint16_t id;
};
// The last hexadecimal digit of each id is the button's focus position: 0x8B ends in 11,
// POSITION_DEFAULT, then 12 for DONE and 13 for SOUND TEST. Renumbering the positions means
// changing these ids too.
const button_spec BUTTONS[] = {
    {"D~E~FAULT", -190, -90, 0x8B},
    {"~D~ONE", -50, 50, 0x8C},
    {"~S~OUND TEST", 90, 190, 0x8D},
};

// The screen's objects, for free_volume_screen. A failed allocation leaves
// a null pointer that is neither inserted nor destroyed.
struct volume_objects {
    std::vector<std::unique_ptr<gui::object>> decoration;  // frames and captions
    std::unique_ptr<gui::slider> sliders[VOLUME_LEVELS];
    std::unique_ptr<gui::value_box> boxes[VOLUME_LEVELS];
    std::unique_ptr<gui::value_box> gain_box;
    std::unique_ptr<option_list> source_list, boost_list;
    std::unique_ptr<gui::label> source_items[2], boost_items[2];
    // Plain pointers to the labels owned by source_items and boost_items, in the array form that
    // set_items takes.
    gui::object* source_array[2] = {};
    gui::object* boost_array[2] = {};
    std::unique_ptr<gui::button> buttons[3];
    char text[TEXT_SIZE] = {};  // what the number boxes show, one at a time
};
// The event handlers reach the controls through this one instance, so it can serve only one open
// volume screen at a time.
volume_objects built;

// Inserts the object, then hands its ownership to built.decoration. The returned pointer stays
// good when the vector grows, since only the unique_ptr moves, and ends with free_volume_screen.
gui::object* add(gui::window& w, std::unique_ptr<gui::object> o) {
    if (!o) return nullptr;
    gui::object* ref = o.get();
    w.insert(*ref);
    built.decoration.push_back(std::move(o));
    return ref;
}

void add_label(gui::window& w, int x, int y, const char* text) {
    add(w, std::make_unique<gui::label>(gui::point{int16_t(x), int16_t(y)}, text));
}

void add_frame(gui::window& w, int x0, int y0, int x1, int y1, uint8_t style) {
    add(w, std::make_unique<gui::panel>(gui::rect{int16_t(x0), int16_t(y0), int16_t(x1), int16_t(y1)}, style));
}

// Calls the control's handler directly, where hold_drawing posts its event through the desktop.
void send_code(gui::object& control, uint16_t code) {
    gui::event e;
    e.cls = gui::EV_CONTROL;
    e.code = code;
    e.target = &control;
    control.handle_event(e);
}

// CODE_UPDATE_BEGIN and CODE_UPDATE_END have to be sent as a pair around a group of changes. A
// window that is on no desktop gets neither.
void hold_drawing(gui::window& w, uint16_t code) {
    if (gui::desktop* d = gui::desktop_of(w)) d->post(w, gui::EV_UPDATE, code);
}

int current(int row) { return run.settings.table[row].current; }

std::unique_ptr<option_list> make_switch_list(gui::window& w, int x0, int x1, uint16_t id,
                                              std::unique_ptr<gui::label> (&items)[2], gui::object* (&array)[2],
                                              const char* first, const char* second, int index) {
    // The labels are made before the list because the list is given only plain pointers to them.
    // They stay owned by the caller's array and have to outlive the list.
    const char* texts[2] = {first, second};
    for (int i = 0; i < 2; ++i) {
        items[i] = std::make_unique<gui::label>(gui::point{}, texts[i]);
        items[i]->area = {0, 0, ITEM_WIDTH - 1, ITEM_HEIGHT - 1};
        array[i] = items[i].get();
    }
    auto list = option_list_create({int16_t(x0), 134, int16_t(x1), 150}, SWITCH_LIST_STYLE, draw_option_item,
                                   LIST_VALUE, 2, "");
    if (!list) return list;
    list->set_items(array);
    // Both indexes are set so that the list opens with its current and its chosen entry in
    // agreement; the DEFAULT button does the same.
    list->set_current(index);
    list->chosen = index;
    list->id = id;
    list->on_event = input_switch_event;
    w.insert(*list);
    return list;
}

}  // namespace

// With a maximum of 99, an increase takes 98 to 99 and then leaves it there. A value already above
// the maximum is not pulled down to it; only decreases lower it, one at a time.
int step_level(int value, uint16_t request, int maximum) {
    if (request == gui::REQUEST_INCREASE && value < maximum) return value + 1;
    if (request == gui::REQUEST_DECREASE && value > 0) return value - 1;
    return value;
}

void switches_to_lists() {
    // The source list has the same order as its switch, but the boost list shows ON first, so its
    // index runs the other way: mic_switch 1 gives index 0 and any other value gives index 1.
    volume_screen.source_index = volume_screen.source_switch;
    volume_screen.mic_index = volume_screen.mic_switch == 1 ? 0 : 1;
}

// Loads the first values, which are what DEFAULT goes back to. Opening the screen loads the
// current values instead.
void sync_input_switches() {
    volume_screen.source_switch = uint8_t(run.settings.table[ROW_INPUTSOURCE].first);
    volume_screen.mic_switch = uint8_t(run.settings.table[ROW_MIC20DBGAIN].first);
    switches_to_lists();
}

void choose_input_switch(int position, int index) {
    // Any other index is ignored, so the switches only receive 0 or 1 here. Switch and index are
    // written together to stay in step: index 0 (ON) on the boost list sets mic_switch to 1.
    if (index != 0 && index != 1) return;
    if (position == POSITION_SOURCE_LIST) {
        volume_screen.source_switch = index == 1 ? 1 : 0;
        volume_screen.source_index = uint16_t(index);
    } else if (position == POSITION_BOOST_LIST) {
        volume_screen.mic_switch = index == 0 ? 1 : 0;
        volume_screen.mic_index = uint16_t(index);
    }
}

bool volume_programs_mixer() {
    // With a manager, any other start result means the choices are stored in the settings while
    // the mixer is left as it is.
    return run.settings.edition == EDITION_NON_PNP || run.pnp_start_result == PNP_START_UNCHANGED ||
           run.pnp_start_result == PNP_START_CHANGED;
}

void store_volume_choices(const uint16_t levels[VOLUME_LEVELS], uint16_t record_gain) {
    setup_settings& s = run.settings;
    // Relies on the eight level rows being consecutive, in the same left and right order as the
    // sliders.
    for (int i = 0; i < VOLUME_LEVELS; ++i) s.mixer[MIX_MASTERLEFT + i].current = levels[i];
    s.mixer[MIX_RECORDGAIN].current = record_gain;
    if (volume_programs_mixer()) {
        // The mixer is programmed from the rows, not from the arguments, so this has to come after
        // the new levels and the gain are stored.
        auto m = [&](int row) { return uint16_t(s.mixer[row].current); };
        set_mixer_levels(m(MIX_MASTERLEFT), m(MIX_MASTERRIGHT), m(MIX_VOICELEFT), m(MIX_VOICERIGHT),
                         m(MIX_MUSICLEFT), m(MIX_MUSICRIGHT), m(MIX_CDAUDIOLEFT), m(MIX_CDAUDIORIGHT),
                         m(MIX_RECORDGAIN), m(MIX_MAXIMUMLEVEL));
    }
    s.table[ROW_INPUTSOURCE].current = volume_screen.source_switch;
    // The mode-selection screen's ACCEPT stores the input source from its copy.
    mode_screen_values.input_source = volume_screen.source_switch;
    s.table[ROW_MIC20DBGAIN].current = volume_screen.mic_switch;
}

void finish_volume_run() {
    // Reads the input source and the boost from the settings table, so store_volume_choices must
    // have run first, as it has when volume_control_event calls this.
    set_codec_mode(uint8_t(current(ROW_MODE)), uint8_t(current(ROW_GAMEPORT)), uint8_t(current(ROW_INPUTSOURCE)),
                   uint8_t(current(ROW_MIC20DBGAIN)));
    write_cfg_file(run.settings, card, run.cfg_path, "", "", run.settings.cdrom_option, run.settings.modem_option);
}

int volume_control_screen(screen_context& context) {
    // Builds the controls, runs the window modally and frees them again. The result is the one
    // run_modal returns, or 0 when there is no desktop to run on.
    gui::window& w = *context.window;
    w.notify = message_box_keys;
    setup_settings& s = run.settings;

    // The sound test takes the card's resources from the mode-selection screen's values. In the
    // volume-control run this screen is the whole run, so it fills them from the current settings
    // itself.
    if (run.volume_mode) {
        mode_values& v = mode_screen_values;
        v.sb_port = uint16_t(current(ROW_PORT1));
        v.sb_irq = uint16_t(current(ROW_IRQ1));
        v.sb_dma = uint16_t(current(ROW_DRQ1));
        v.wss_port = uint16_t(current(ROW_PORT2));
        v.wss_irq = uint16_t(current(ROW_IRQ2));
        v.wss_play_dma = uint16_t(current(ROW_DRQ2));
        v.wss_capture_dma = uint16_t(current(ROW_DRQ3));
        run.chosen_sb_irq = int16_t(v.sb_irq);
    }
    for (int i = 0; i < VOLUME_LEVELS; ++i) volume_screen.volume_levels[i] = uint16_t(s.mixer[MIX_MASTERLEFT + i].current);
    // Has to be loaded before the controls are built: it is the upper end of every slider and the
    // limit for each step of the number boxes.
    volume_screen.maximum_level_copy = uint16_t(s.mixer[MIX_MAXIMUMLEVEL].current);
    volume_screen.record_gain_copy = uint16_t(s.mixer[MIX_RECORDGAIN].current);

    create_screen_box(context, w, "Volume Control", 299, 190, 299, 190);
    create_key_help_line(w, 1);

    const int maximum = volume_screen.maximum_level_copy;
    for (int g = 0; g < GROUPS; ++g) {
        const int x0 = GROUP_X[g];
        add_label(w, x0, 350, GROUP_CAPTIONS[g]);
        add_frame(w, x0, 325, x0 + GROUP_HALF, 345, gui::PANEL_FRAME);
        add_frame(w, x0 + GROUP_HALF, 325, x0 + 2 * GROUP_HALF, 345, gui::PANEL_FRAME);
        add_label(w, x0 + 25, 328, "L      R");
        add_frame(w, x0, 225, x0 + GROUP_HALF, 323, gui::PANEL_FRAME);
        add_frame(w, x0 + GROUP_HALF, 225, x0 + 2 * GROUP_HALF, 323, gui::PANEL_FRAME);
        for (int side = 0; side < 2; ++side) {
            // Left levels get even numbers and right levels odd ones: FM Music is g = 2, so its
            // right side is n = 5, the MIX_MUSICRIGHT row counted from MIX_MASTERLEFT.
            const int n = 2 * g + side;
            const int sx = x0 + (side ? 66 : 10);
            built.sliders[n] = std::make_unique<gui::slider>(
                gui::rect{int16_t(sx), 235, int16_t(sx + 25), 315}, 0, maximum, volume_screen.volume_levels[n]);
            const int bx = x0 + side * GROUP_HALF;
            built.boxes[n] = std::make_unique<gui::value_box>(
                gui::rect{int16_t(bx), 202, int16_t(bx + GROUP_HALF), 222}, LEVEL_BOX_STYLE, level_box_text);
            gui::slider& sl = *built.sliders[n];
            gui::value_box& box = *built.boxes[n];
            sl.on_event = slider_moved;
            // The pair is linked both ways: slider_moved refreshes the box, and level_box_text
            // steps the slider. Only the box is given an id here, so the slider finds its focus
            // position through its partner.
            sl.partner = &box;
            box.partner = &sl;
            box.id = uint16_t(ID_FOCUSABLE + n);
            w.insert(sl);
            w.insert(box);
            // Comes after the linking because level_box_text takes the number from the partner
            // slider; without a partner it would show 0.
            send_code(box, gui::CODE_REFRESH);
        }
    }

    add_label(w, 61, 169, " Input/Recording Control");
    add_frame(w, 61, 120, 579, 165, gui::PANEL_RAISED);
    add_label(w, 76, 135, " Source: ");
    add_label(w, 244, 135, " Mic +20dB:");
    add_label(w, 435, 135, " Gain: ");
    volume_screen.source_switch = uint8_t(current(ROW_INPUTSOURCE));
    volume_screen.mic_switch = uint8_t(current(ROW_MIC20DBGAIN));
    // Must run before the two lists are made, since they open at the indexes it works out.
    switches_to_lists();
    built.source_list = make_switch_list(w, 149, 229, ID_FOCUSABLE + POSITION_SOURCE_LIST, built.source_items,
                                         built.source_array, "Mic ", "Mix", volume_screen.source_index);
    built.boost_list = make_switch_list(w, 340, 420, ID_FOCUSABLE + POSITION_BOOST_LIST, built.boost_items,
                                        built.boost_array, "ON", "OFF", volume_screen.mic_index);
    // This box has no partner: its value lives in record_gain_copy, which gain_box_text steps and
    // prints.
    built.gain_box = std::make_unique<gui::value_box>(gui::rect{491, 130, 548, 155}, LEVEL_BOX_STYLE, gain_box_text);
    built.gain_box->id = ID_FOCUSABLE + POSITION_GAIN_BOX;
    w.insert(*built.gain_box);
    send_code(*built.gain_box, gui::CODE_REFRESH);

    const screen_point c = run.screen_centre;
    for (size_t i = 0; i < std::size(BUTTONS); ++i) {
        const button_spec& b = BUTTONS[i];
        built.buttons[i] = std::make_unique<gui::button>(
            gui::rect{int16_t(c.x + b.x0), int16_t(c.y - 165), int16_t(c.x + b.x1), int16_t(c.y - 145)}, b.caption,
            gui::BUTTON_STYLE_STANDARD);
        built.buttons[i]->id = b.id;
        built.buttons[i]->on_event = volume_control_event;
        w.insert(*built.buttons[i]);
    }

    if (context.desk) context.desk->put(w);
    // Set before the modal loop starts, because input_switch_event draws the focus frame only when
    // its list belongs to screens.current_window.
    screens.current_window = &w;
    screens.focus_count = VOLUME_FOCUS_POSITIONS;
    screens.focus_position = POSITION_VOLUME_DONE;
    draw_focus_frame(w, POSITION_VOLUME_DONE, true, false);
    const int result = context.desk ? context.desk->run_modal(w) : 0;
    // Only after the modal loop has ended, since the handlers it runs use the controls in built.
    free_volume_screen();
    return result;
}

void free_volume_screen() {
    for (auto& b : built.buttons) b.reset();
    // The lists go before the labels they point to, and the plain pointer arrays are cleared with
    // the labels so that they never refer to destroyed objects.
    built.source_list.reset();
    built.boost_list.reset();
    for (int i = 0; i < 2; ++i) {
        built.source_items[i].reset();
        built.boost_items[i].reset();
        built.source_array[i] = nullptr;
        built.boost_array[i] = nullptr;
    }
    built.gain_box.reset();
    for (int i = 0; i < VOLUME_LEVELS; ++i) {
        built.boxes[i].reset();
        built.sliders[i].reset();
    }
    built.decoration.clear();
    free_key_help_line();
    free_screen_box();
}

const char* level_box_text(uint16_t request, gui::value_box& box) {
    // The slider holds the level and the box only displays it. An increase at 75 moves the focus
    // here, sets the slider to 76 and returns "76"; a request that is not a step just shows the
    // slider's value. The text is in the buffer shared with the gain box, so it lasts until the
    // next call of either function.
    auto* sl = static_cast<gui::slider*>(box.partner);
    int value = sl ? sl->value : 0;
    if (request == gui::REQUEST_INCREASE || request == gui::REQUEST_DECREASE) {
        set_focus_item(box.id & ID_POSITION_MASK);
        value = step_level(value, request, volume_screen.maximum_level_copy);
    }
    std::snprintf(built.text, sizeof built.text, "%d", value);
    if (sl) {
        sl->set_value(value);
        redraw_control(*sl);
    }
    return built.text;
}

const char* gain_box_text(uint16_t request, gui::value_box&) {
    // A request that is neither an increase nor a decrease passes through step_level unchanged, so
    // a plain refresh only prints the stored gain.
    volume_screen.record_gain_copy =
        uint16_t(step_level(volume_screen.record_gain_copy, request, volume_screen.maximum_level_copy));
    std::snprintf(built.text, sizeof built.text, "%d", volume_screen.record_gain_copy);
    return built.text;
}

int slider_moved(const gui::event& e, gui::object& control) {
    if (e.cls != gui::EV_CONTROL || e.code != gui::CODE_VALUE_CHANGED) return 0;
    auto& sl = static_cast<gui::slider&>(control);
    if (sl.partner) {
        // Moves the focus to the number box that belongs to the slider, then has the box read the
        // new value back from it.
        set_focus_item(sl.partner->id & ID_POSITION_MASK);
        sl.set_value(sl.value);
        send_code(*sl.partner, gui::CODE_REFRESH);
    }
    return 0;
}

int input_switch_event(const gui::event& e, gui::object& control) {
    if (e.cls != gui::EV_CONTROL || e.code != gui::CODE_CHOOSE) return 0;
    auto& list = static_cast<option_list&>(control);
    // Both lists share this handler; the position in the list's id tells which switch the choice
    // belongs to.
    const int position = list.id & ID_POSITION_MASK;
    choose_input_switch(position, list.current);
    if (list.owner && list.owner == screens.current_window) draw_focus_frame(*list.owner, position, true, false);
    return 1;
}

int volume_control_event(const gui::event& e, gui::object& control) {
    int position = 0;
    gui::window* w = focus_button_click(e, control, position);
    // No window means the event was not a button click to act on. From here on the handler returns
    // 1, also for positions it has no action for.
    if (!w) return 0;
    const setup_settings& s = run.settings;

    if (position == POSITION_DEFAULT) {
        // DEFAULT changes only the controls and the screen copies; the current settings stay until
        // DONE or SOUND TEST. The sliders are set before the boxes are refreshed, because each box
        // takes its number from its slider.
        for (int i = 0; i < VOLUME_LEVELS; ++i)
            if (built.sliders[i]) built.sliders[i]->set_value(s.mixer[MIX_MASTERLEFT + i].first);
        volume_screen.record_gain_copy = uint16_t(s.mixer[MIX_RECORDGAIN].first);
        if (built.gain_box) send_code(*built.gain_box, gui::CODE_REFRESH);
        hold_drawing(*w, gui::CODE_UPDATE_BEGIN);
        for (auto& box : built.boxes)
            if (box) send_code(*box, gui::CODE_REFRESH);
        // Renews the indexes that the loop below gives to the lists, so it has to come first.
        sync_input_switches();
        for (auto* list : {built.source_list.get(), built.boost_list.get()}) {
            if (!list) continue;
            const int index = list == built.source_list.get() ? volume_screen.source_index : volume_screen.mic_index;
            list->set_current(index);
            list->chosen = index;
            redraw_control(*list);
        }
        hold_drawing(*w, gui::CODE_UPDATE_END);
        return 1;
    }
    if (position != POSITION_VOLUME_DONE && position != POSITION_SOUND_TEST) return 1;

    uint16_t levels[VOLUME_LEVELS];
    // Where a slider is missing, the level read when the screen opened is stored back unchanged.
    for (int i = 0; i < VOLUME_LEVELS; ++i)
        levels[i] = built.sliders[i] ? uint16_t(built.sliders[i]->value) : volume_screen.volume_levels[i];
    store_volume_choices(levels, volume_screen.record_gain_copy);
    if (position == POSITION_SOUND_TEST) {
        if (sound_test_blocked && sound_test_blocked(*w)) return 1;
        // Tells the sound test which screen its DONE goes back to.
        screens.return_state = STATE_VOLUME;
        leave_screen(*w, STATE_SOUND_TEST);
    } else if (run.volume_mode) {
        finish_volume_run();
        leave_screen(*w, STATE_EXIT);
    } else {
        leave_screen(*w, STATE_MODE_SELECTION);
    }
    return 1;
}

}  // namespace setup
