/*
 * Checks how settings move between their forms: key and text pairs from a file, number pairs in
 * the tables, value texts for output, and the resource record of the card. Each row holds a first
 * and a current value, and many cases turn on which half changes when a value is refused. The text
 * builders work from the tables, so a test changes the tables first, then builds, then compares.
 * Some builders leave an old text standing when a value is not in their lists, which makes the
 * order of calls part of those tests.
 */
#include <gtest/gtest.h>

#include <string>

#include "setup/settings.h"

namespace {

using namespace setup;

// Each caller gets its own settings, so changes made in one case do not reach the next.
setup_settings defaults() {
    setup_settings s;
    init_settings_defaults(s);
    return s;
}

TEST(settings, defaults_render_as_the_file_writes_them) {
    setup_settings s = defaults();
    s.table[ROW_PORT2].current = 0x130;  // as the configuration manager reports it
    build_value_lists(s);
    // Texts are in row order, first value before the comma and current value behind it. Ports show
    // as lower-case hex without a prefix, interrupts as decimal numbers; the last row has a single
    // value and no comma.
    const char* expected[SETTING_ROWS] = {"220,220", "5,5",   "1,1",   "530,130", "11,11", "0,0",     "0,0",
                                          "330,330", "9,9",   "ON,ON", "0,0",     "ON,ON", "MIC,MIC", "ON,ON",
                                          "OFF,OFF", "3e8,3e8", "3,3", "OFF,OFF", "1"};
    for (int r = 0; r < SETTING_ROWS; ++r) {
        EXPECT_STREQ(s.entries[r].key, setting_key(r));
        EXPECT_STREQ(s.entries[r].value_text, expected[r]) << setting_key(r);
    }
    EXPECT_EQ(s.mixer[MIX_VOICELEFT].first, 85);
    EXPECT_EQ(s.mixer[MIX_MAXIMUMLEVEL].current, 99);
}

TEST(settings, stored_value_pairs) {
    // The expected numbers show how wide the values are kept: 70000 becomes 70000 - 65536 = 4464
    // at 16 bits, mixer value 300 becomes 300 - 256 = 44 at 8 bits, and hex 1FF keeps only FF. A
    // refused first value drops the whole line, while a refused current value still lets the first
    // one in.
    struct store_case {
        const char* name;
        const char* key;
        const char* first;
        const char* current;
        uint8_t modem_option;
        int row;  // mixer rows are offset by SETTING_ROWS
        int want_first;
        int want_current;
    } cases[] = {
        {"written current port is not read back", "PORT2", "530", "130", 0, ROW_PORT2, 0x530, 0x604},
        {"unlisted first value ignores the line", "IRQ1", "4", "7", 0, ROW_IRQ1, 5, 5},
        {"unlisted current keeps the old one", "IRQ1", "7", "8", 0, ROW_IRQ1, 7, 5},
        {"missing current equals first", "IRQ1", "10", "", 0, ROW_IRQ1, 10, 10},
        {"hex port in lower case", "PORT3", "fff", "300", 0, ROW_PORT3, 0xFFF, 0x300},
        {"MPU IRQ none", "IRQ3", "-1", "-1", 0, ROW_IRQ3, -1, -1},
        {"gameport inverted", "GAMEPORT", "OFF", "ON", 0, ROW_GAMEPORT, 1, 0},
        {"values are case-sensitive", "MPU401", "off", "OFF", 0, ROW_MPU401, 1, 1},
        {"modem off refuses COMM=ON", "COMM", "ON", "ON", 0, ROW_COMM, 0, 0},
        {"modem on accepts COMM=ON", "COMM", "ON", "OFF", 1, ROW_COMM, 1, 0},
        {"any hex modem port", "COMM_PORT", "2F8", "2e8", 0, ROW_COMM_PORT, 0x2F8, 0x2E8},
        {"modem IRQ wraps at 16 bits", "COMM_IRQ", "70000", "-4", 0, ROW_COMM_IRQ, 4464, -4},
        {"PNP has one value", "PNP", "0", "1", 0, ROW_PNP, 0, 0},
        {"PNP keeps 8 bits", "PNP", "1FF", "", 0, ROW_PNP, 0xFF, 0xFF},
        {"mixer above 255 wraps", "MASTERLEFT", "300", "100", 0, int(SETTING_ROWS) + MIX_MASTERLEFT, 44, 100},
        {"mixer 100 to 255 as is", "RECORDGAIN", "200", "", 0, int(SETTING_ROWS) + MIX_RECORDGAIN, 200, 200},
    };
    for (const auto& c : cases) {
        setup_settings s = defaults();
        // A current value that differs from both the file's 530 and its 130 shows that the PORT2
        // line leaves it alone.
        s.table[ROW_PORT2].current = 0x604;
        s.modem_option = c.modem_option;
        // True means that the key is known, not that the value was taken: the case with IRQ1 and 4
        // returns true and changes nothing.
        EXPECT_TRUE(store_setting_text(s, c.key, c.first, c.current)) << c.name;
        // Rows from SETTING_ROWS up stand for mixer entries; taking SETTING_ROWS off gives the
        // index in the mixer table.
        const setting_pair& p = c.row < SETTING_ROWS ? s.table[c.row] : s.mixer[c.row - SETTING_ROWS];
        EXPECT_EQ(p.first, c.want_first) << c.name;
        EXPECT_EQ(p.current, c.want_current) << c.name;
    }
    setup_settings s = defaults();
    EXPECT_FALSE(store_setting_text(s, "PORT4", "220", ""));
    // Keys are compared with their letter case, so port1 is as unknown as PORT4.
    EXPECT_FALSE(store_setting_text(s, "port1", "220", ""));
}

TEST(settings, value_texts_stay_inside_their_field) {
    setup_settings s = defaults();
    // The full text would be -32768,-32768, but the field takes nine characters, so the expected
    // text ends in the middle of the second number.
    s.table[ROW_COMM_IRQ] = {-32768, -32768};
    s.table[ROW_PORT1] = {0x240, 0x240};
    // This first build leaves 240 as the text of PORT1. In the second build 0x999 is not in the
    // list, so the 240 stays and only the current part becomes 220; without this call there would
    // be no earlier text to keep.
    build_value_lists(s);
    s.table[ROW_PORT1] = {0x999, 0x220};  // only the parser sets a first value; never unlisted there
    s.table[ROW_IRQ1].current = 4;
    build_value_lists(s);
    EXPECT_STREQ(s.entries[ROW_COMM_IRQ].value_text, "-32768,-3");
    EXPECT_STREQ(s.entries[ROW_PORT1].value_text, "240,220");
    EXPECT_STREQ(s.entries[ROW_IRQ1].value_text, "5");  // unlisted current: no comma part
}

TEST(settings, status_texts) {
    // Port, irq and dma are what the settings hold, the texts what is shown for them. For CDIF_IDE
    // the port and interrupt are fixed at 170 and 15, whatever was stored, and its DMA shows as
    // disabled. With CDIF_NONE the port is still shown, while interrupt and DMA read Disabled.
    struct status_case {
        uint8_t type;
        uint16_t port, irq, dma;
        const char *if_text, *port_text, *irq_text, *dma_text;
    } cases[] = {
        {CDIF_NONE, 0x340, 0, 4, "Disabled", "340", "Disabled", "Disabled"},
        {CDIF_IDE, 0x340, 5, 1, "Enabled", "170", "15", "Disabled"},
        {CDIF_SONY, 0x320, 11, 3, "Enabled", "320", "11", "3"},
        {CDIF_MITSUMI, 0x360, 10, 1, "Enabled", "360", "10", "1"},
    };
    for (const auto& c : cases) {
        setup_settings s = defaults();
        s.cdrom_if_type = c.type;
        s.cdrom_if_port = c.port;
        s.cdrom_if_irq = c.irq;
        s.cdrom_if_dma = c.dma;
        build_status_texts(s);
        EXPECT_STREQ(s.cdrom_if_text, c.if_text);
        EXPECT_STREQ(s.cdrom_port_status, c.port_text);
        EXPECT_STREQ(s.cdrom_irq_status, c.irq_text);
        EXPECT_STREQ(s.cdrom_dma_status, c.dma_text);
    }
    // A value outside the lists leaves its text as it was.
    setup_settings s = defaults();
    // Port 330 is in the list for this type and 300 is not, so the second build must leave the 330
    // of the first.
    s.cdrom_if_type = CDIF_PANASONIC;
    s.cdrom_if_port = 0x330;
    build_status_texts(s);
    s.cdrom_if_port = 0x300;
    build_status_texts(s);
    EXPECT_STREQ(s.cdrom_port_status, "330");
}

// Each field of the resource record comes from its own row, and goes back there.
TEST(settings, resource_rows_into_the_record_and_back) {
    // Exactly one of the two member pointers is set in each entry and the other is null; the field
    // lambda picks by testing wide.
    struct field_case {
        int row;
        uint16_t card_resources::*wide;   // the field, when 16-bit
        uint8_t card_resources::*narrow;  // the field, when a byte
    };
    const field_case fields[] = {
        {ROW_MODE, nullptr, &card_resources::mode},
        {ROW_PORT1, &card_resources::sb_port, nullptr},
        {ROW_IRQ1, &card_resources::sb_irq, nullptr},
        {ROW_DRQ1, &card_resources::sb_dma, nullptr},
        {ROW_PORT2, &card_resources::wss_port, nullptr},
        {ROW_IRQ2, &card_resources::wss_irq, nullptr},
        {ROW_DRQ2, &card_resources::wss_play_dma, nullptr},
        {ROW_DRQ3, &card_resources::wss_capture_dma, nullptr},
        {ROW_MPU401, nullptr, &card_resources::mpu_on},
        {ROW_PORT3, &card_resources::mpu_port, nullptr},
        {ROW_IRQ3, &card_resources::mpu_irq, nullptr},
        {ROW_GAMEPORT, nullptr, &card_resources::gameport_off},
        {ROW_INPUTSOURCE, nullptr, &card_resources::input_source},
        {ROW_MIC20DBGAIN, nullptr, &card_resources::mic_boost},
    };
    auto field = [](const card_resources& r, const field_case& f) {
        return f.wide ? int(r.*f.wide) : int(r.*f.narrow);
    };
    setup_settings s = defaults();
    // A value no other row holds, in both halves of the pair.
    for (int row = 0; row < SETTING_ROWS; ++row) {
        // Adding the row number makes each value point to its source: 0x205 can only be the
        // current value of row 5. A field filled from the wrong row then shows up as a wrong
        // number.
        s.table[row].first = 0x100 + row;
        s.table[row].current = 0x200 + row;
    }
    const card_resources now = current_resources(s), first = first_resources(s);
    for (const field_case& f : fields) {
        SCOPED_TRACE(setting_key(f.row));
        // Byte fields keep the low 8 bits, so 0x205 is expected there as 5, while 16-bit fields
        // keep it whole.
        const int mask = f.wide ? 0xFFFF : 0xFF;
        EXPECT_EQ(field(now, f), (0x200 + f.row) & mask);
        EXPECT_EQ(field(first, f), (0x100 + f.row) & mask);
    }

    // Back: every row but MIC20DBGAIN, the volume screen's; first values and other rows untouched.
    setup_settings back = defaults();
    // Current values start at 0x300 + row, a range that the record does not hold, so a row left
    // alone can be told from one that was written.
    for (int row = 0; row < SETTING_ROWS; ++row) back.table[row] = {0x100 + row, 0x300 + row};
    set_current_resources(back, now);
    for (const field_case& f : fields) {
        SCOPED_TRACE(setting_key(f.row));
        EXPECT_EQ(back.table[f.row].first, 0x100 + f.row);
        // The expected value is taken from the record and not from the table it was made from,
        // because a byte field has already lost its upper bits.
        const int want = f.row == ROW_MIC20DBGAIN ? 0x300 + f.row : field(now, f);
        EXPECT_EQ(back.table[f.row].current, want);
    }
    for (int row : {ROW_MONO_INPUT, ROW_COMM_PORT, ROW_COMM_IRQ, ROW_COMM, ROW_PNP})
        EXPECT_EQ(back.table[row].current, 0x300 + row) << setting_key(row);
}

}  // namespace
