// The editors on mutated system files: none may crash, overrun or leave the
// sanitizers a finding, and each keeps the old file byte for byte as its backup.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "setup/dos_files.h"
#include "setup/win_files.h"
#include "tests/fuzz/mutator.h"
#include "tests/setup/editors/editor_machine.h"

namespace {

using namespace setup;
using editors_test::editor_machine;
using editors_test::fixture;

constexpr int ROUNDS = 400;

std::string text_of(const fuzz::bytes& b) { return std::string(b.begin(), b.end()); }

// One machine serves the whole run, so from the second input on the backups of the input before
// already exist, and each editor has to replace them with the current text.
TEST(fuzz, dos_files) {
    editor_machine m;
    m.write("C:\\DOS\\MSCDEX.EXE", "x");
    std::vector<install_line_entry> lines(1);
    std::snprintf(lines[0].text, sizeof lines[0].text, "AUDPREP1 /b");
    lines[0].add = 1;
    cdrom_database db;
    cdrom_drive_type t;
    std::snprintf(t.driver_template, sizeof t.driver_template, "mtmcdai.sys /P:$ADDR /I:$IRQ /D:$DMA");
    std::snprintf(t.driver_file, sizeof t.driver_file, "mtmcdai.sys");
    t.kind = KIND_MITSUMI;
    t.id = 1;
    db.types = {t};
    db.selected_id = 1;
    db.current_id = 1;
    dos_file_values v;
    v.home_dir = "C:\\KEX16";
    v.home_variable = "TONEKIT";
    v.backup_ext = "tkb";
    // v keeps pointers to lines and db, not copies, so both must outlive the fuzz::run call below.
    v.autoexec_lines = &lines;
    v.cdrom = &db;
    std::vector<fuzz::bytes> seeds = {fuzz::from_string(fixture("AUTOEXEC.BAT")),
                                      fuzz::from_string(fixture("CONFIG.SYS"))};
    // The same mutated text goes to both editors, so a CONFIG.SYS seed is also tried as
    // AUTOEXEC.BAT and the other way round. A failed ASSERT_EQ leaves only this lambda, not the
    // test.
    fuzz::run(seeds, ROUNDS, [&](const fuzz::bytes& input) {
        const std::string old = text_of(input);
        m.write("C:\\AUTOEXEC.BAT", old);
        ASSERT_EQ(update_autoexec_bat(v, "2", false, true), 0);
        ASSERT_EQ(m.read("C:\\AUTOEXEC.TKB"), old);
        m.write("C:\\CONFIG.SYS", old);
        ASSERT_EQ(update_config_sys(v, false), 0);
        ASSERT_EQ(m.read("C:\\CONFIG.TKB"), old);
    });
}

TEST(fuzz, windows_files) {
    editor_machine m;
    install_lists lists;
    std::snprintf(lists.custom.windrv, sizeof lists.custom.windrv, "wvx16.drv");
    std::snprintf(lists.custom.vxd, sizeof lists.custom.vxd, "vwvx16.386");
    std::snprintf(lists.custom.backup, sizeof lists.custom.backup, "tkb");
    // With an empty list update_control_ini opens nothing; one entry is needed for CONTROL.TKB to
    // be written and checked.
    lists.control_ini.resize(1);
    std::snprintf(lists.control_ini[0].key, CONTROL_KEY_SIZE, "wvx16.drv");
    windows_driver_values v;
    setup_settings s;
    init_settings_defaults(s);
    std::snprintf(s.windows_dir, sizeof s.windows_dir, "C:\\WINDOWS");
    // Differs from the installer's "tkb", so the two SYSTEM.INI backups of one input do not
    // overwrite each other.
    std::snprintf(s.backup_ext, sizeof s.backup_ext, "old");
    s.modem_option = 1;
    std::vector<fuzz::bytes> seeds = {fuzz::from_string(fixture("SYSTEM.INI"))};
    fuzz::run(seeds, ROUNDS, [&](const fuzz::bytes& input) {
        const std::string old = text_of(input);
        m.write("C:\\WINDOWS\\SYSTEM.INI", old);
        m.write("C:\\WINDOWS\\CONTROL.INI", old);
        m.write("C:\\WINDOWS\\WIN.INI", old);
        int result = update_windows_files("C:\\WINDOWS", "C:\\KEX16", false, true, lists, v);
        // 2 means sound drivers of another card were taken out, which depends on the mutated text;
        // 1 would be a failed write.
        ASSERT_TRUE(result == 0 || result == 2);
        ASSERT_EQ(m.read("C:\\WINDOWS\\SYSTEM.TKB"), old);
        ASSERT_EQ(m.read("C:\\WINDOWS\\CONTROL.TKB"), old);
        // The installer has just rewritten SYSTEM.INI, so the mutated text is put back before the
        // settings update gets its turn.
        m.write("C:\\WINDOWS\\SYSTEM.INI", old);
        ASSERT_EQ(update_system_ini(s), 0);
        ASSERT_EQ(m.read("C:\\WINDOWS\\SYSTEM.OLD"), old);
    });
}

}  // namespace
