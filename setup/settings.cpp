/*
 * Keeps the table of card settings and mixer levels and converts it between numbers and the texts
 * of the configuration file. Each row holds a first and a current value: init_settings_defaults
 * fills both, store_setting_text reads texts over them, and build_value_lists turns the setting
 * rows back into text. Defaults must come first, because a rejected text leaves the stored number
 * as it was. The edition changes how some rows are read and written, so it has to be set before
 * either step. The remaining functions prepare the CD-ROM interface's status texts and copy rows
 * to and from a card_resources structure.
 */
#include "setup/settings.h"

#include <cstdio>
#include <cstring>
#include <span>

#include "setup/strutil.h"

namespace setup {

namespace {

// One number and its spelling. The same lists are searched by text or number when reading and by
// number in choice_text when writing, so an entry added here works both ways.
struct value_choice {
    int value;
    const char* text;
};

// How a row's texts turn into numbers.
enum class row_kind : uint8_t {
    HEX_LIST,   // hexadecimal texts, compared as numbers against the list
    TEXT_LIST,  // exact texts
    ANY_HEX,    // any hexadecimal text, 16 bits
    ANY_DEC,    // any decimal text, 16 bits signed
    PNP,        // one hexadecimal value, 8 bits
};

constexpr value_choice SB_PORTS[] = {{0x220, "220"}, {0x240, "240"}};
constexpr value_choice SB_IRQS[] = {{5, "5"}, {7, "7"}, {10, "10"}};
constexpr value_choice DMAS[] = {{0, "0"}, {1, "1"}, {3, "3"}};
// The 10-bit forms listed next are these ports masked with 0x3FF, in the same order: 0x530 gives
// 0x130, 0xE80 gives 0x280 in place three, and so on by value. All four differ, so a 10-bit form
// leads back to exactly one full port.
constexpr value_choice WSS_PORTS[] = {{0x530, "530"}, {0xE80, "E80"}, {0xF40, "F40"}, {0x604, "604"}};
// The current WSS port is the address the configuration manager reports: its 10-bit form.
constexpr value_choice WSS_PORTS_DECODED[] = {{0x130, "130"}, {0x340, "340"}, {0x280, "280"}, {0x204, "204"}};
constexpr value_choice WSS_IRQS[] = {{5, "5"}, {7, "7"}, {9, "9"}, {10, "10"}, {11, "11"}};
constexpr value_choice MPU_PORTS[] = {{0x300, "300"}, {0x310, "310"}, {0x320, "320"}, {0x330, "330"}, {0xFFF, "FFF"}};
constexpr value_choice MPU_IRQS[] = {{5, "5"}, {7, "7"}, {9, "9"}, {10, "10"}, {-1, "-1"}};
constexpr value_choice ON_OFF[] = {{1, "ON"}, {0, "OFF"}};
// The sense is turned round: GAMEPORT with the text ON is stored as 0, which resources_of passes
// on as gameport_off = 0.
constexpr value_choice OFF_FLAG[] = {{0, "ON"}, {1, "OFF"}};  // stored as "disabled"
constexpr value_choice MODES[] = {{0, "0"}, {1, "1"}};
constexpr value_choice SOURCES[] = {{0, "MIC"}, {1, "LINE"}};

struct row_rule {
    const char* key;
    row_kind kind;
    int default_value;
    std::span<const value_choice> accepted;       // read, and written as first value
    std::span<const value_choice> current_texts;  // written as current value
};

// Indexed directly by the ROW_ constants, so a row may not be moved or inserted without changing
// them. Rows with empty lists are those whose kind prints the number itself.
const row_rule ROWS[SETTING_ROWS] = {
    {"PORT1", row_kind::HEX_LIST, 0x220, SB_PORTS, SB_PORTS},
    {"IRQ1", row_kind::TEXT_LIST, 5, SB_IRQS, SB_IRQS},
    {"DRQ1", row_kind::TEXT_LIST, 1, DMAS, DMAS},
    {"PORT2", row_kind::HEX_LIST, 0x530, WSS_PORTS, WSS_PORTS_DECODED},
    {"IRQ2", row_kind::TEXT_LIST, 11, WSS_IRQS, WSS_IRQS},
    {"DRQ2", row_kind::TEXT_LIST, 0, DMAS, DMAS},
    {"DRQ3", row_kind::TEXT_LIST, 0, DMAS, DMAS},
    {"PORT3", row_kind::HEX_LIST, 0x330, MPU_PORTS, MPU_PORTS},
    {"IRQ3", row_kind::TEXT_LIST, 9, MPU_IRQS, MPU_IRQS},
    {"MPU401", row_kind::TEXT_LIST, 1, ON_OFF, ON_OFF},
    {"MODE", row_kind::TEXT_LIST, 0, MODES, MODES},
    {"GAMEPORT", row_kind::TEXT_LIST, 0, OFF_FLAG, OFF_FLAG},
    {"INPUTSOURCE", row_kind::TEXT_LIST, 0, SOURCES, SOURCES},
    {"MIC20DBGAIN", row_kind::TEXT_LIST, 1, ON_OFF, ON_OFF},
    {"MONO_INPUT", row_kind::TEXT_LIST, 0, ON_OFF, ON_OFF},
    {"COMM_PORT", row_kind::ANY_HEX, 0x3E8, {}, {}},
    {"COMM_IRQ", row_kind::ANY_DEC, 3, {}, {}},
    {"COMM", row_kind::TEXT_LIST, 0, ON_OFF, ON_OFF},
    {"PNP", row_kind::PNP, 1, {}, {}},
};

struct mixer_spec {
    const char* key;
    int default_value;
};

// Indexed by the MIX_ constants. The first eight must stay together, left before right, because
// the volume screen addresses them as MIX_MASTERLEFT + i.
const mixer_spec MIXERS[MIXER_ROWS] = {
    {"MASTERLEFT", 75},  {"MASTERRIGHT", 75},  {"VOICELEFT", 85},   {"VOICERIGHT", 85},   {"MUSICLEFT", 75},
    {"MUSICRIGHT", 75},  {"CDAUDIOLEFT", 75},  {"CDAUDIORIGHT", 75}, {"RECORDGAIN", 75}, {"MAXIMUMLEVEL", 99},
};

// The number a text stands for in a row, or false when the row does not accept it.
bool read_row_text(const setup_settings& s, int row, const char* text, int& value, bool as_current) {
    // The output value is written only when the text is accepted, so after false it still holds
    // what the caller put there.
    const row_rule& rule = ROWS[row];
    switch (rule.kind) {
    case row_kind::HEX_LIST: {
        // An empty text is refused before parsing, so that it cannot be taken for a number.
        if (*text == '\0') return false;
        int v = int(parse_hex(text) & 0xFFFF);
        for (const value_choice& c : rule.accepted)
            if (c.value == v) return value = v, true;
        // A file written by the other edition holds the current WSS port in
        // its 10-bit form; without a manager the port is kept whole.
        if (as_current && row == ROW_PORT2 && s.edition == EDITION_NON_PNP)
            for (const value_choice& c : rule.accepted)
                if ((c.value & 0x3FF) == v) return value = c.value, true;
        return false;
    }
    case row_kind::TEXT_LIST:
        // The modem can only be switched on in a kit that has one.
        if (row == ROW_COMM && s.modem_option != 1 && std::strcmp(text, "ON") == 0) return false;
        // The spelling must match exactly: "5" is accepted for an IRQ row, "05" is not.
        for (const value_choice& c : rule.accepted)
            if (std::strcmp(c.text, text) == 0) return value = c.value, true;
        return false;
    case row_kind::ANY_HEX:
        value = int(parse_hex(text) & 0xFFFF);
        return true;
    case row_kind::ANY_DEC:
        // Keeps the low 16 bits and reads them as signed, so 40000 becomes -25536 and 65535
        // becomes -1.
        value = int(int16_t(uint16_t(parse_decimal(text))));
        return true;
    case row_kind::PNP:
        value = int(parse_hex(text) & 0xFF);
        return true;
    }
    return false;
}

// A null result means the value has no listed text. Callers must test for it, and they use it to
// leave the text they already have.
const char* choice_text(std::span<const value_choice> list, int value) {
    for (const value_choice& c : list)
        if (c.value == value) return c.text;
    return nullptr;
}

}  // namespace

// A row outside the table gives an empty string instead of a read past its end.
const char* setting_key(int row) { return row >= 0 && row < SETTING_ROWS ? ROWS[row].key : ""; }
const char* mixer_key(int row) { return row >= 0 && row < MIXER_ROWS ? MIXERS[row].key : ""; }

int find_setting_row(const char* key) {
    for (int r = 0; r < SETTING_ROWS; ++r)
        if (std::strcmp(ROWS[r].key, key) == 0) return r;
    // Tells store_setting_text to look for the key among the mixer rows instead.
    return -1;
}

int find_mixer_row(const char* key) {
    for (int r = 0; r < MIXER_ROWS; ++r)
        if (std::strcmp(MIXERS[r].key, key) == 0) return r;
    return -1;
}

void init_settings_defaults(setup_settings& s) {
    for (int r = 0; r < SETTING_ROWS; ++r) {
        // First and current start out equal, so a row that no text ever reaches still has a usable
        // pair.
        s.table[r] = {ROWS[r].default_value, ROWS[r].default_value};
        copy_bounded(s.entries[r].key, sizeof s.entries[r].key, ROWS[r].key);
    }
    for (int r = 0; r < MIXER_ROWS; ++r) s.mixer[r] = {MIXERS[r].default_value, MIXERS[r].default_value};
    s.fm_choice = 1;
    s.cdrom_option = 1;
    s.modem_option = 0;
    s.init_variant = 1;
    s.switch3_flag = 0;
    s.spare_flag = 0;
    s.games_flag = 0;
    s.switchc_flag = 0;
    s.board_port_flag = 0;
}

namespace {

// False when the first value is not accepted and the pair is ignored.
bool store_row(setup_settings& s, int row, const char* first, const char* current) {
    int first_value = 0;
    // The first value decides: if it is refused, neither number changes, even when the current
    // text is good.
    if (!read_row_text(s, row, first, first_value, false)) return false;
    s.table[row].first = first_value;
    // This row has a single value, so the current text is not looked at.
    if (row == ROW_PNP) {
        s.table[row].current = first_value;
        return true;
    }
    int current_value = first_value;
    // An empty current text takes over the first value. A refused one leaves the earlier current
    // value: for IRQ1 with defaults of 5, the texts "7" and "6" give first 7 and current 5.
    if (*current == '\0' || read_row_text(s, row, current, current_value, true)) s.table[row].current = current_value;
    return true;
}

// Without a manager one IRQ and one DMA channel serve both modes: IRQ1 and
// DRQ1 set their Windows Sound System partners, whose own lines are passed over.
void store_row_non_pnp(setup_settings& s, int row, const char* first, const char* current) {
    switch (row) {
    case ROW_IRQ2:
    // Skipping these lines keeps the partner values set below, whatever order the lines arrive in.
    case ROW_DRQ2: return;
    case ROW_PNP: s.table[row] = {0, 0}; return;
    default: break;
    }
    // A refused IRQ1 or DRQ1 text stops here, so the partner rows are not touched either.
    if (!store_row(s, row, first, current)) return;
    // Copies the whole pair: texts "7" and "10" for IRQ1 make IRQ2 first 7 and current 10 as well.
    if (row == ROW_IRQ1) s.table[ROW_IRQ2] = s.table[ROW_IRQ1];
    if (row == ROW_DRQ1) s.table[ROW_DRQ2] = s.table[ROW_DRQ1];
}

}  // namespace

bool store_setting_text(setup_settings& s, const char* key, const char* first, const char* current) {
    // The result says only whether the key is known. A known key with a refused value still
    // returns true, and the table keeps its earlier number.
    int row = find_setting_row(key);
    if (row >= 0) {
        if (s.edition == EDITION_NON_PNP) store_row_non_pnp(s, row, first, current);
        else store_row(s, row, first, current);
        return true;
    }
    row = find_mixer_row(key);
    if (row < 0) return false;
    // Only the low 8 bits are kept, so 300 is stored as 44. As with the settings, an empty current
    // text repeats the first value.
    s.mixer[row].first = int(parse_decimal(first) & 0xFF);
    s.mixer[row].current = *current ? int(parse_decimal(current) & 0xFF) : s.mixer[row].first;
    return true;
}

void build_value_lists(setup_settings& s) {
    const bool non_pnp = s.edition == EDITION_NON_PNP;
    for (int r = 0; r < SETTING_ROWS; ++r) {
        const row_rule& rule = ROWS[r];
        const setting_pair& v = s.table[r];
        char* text = s.entries[r].value_text;
        // The edition decides how much of value_text is used; longer texts are cut to fit.
        const size_t size = non_pnp ? SETTING_VALUE_SIZE_NON_PNP : SETTING_VALUE_SIZE;
        char part[16];
        switch (rule.kind) {
        case row_kind::ANY_HEX:
            // Printed in lower case without a prefix: the default COMM_PORT pair becomes
            // "3e8,3e8".
            std::snprintf(text, size, "%x,%x", unsigned(v.first & 0xFFFF), unsigned(v.current & 0xFFFF));
            continue;
        case row_kind::ANY_DEC:
            std::snprintf(text, size, "%d,%d", v.first, v.current);
            continue;
        case row_kind::PNP:
            // A single number with no comma, matching how store_row reads this row; without a
            // manager it is 0 whatever the table holds.
            std::snprintf(text, size, "%x", non_pnp ? 0u : unsigned(v.current & 0xFF));
            continue;
        default:
            break;
        }
        if (const char* first = choice_text(rule.accepted, v.first)) {
            copy_bounded(text, size, first);
        } else {
            // An unlisted first value keeps the first value's earlier text.
            char* comma = std::strchr(text, ',');
            // Cutting at the comma drops the old current value, so "220,240" becomes "220" and the
            // new current text can be appended.
            if (comma) *comma = '\0';
        }
        std::span<const value_choice> current_texts = rule.current_texts;
        // Without a manager the current port is kept whole, giving "530,530". With one it is
        // looked up in 10-bit form, so first 0x530 and current 0x130 give "530,130".
        if (non_pnp && r == ROW_PORT2) current_texts = WSS_PORTS;
        // A current value with no listed text adds nothing, not even the comma, so the text ends
        // after the first value.
        if (const char* current = choice_text(current_texts, v.current)) {
            std::snprintf(part, sizeof part, ",%s", current);
            append_bounded(text, size, part);
        }
    }
}

void build_status_texts(setup_settings& s) {
    copy_bounded(s.cdrom_if_text, STATUS_TEXT_SIZE, s.cdrom_if_type != CDIF_NONE ? "Enabled" : "Disabled");
    // For this type the texts are fixed and the stored port, IRQ and DMA numbers are not
    // consulted.
    if (s.cdrom_if_type == CDIF_IDE) {
        copy_bounded(s.cdrom_port_status, STATUS_TEXT_SIZE, "170");
        copy_bounded(s.cdrom_irq_status, STATUS_TEXT_SIZE, "15");
        copy_bounded(s.cdrom_dma_status, STATUS_TEXT_SIZE, "Disabled");
        return;
    }
    static constexpr value_choice PORTS[] = {{0x320, "320"}, {0x330, "330"}, {0x340, "340"}, {0x360, "360"}};
    static constexpr value_choice IRQS[] = {{0, "Disabled"}, {3, "3"}, {5, "5"},  {7, "7"},
                                            {9, "9"},        {10, "10"}, {11, "11"}};
    // The lists carry their own number for "Disabled": 4 here, 0 for the IRQ.
    static constexpr value_choice DMAS_IF[] = {{1, "1"}, {3, "3"}, {4, "Disabled"}};
    // A number missing from its list leaves that status text as it was before the call.
    if (const char* t = choice_text(PORTS, s.cdrom_if_port)) copy_bounded(s.cdrom_port_status, STATUS_TEXT_SIZE, t);
    if (const char* t = choice_text(IRQS, s.cdrom_if_irq)) copy_bounded(s.cdrom_irq_status, STATUS_TEXT_SIZE, t);
    if (const char* t = choice_text(DMAS_IF, s.cdrom_if_dma)) copy_bounded(s.cdrom_dma_status, STATUS_TEXT_SIZE, t);
}

namespace {

card_resources resources_of(const setup_settings& s, int setting_pair::*value) {
    // The member pointer picks the column, so one field mapping serves both the current and the
    // first values and the two cannot drift apart.
    auto now = [&s, value](int row) { return s.table[row].*value; };
    card_resources r;
    r.mode = uint8_t(now(ROW_MODE));
    r.sb_port = uint16_t(now(ROW_PORT1));
    r.sb_irq = uint16_t(now(ROW_IRQ1));
    r.sb_dma = uint16_t(now(ROW_DRQ1));
    r.wss_port = uint16_t(now(ROW_PORT2));
    r.wss_irq = uint16_t(now(ROW_IRQ2));
    r.wss_play_dma = uint16_t(now(ROW_DRQ2));
    r.wss_capture_dma = uint16_t(now(ROW_DRQ3));
    r.mpu_on = uint8_t(now(ROW_MPU401));
    r.mpu_port = uint16_t(now(ROW_PORT3));
    r.mpu_irq = uint16_t(now(ROW_IRQ3));
    r.gameport_off = uint8_t(now(ROW_GAMEPORT));
    r.input_source = uint8_t(now(ROW_INPUTSOURCE));
    r.mic_boost = uint8_t(now(ROW_MIC20DBGAIN));
    return r;
}

}  // namespace

card_resources current_resources(const setup_settings& s) { return resources_of(s, &setting_pair::current); }

card_resources first_resources(const setup_settings& s) { return resources_of(s, &setting_pair::first); }

void set_current_resources(setup_settings& s, const card_resources& r) {
    // Only the current column changes; the first values stay as defaults or file texts left them.
    // The numbers are not checked against the accepted lists, and build_value_lists leaves out a
    // current value it finds no text for.
    auto set = [&s](int row, int value) { s.table[row].current = value; };
    set(ROW_PORT1, r.sb_port);
    set(ROW_PORT2, r.wss_port);
    set(ROW_IRQ1, r.sb_irq);
    set(ROW_DRQ1, r.sb_dma);
    set(ROW_IRQ2, r.wss_irq);
    set(ROW_DRQ2, r.wss_play_dma);
    set(ROW_DRQ3, r.wss_capture_dma);
    set(ROW_GAMEPORT, r.gameport_off);
    set(ROW_INPUTSOURCE, r.input_source);
    set(ROW_MODE, r.mode);
    set(ROW_MPU401, r.mpu_on);
    set(ROW_PORT3, r.mpu_port);
    set(ROW_IRQ3, r.mpu_irq);
}

}  // namespace setup
