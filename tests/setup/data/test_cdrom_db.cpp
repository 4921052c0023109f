/*
 * Checks loading, querying, selecting and saving the CD-ROM drive types kept in CDROM.CFG on a
 * test machine's C:. A load that succeeds returns the number of records plus one; the other
 * results are 0 for a file that ends inside a record and the CDROM_DB codes. The file's current id
 * and the selection made at run time are separate: loading fills the first, select_cdrom_type sets
 * the second, and a save writes the second. The save tests therefore depend on what was loaded and
 * selected before them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "setup/cdrom_db.h"
#include "tests/setup/data/data_machine.h"
#include "tests/support/dos_fault.h"

namespace {

using namespace setup;
using setup_test::data_machine;

// The database and labels outlive each call, so save() works on what the last load or selection
// left in db. Tests of independent texts take a new reader for each.
struct db_reader {
    data_machine m;
    cdrom_database db;
    std::vector<std::string> labels;

    int16_t load(const std::string& text) {
        m.write("CDROM.CFG", text);
        int16_t result = 0;
        m.run([&] { result = load_cdrom_database(db, "C:", labels); });
        return result;
    }
    int save() {
        int result = 0;
        m.run([&] { result = save_cdrom_current_id(db, "C:"); });
        return result;
    }
};

// The second record has its keys in another order and gives its model on a MODEM line, which still
// counts as the model. Blanks around the equals sign, doubled blanks and a comment behind a value
// are there to be dropped.
constexpr const char* TWO_TYPES =
    "; drive types\r\n"
    "# first\r\n"
    "MANU=Maker A\r\nMODEL=Fast 2X\r\nZelt=SONY CDU31A\r\nDEVICE = C:\\CDROM\\CDDRV.SYS  /D:MSCD000 /P:$ADDR ; c\r\n"
    "#second, keys in another order\r\n"
    "DEVICE=mtmcdai.sys /D:MSCD000 /P:$ADDR /I:$IRQ\r\nZelt=IDE\r\nMODEM=x\r\nMANU=B\r\n"
    "$ trailer\r\n"
    "CURRENT_ID = 2\r\n";

TEST(cdrom_db, two_types_and_the_current_one) {
    db_reader r;
    ASSERT_EQ(r.load(TWO_TYPES), 3);
    // Labels lose the blanks inside a name and join maker and model with two. "None" takes index
    // 0, so a label's index equals the id of its type.
    EXPECT_EQ(r.labels, (std::vector<std::string>{"None", "MakerA  Fast2X", "B  x"}));
    const cdrom_drive_type& a = r.db.types[0];
    EXPECT_EQ(a.kind, KIND_SONY);
    EXPECT_STREQ(a.driver_template, "C:\\CDROM\\CDDRV.SYS /D:MSCD000 /P:$ADDR");
    // The file name is the template's first word in lower case; 15 characters fit, so the "sys"
    // after the dot is lost here while the template keeps it.
    EXPECT_STREQ(a.driver_file, "c:\\cdrom\\cddrv.");  // cut to its field
    const cdrom_drive_type& b = r.db.types[1];
    EXPECT_EQ(b.id, 2);
    EXPECT_EQ(b.kind, KIND_IDE);
    EXPECT_STREQ(b.model, "x");
    EXPECT_STREQ(b.driver_file, "mtmcdai.sys");
    // Nothing has been selected yet, so this id and the lookup after it come from the file's
    // CURRENT_ID line.
    EXPECT_EQ(get_current_cdrom_id(r.db), 2);
    EXPECT_EQ(find_current_cdrom(r.db), &r.db.types[1]);
    EXPECT_EQ(select_cdrom_type(r.db, 1), KIND_SONY);
    EXPECT_EQ(get_selected_cdrom(r.db), &r.db.types[0]);
    // Ids start at 1 and there are two records, so 3 matches none; the earlier selection of type 1
    // is dropped rather than kept.
    EXPECT_EQ(select_cdrom_type(r.db, 3), KIND_NONE);
    EXPECT_EQ(get_selected_cdrom(r.db), nullptr);
    free_cdrom_database(r.db, &r.labels);
    EXPECT_TRUE(r.db.types.empty());
    EXPECT_TRUE(r.labels.empty());
}

// Blanks inside the value are ignored, so "I D E" is IDE, but case and length count: "sony" and
// "IDE2" are refused, as is an empty value.
TEST(cdrom_db, interface_kinds) {
    struct kind_case {
        const char* value;
        int16_t result;
        uint16_t kind;
    } cases[] = {
        {"SONY", 2, KIND_SONY},   {"PANASONIC", 2, KIND_PANASONIC}, {"MITSUMI", 2, KIND_MITSUMI},
        {"I D E", 2, KIND_IDE},   {"IDE2", CDROM_DB_SYNTAX, 0},     {"sony", CDROM_DB_SYNTAX, 0},
        {"", CDROM_DB_SYNTAX, 0},
    };
    for (const auto& c : cases) {
        db_reader r;
        std::string text = std::string("#\nMANU=a\nMODEL=b\nZelt=") + c.value + "\nDEVICE=NONE\n";
        EXPECT_EQ(r.load(text), c.result) << c.value;
        // A refused file leaves no record, so types[0] may be read only after a successful load.
        if (c.result > 0) {
            EXPECT_EQ(r.db.types[0].kind, c.kind) << c.value;
        }
    }
}

// A record is complete after four key lines, whichever keys they hold: MANU twice with no MODEL
// still makes one record and returns 2. A file that stops short of four returns 0, even when a
// complete record came before.
TEST(cdrom_db, file_forms) {
    struct form_case {
        const char* name;
        std::string text;
        int16_t result;
    } cases[] = {
        {"no records", "; nothing\n$\nCURRENT_ID=0\n", 1},
        {"empty file", "", 1},
        {"trailer before the last record", "#\nMANU=a\nMODEL=b\nZelt=IDE\nDEVICE=NONE\n$\n#\n", CDROM_DB_SYNTAX},
        {"unknown key line", "#\nMANU=a\nNAME=b\nZelt=IDE\nDEVICE=NONE\n", CDROM_DB_SYNTAX},
        {"line between records", "junk\n", CDROM_DB_SYNTAX},
        {"other line after the trailer", "$\nCURRENT_ID=1\nX=1\n", CDROM_DB_SYNTAX},
        {"file ends inside a record", "#\nMANU=a\nMODEL=b\nZelt=IDE\nDEVICE=NONE\n#\nMANU=c\n", 0},
        {"record without keys", "#\n", 0},
        {"a key twice counts", "#\nMANU=a\nMANU=b\nZelt=IDE\nDEVICE=NONE\n", 2},
    };
    for (const auto& c : cases) {
        db_reader r;
        EXPECT_EQ(r.load(c.text), c.result) << c.name;
        // At 1 or below no record is kept, not even complete ones read before the failure, and the
        // "None" label is absent too.
        if (c.result <= 1) {
            EXPECT_TRUE(r.db.types.empty()) << c.name;
            EXPECT_TRUE(r.labels.empty()) << c.name;
        }
    }
    db_reader r;
    int16_t result = 0;
    r.m.run([&] { result = load_cdrom_database(r.db, "C:\\NONE", r.labels); });
    EXPECT_EQ(result, CDROM_DB_NOT_FOUND);
}

TEST(cdrom_db, long_values_are_cut_to_their_fields) {
    const std::string name(30, 'n');
    // One byte of each field is for the terminating zero, so the text is cut at size minus one.
    const std::string cut_name = name.substr(0, CDROM_NAME_SIZE - 1);
    // One read holds a line's worth, so the longest template is the rest of a full line.
    const std::string longest_template(CDROM_LINE_SIZE - 1 - std::string("DEVICE=").size(), 't');
    const std::string cut_file = longest_template.substr(0, CDROM_DRIVER_SIZE - 1);
    struct cut_case {
        std::string row;  // replaces the record's row with the same key
        std::string maker, model, driver_template, driver_file;
    } cases[] = {
        {"MANU=" + name, cut_name, "b", "NONE", "none"},
        {"MODEL=" + name, "a", cut_name, "NONE", "none"},
        {"DEVICE=" + longest_template, "a", "b", longest_template, cut_file},
    };
    for (const auto& c : cases) {
        std::string text = "#\n";
        // The first four characters decide which row is replaced: "MODEL=nnn" shares "MODE" with
        // "MODEL=b" and takes its place, while the other three rows stay as they are.
        for (std::string row : {"MANU=a", "MODEL=b", "Zelt=IDE", "DEVICE=NONE"})
            text += (row.compare(0, 4, c.row, 0, 4) == 0 ? c.row : row) + "\n";
        db_reader r;
        ASSERT_EQ(r.load(text), 2) << c.row;
        const cdrom_drive_type& t = r.db.types[0];
        EXPECT_EQ(std::string(t.maker), c.maker) << c.row;
        EXPECT_EQ(std::string(t.model), c.model) << c.row;
        EXPECT_EQ(std::string(t.driver_template), c.driver_template) << c.row;
        EXPECT_EQ(std::string(t.driver_file), c.driver_file) << c.row;
    }
    // A longer row goes on in a second read, which is no key line.
    db_reader r;
    EXPECT_EQ(r.load("#\nMANU=a\nMODEL=b\nDEVICE=" + longest_template + "t\nZelt=IDE\n"), CDROM_DB_SYNTAX);
}

TEST(cdrom_db, current_id_naming_no_record) {
    db_reader r;
    // One record gives 2, and the id 7 is accepted without a check against the records. Only the
    // lookups notice: finding gives null and selecting gives KIND_NONE.
    ASSERT_EQ(r.load("#\nMANU=a\nMODEL=b\nZelt=IDE\nDEVICE=NONE\n$\nCURRENT_ID=7\n"), 2);
    EXPECT_EQ(get_current_cdrom_id(r.db), 7);
    EXPECT_EQ(find_current_cdrom(r.db), nullptr);
    EXPECT_EQ(select_cdrom_type(r.db, get_current_cdrom_id(r.db)), KIND_NONE);
}

TEST(cdrom_db, saving_rewrites_only_the_current_id_line) {
    db_reader r;
    ASSERT_EQ(r.load(TWO_TYPES), 3);
    // Nothing was selected after the load, so the save writes 0 although the file said 2.
    EXPECT_EQ(r.save(), 0);
    std::string expected = TWO_TYPES;
    // "CURRENT_ID = 2" is 14 characters long; the blanks around the equals sign must survive the
    // save.
    expected.replace(expected.find("CURRENT_ID = 2"), 14, "CURRENT_ID = 0");
    EXPECT_EQ(r.m.read("CDROM.CFG"), expected);

    select_cdrom_type(r.db, 1);
    EXPECT_EQ(r.save(), 0);
    expected.replace(expected.find("CURRENT_ID = 0"), 14, "CURRENT_ID = 1");
    EXPECT_EQ(r.m.read("CDROM.CFG"), expected);

    // A file without the line gets none.
    r.m.write("CDROM.CFG", "# x\r\n");
    EXPECT_EQ(r.save(), 0);
    EXPECT_EQ(r.m.read("CDROM.CFG"), "# x\r\n");
}

TEST(cdrom_db, failed_save_leaves_the_file) {
    db_reader r;
    r.load(TWO_TYPES);
    {
        // DOS refuses the new file's name of its own making.
        kit_test::dos_fault refused(r.m.machine().m,
                                    [](const pc::cpu_regs& call) { return call.ah() == 0x5A ? 5 : 0; });
        // The fault answers DOS function 5Ah, which creates a uniquely named file, with error 5,
        // access denied. The save must report this and must not have touched the old file by then.
        EXPECT_EQ(r.save(), -1);
    }
    EXPECT_EQ(r.m.read("CDROM.CFG"), TWO_TYPES);

    // The new file is made, and the old one steps aside, under names DOS makes
    // unique: the user's entries under the names once used stay as they are.
    db_reader s;
    s.load(TWO_TYPES);
    // A directory and a file now occupy the two fixed names, so a save that used either would fail
    // or overwrite the user's text.
    s.m.make_dir("Z_ZELTCD.OLD");
    s.m.write("Z_ZELTCD.TMP", "the user's own");
    EXPECT_EQ(s.save(), 0);
    // The bytes differ because no type was selected: the id line goes from 2 to 0.
    EXPECT_NE(s.m.read("CDROM.CFG"), TWO_TYPES);
    EXPECT_EQ(s.m.read("Z_ZELTCD.TMP"), "the user's own");
}

TEST(cdrom_db, interface_resources) {
    cdrom_database db;
    uint16_t port = 0;
    int16_t irq = 0, dma = 0;
    // No file is loaded here: a new database already answers with its own defaults, and a later
    // set replaces all three values.
    get_cdrom_resources(db, port, irq, dma);
    EXPECT_EQ(port, 0x340);
    EXPECT_EQ(irq, -1);
    EXPECT_EQ(dma, -1);
    set_cdrom_resources(db, 0x320, 10, 3);
    get_cdrom_resources(db, port, irq, dma);
    EXPECT_EQ(port, 0x320);
    EXPECT_EQ(irq, 10);
    EXPECT_EQ(dma, 3);
}

}  // namespace
