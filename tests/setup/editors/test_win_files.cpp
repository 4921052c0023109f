/*
 * Runs the editors of the Windows files on a simulated DOS machine and compares the results byte
 * for byte. The installer's update takes SYSTEM.INI first, then the MIDI map, CONTROL.INI and
 * WIN.INI; the applications' list and the later settings update are separate calls. Most tests
 * write the old files, make one call and check its code, the new text, the backup and the
 * directory's names. The tables hold text with bare line feeds, which crlf() turns into DOS line
 * ends for input and expectation alike. Codes are 0 for done, 1 for failed and, from the
 * installer's update, 2 when another card's sound drivers were removed.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>

#include "platform/dos/kernel.h"
#include "setup/win_files.h"
#include "tests/setup/editors/editors.h"

namespace {

using namespace setup;
using editors_test::crlf;
using editors_test::editor_machine;
using editors_test::fixture;
using editors_test::refused_working_file;
using editors_test::users_file;
using editors_test::windows_editor;

// The driver section as the installer appends it, with the blank line before it and the one after.
// Where a section just extended ends in a blank line of its own, two blank lines meet in the
// expected text.
const std::string DRIVER_TAIL =
    "\n[wvx16.drv]\nIOAddress=530\nInterrupt=11\nDMADAC=0\nDMAADC=1\nSingleModeDMA=Yes\nCodecType=CS4231\n\n"
    "MPU401=YES\nMPU401IO=330\nMPU401Int=9\n\n";
// These lines are added at the end of [drivers], after whatever entries of the user remain there.
const std::string DRIVERS = "aux=wvx16.drv\nmidi=wvx16.drv\nmixer=wvx16.drv\nwave=wvx16.drv\n";

TEST(windows_files, complete_system_ini_gets_the_card_driver) {
    windows_editor e;
    EXPECT_EQ(e.install(fixture("SYSTEM.INI")), 2);  // Wave= and MIDI= of another card went
    EXPECT_EQ(e.m.read("C:\\WINDOWS\\SYSTEM.INI"), fixture("SYSTEM.NEW"));
    EXPECT_EQ(e.m.read("C:\\WINDOWS\\SYSTEM.TKB"), fixture("SYSTEM.INI"));
    // Just the file and its backup: the working file in which the new text was built is gone.
    EXPECT_EQ(e.m.names_in("C:\\WINDOWS"), (std::set<std::string>{"SYSTEM.INI", "SYSTEM.TKB"}));
}

TEST(windows_files, system_ini_sections_by_their_normalised_lines) {
    struct row {
        const char* name;
        std::string old;
        std::string result;
        // 0 unless a row says otherwise; only the row with another card's wave and midi drivers
        // expects 2.
        int code = 0;
    };
    // The section as added whole at the end of a file that has none. Where [mci] exists, only its
    // CDAudio line is added, and not even that if one is there in any case of letters.
    const std::string mci = "\n[mci]\nCDAudio=mcicda.drv\n";
    // Old lines are matched by their whole normalised text, not by the file name in them. " DEVICE
    // = VADLIBD.386" goes, while device=C:\WINDOWS\SYSTEM\VSBPD.386 stays because of its path.
    // Likewise midi= goes, even with a value of 250 letters, but midimapper= is another key and
    // stays. A drivers= line in [boot] gets msmixmgr.dll appended only if it does not name it yet,
    // and [kex16c.drv] and [mpu401.drv] disappear together with their keys.
    const row rows[] = {
        {"mixer manager already loaded", "[boot]\ndrivers=msmixmgr.dll mmsystem.dll\n[drivers]\n[mci]\n",
         "[boot]\ndrivers=msmixmgr.dll mmsystem.dll\n[drivers]\n" + DRIVERS + "[mci]\nCDAudio=mcicda.drv\n\n" +
             DRIVER_TAIL},
        {"boot section without drivers line", "[boot]\nshell=progman.exe\n[drivers]\n[mci]\n",
         "[boot]\nshell=progman.exe\ndrivers=msmixmgr.dll\n\n[drivers]\n" + DRIVERS +
             "[mci]\nCDAudio=mcicda.drv\n\n" + DRIVER_TAIL},
        {"no drivers and no mci section", "[boot]\ndrivers = mmsystem.dll  \n",
         "[boot]\ndrivers = mmsystem.dll msmixmgr.dll\n[drivers]\n" + DRIVERS + DRIVER_TAIL + mci},
        {"old devices by blank-free lower-case text",
         "[386Enh]\ndevice=vsbpd.386\n DEVICE = VADLIBD.386\ndevice=C:\\WINDOWS\\SYSTEM\\VSBPD.386\n"
         "Device=VWVX16.386\n[drivers]\n[mci]\n",
         "[386Enh]\ndevice=C:\\WINDOWS\\SYSTEM\\VSBPD.386\ndevice=vwvx16.386\n\n[drivers]\n" + DRIVERS +
             "[mci]\nCDAudio=mcicda.drv\n\n" + DRIVER_TAIL},
        {"sound drivers of another card",
         "[drivers]\nwave=sndblst.drv\nmidi=" + std::string(250, 'm') + "\nmidimapper=midimap.drv\n[mci]\n",
         "[drivers]\nmidimapper=midimap.drv\n" + DRIVERS + "[mci]\nCDAudio=mcicda.drv\n\n" + DRIVER_TAIL, 2},
        {"old driver sections go", "[kex16c.drv]\nx=1\n[mpu401.drv]\ny=2\n[drivers]\n[mci]\ncdaudio=cd.drv\n",
         "[drivers]\n" + DRIVERS + "[mci]\ncdaudio=cd.drv\n" + DRIVER_TAIL},
    };
    for (const row& r : rows) {
        // A new machine for each row, so no backup or result of the row before can be mistaken for
        // this one's.
        windows_editor e;
        EXPECT_EQ(e.install(crlf(r.old)), r.code) << r.name;
        EXPECT_EQ(e.m.read("C:\\WINDOWS\\SYSTEM.INI"), crlf(r.result)) << r.name;
    }
}

TEST(windows_files, modem_lines_stay_while_the_kit_has_a_modem) {
    windows_editor e;
    e.lists.custom.modem = 1;
    const std::string modem = "[386Enh]\n;Zelt617 COMM Interface. Please do not remove/modify this line\n"
                              "COM2Irq=3\nCOM2Base=02F8\n";
    // The marker and both COM lines pass through unchanged; the device line still goes in after
    // them, at the end of [386Enh].
    EXPECT_EQ(e.install(crlf(modem + "[drivers]\n[mci]\n")), 0);
    EXPECT_EQ(e.m.read("C:\\WINDOWS\\SYSTEM.INI"),
              crlf(modem + "device=vwvx16.386\n\n[drivers]\n" + DRIVERS + "[mci]\nCDAudio=mcicda.drv\n\n" +
                   DRIVER_TAIL));
}

TEST(windows_files, midi_map_and_control_ini_follow_system_ini) {
    windows_editor e;
    e.m.write("C:\\WINDOWS\\SYSTEM\\MIDIMAP.CFG", "user map");
    e.m.write("C:\\WINDOWS\\SYSTEM\\MIDIMAP.TKB", "card map");
    e.m.write("C:\\WINDOWS\\CONTROL.INI", "[current]\r\ncolor schemes=Windows Default\r\n");
    e.m.write("C:\\WINDOWS\\WIN.INI", "[windows]\r\nrun=c:\\tools\\x.exe\r\n");
    // With false and true as flags WIN.INI's run= is rewritten; with the first flag true as well,
    // as in the next test, the files in use are left alone.
    EXPECT_EQ(e.install(fixture("SYSTEM.INI"), false, true), 2);
    // The two maps have changed places: the card's is in use and the user's is kept under the
    // backup name. The third name needed for the exchange must not remain.
    EXPECT_EQ(e.m.read("C:\\WINDOWS\\SYSTEM\\MIDIMAP.CFG"), "card map");
    EXPECT_EQ(e.m.read("C:\\WINDOWS\\SYSTEM\\MIDIMAP.TKB"), "user map");
    EXPECT_EQ(e.m.names_in("C:\\WINDOWS\\SYSTEM"), (std::set<std::string>{"MIDIMAP.CFG", "MIDIMAP.TKB"}));
    // A CONTROL.INI without [drivers.desc] gets no descriptions, but a backup.
    EXPECT_EQ(e.m.read("C:\\WINDOWS\\CONTROL.INI"), "[current]\r\ncolor schemes=Windows Default\r\n");
    EXPECT_TRUE(e.m.exists("C:\\WINDOWS\\CONTROL.TKB"));
    EXPECT_EQ(e.m.read("C:\\WINDOWS\\WIN.INI"), "[windows]\r\nrun=C:\\KEX16\\tuneup.exe\r\n");
}

TEST(windows_files, backup_only_changes_nothing_in_use) {
    windows_editor e;
    e.m.write("C:\\WINDOWS\\SYSTEM\\MIDIMAP.CFG", "user map");
    e.m.write("C:\\WINDOWS\\SYSTEM\\MIDIMAP.TKB", "card map");
    const std::string control = "[drivers.desc]\r\nmciseq.drv=MIDI Sequencer\r\n";
    e.m.write("C:\\WINDOWS\\CONTROL.INI", control);
    e.m.write("C:\\WINDOWS\\WIN.INI", "[windows]\r\nrun=x.exe\r\n");
    // The first flag turns the roles round: files in use stay, and the edited text is written
    // under the backup name instead. SYSTEM.TKB therefore holds the new version here and not the
    // old one. The code is still 2, as it tells what was found in the text.
    EXPECT_EQ(e.install(fixture("SYSTEM.INI"), true, true), 2);
    EXPECT_EQ(e.m.read("C:\\WINDOWS\\WIN.INI"), "[windows]\r\nrun=x.exe\r\n");
    EXPECT_EQ(e.m.read("C:\\WINDOWS\\SYSTEM.INI"), fixture("SYSTEM.INI"));
    EXPECT_EQ(e.m.read("C:\\WINDOWS\\SYSTEM.TKB"), fixture("SYSTEM.NEW"));
    EXPECT_EQ(e.m.read("C:\\WINDOWS\\SYSTEM\\MIDIMAP.CFG"), "user map");
    EXPECT_EQ(e.m.read("C:\\WINDOWS\\CONTROL.INI"), control);
    // The descriptions are added here too, but only in the copy under the backup name.
    EXPECT_EQ(e.m.read("C:\\WINDOWS\\CONTROL.TKB"),
              crlf("[drivers.desc]\nmciseq.drv=MIDI Sequencer\nwvx16.drv=Sound Card Audio Driver\n"
                   "vwvx16.386=Sound Card Virtual Device\n"));
}

TEST(windows_files, no_system_ini_is_a_failed_write) {
    windows_editor none;
    // The machine has no Windows files at all, and a SYSTEM.INI that cannot be read counts the
    // same as one that cannot be written.
    EXPECT_EQ(update_windows_files("C:\\WINDOWS", "C:\\KEX16", false, false, none.lists, none.v), 1);
}

TEST(windows_files, midi_map_that_cannot_move_stays_in_use) {
    windows_editor e;
    e.m.write("C:\\WINDOWS\\SYSTEM\\MIDIMAP.CFG", "user map");
    e.m.write("C:\\WINDOWS\\SYSTEM\\MIDIMAP.TKB", "card map");
    // The second name DOS is asked to make up, after SYSTEM.INI's new file: the map's own.
    refused_working_file refused(e.m, 2);
    // The same SYSTEM.INI gives 2 when all goes well; a failure takes precedence over the note
    // about removed drivers.
    EXPECT_EQ(e.install(fixture("SYSTEM.INI")), 1);
    EXPECT_EQ(e.m.read("C:\\WINDOWS\\SYSTEM\\MIDIMAP.CFG"), "user map");
    EXPECT_EQ(e.m.read("C:\\WINDOWS\\SYSTEM\\MIDIMAP.TKB"), "card map");
    EXPECT_EQ(e.m.names_in("C:\\WINDOWS\\SYSTEM"), (std::set<std::string>{"MIDIMAP.CFG", "MIDIMAP.TKB"}));
}

// The last step, the user's map going to the backup name, refused: the update
// is told as failed, and the user's map is back in use when DOS lets the
// card's map back under the backup name, else kept under the name DOS made up.
TEST(windows_files, midi_map_whose_last_rename_fails_is_told_and_put_back) {
    struct row {
        const char* name;
        int refused;  // renames onto MIDIMAP.TKB refused, from the first
        const char* in_use;
        const char* backup;
    };
    // With 1, the user's map is refused the backup name, then the card's map gets it back, which
    // frees MIDIMAP.CFG for the user's. With 99, the card's map is refused too and has to stay in
    // use, so the user's map remains under the made-up name.
    const row rows[] = {
        {"the card's map can step back", 1, "user map", "card map"},
        {"nothing may go to the backup name", 99, "card map", nullptr},
    };
    for (const row& r : rows) {
        windows_editor e;
        e.m.write("C:\\WINDOWS\\SYSTEM\\MIDIMAP.CFG", "user map");
        e.m.write("C:\\WINDOWS\\SYSTEM\\MIDIMAP.TKB", "card map");
        // Counts only renames onto the backup name, as the comparison before it must hold first.
        // For a limit of 1 the first such call sees 0 < 1 and fails, the second sees 1 < 1 and
        // goes through.
        int refused = 0;
        kit_test::dos_fault fault(e.m.tm.m, [&](const pc::cpu_regs& call) {
            // DOS function 56h renames a file, with the new name at ES:DI. Other calls get 0 here
            // and run as usual, so only the chosen renames fail, with DOS error 5, access denied.
            if (call.ah() != 0x56) return 0;
            std::string to = pc::dos_read_asciiz(e.m.tm.m.mem, pc::make_far(call.es, call.di), 128);
            // DOS takes names in any case, so the name is compared in capitals. The cast matters
            // because toupper is undefined for negative char values.
            for (char& c : to) c = char(std::toupper(static_cast<unsigned char>(c)));
            return to == "C:\\WINDOWS\\SYSTEM\\MIDIMAP.TKB" && refused++ < r.refused ? 5 : 0;
        });
        EXPECT_EQ(e.install(fixture("SYSTEM.INI")), 1) << r.name;
        EXPECT_EQ(e.m.read("C:\\WINDOWS\\SYSTEM\\MIDIMAP.CFG"), r.in_use) << r.name;
        std::set<std::string> names = e.m.names_in("C:\\WINDOWS\\SYSTEM");
        if (r.backup) {
            EXPECT_EQ(e.m.read("C:\\WINDOWS\\SYSTEM\\MIDIMAP.TKB"), r.backup) << r.name;
            EXPECT_EQ(names, (std::set<std::string>{"MIDIMAP.CFG", "MIDIMAP.TKB"})) << r.name;
        } else {
            // With the map in use taken out, the one name left must be the made-up one. The size
            // is asserted before the name is read, since begin() of an empty set must not be
            // dereferenced.
            names.erase("MIDIMAP.CFG");
            ASSERT_EQ(names.size(), 1u) << r.name;
            EXPECT_EQ(e.m.read("C:\\WINDOWS\\SYSTEM\\" + *names.begin()), "user map") << r.name;
        }
    }
}

TEST(control_ini, descriptions_replace_and_extend_drivers_desc) {
    windows_editor e;
    // "WVX16.DRV = Old" has the same key as the new description once normalised, so it is dropped
    // rather than changed in place. Both new lines then go in right before [other], after the
    // blank line that closed the section.
    e.m.write("C:\\WINDOWS\\CONTROL.INI",
              crlf("[drivers.desc]\nWVX16.DRV = Old\nmciseq.drv=MIDI Sequencer\n\n[other]\nx=1\n"));
    EXPECT_EQ(update_control_ini("C:\\WINDOWS", false, e.lists), 0);
    EXPECT_EQ(e.m.read("C:\\WINDOWS\\CONTROL.INI"),
              crlf("[drivers.desc]\nmciseq.drv=MIDI Sequencer\n\nwvx16.drv=Sound Card Audio Driver\n"
                   "vwvx16.386=Sound Card Virtual Device\n[other]\nx=1\n"));

    // Nothing to describe: nothing opened.
    e.lists.control_ini.clear();
    EXPECT_EQ(update_control_ini("C:\\NOWHERE", false, e.lists), 0);
}

TEST(win_ini, run_line_starts_the_windows_set_up_once) {
    struct row {
        const char* name;
        std::string old;
        std::string result;
    };
    // Only run= inside [windows] counts, whatever the case of the section's name; the one in
    // [Desktop] is kept. A missing line is added before the next header, followed by a blank line.
    // A file without the section is left as it is, and that is no failure.
    const row rows[] = {
        {"run line replaced", "[windows]\nload=\nrun=c:\\tools\\x.exe\n[Desktop]\nrun=keep\n",
         "[windows]\nload=\nrun=C:\\KEX16\\tuneup.exe\n[Desktop]\nrun=keep\n"},
        {"run line added before the next section", "[Windows]\nload=\n[Desktop]\n",
         "[Windows]\nload=\nrun=C:\\KEX16\\tuneup.exe\n\n[Desktop]\n"},
        {"no windows section", "[Desktop]\nrun=keep\n", "[Desktop]\nrun=keep\n"},
    };
    for (const row& r : rows) {
        editor_machine m;
        m.write("C:\\WINDOWS\\WIN.INI", crlf(r.old));
        EXPECT_EQ(update_win_ini("C:\\KEX16", "C:\\WINDOWS"), 0) << r.name;
        EXPECT_EQ(m.read("C:\\WINDOWS\\WIN.INI"), crlf(r.result)) << r.name;
    }
    editor_machine m;
    m.write("C:\\WINDOWS\\WIN.INI", "[windows]\r\n");
    // The first working file is the new WIN.INI. Without it the editor must report 1 and leave the
    // old text alone.
    refused_working_file refused(m, 1);
    EXPECT_EQ(update_win_ini("C:\\KEX16", "C:\\WINDOWS"), 1);
    EXPECT_EQ(m.read("C:\\WINDOWS\\WIN.INI"), "[windows]\r\n");
    EXPECT_EQ(m.names_in("C:\\WINDOWS"), std::set<std::string>{"WIN.INI"});
}

TEST(custom_apps, list_points_at_the_home_directory_and_goes_to_windows) {
    editor_machine m;
    // Two PATH lines in different spelling: both go, as does the blank line, and a single PATH=
    // with the home directory is put at the end.
    m.write("C:\\KEX16\\WINAPP\\CUSTAPP0.INI", crlf("[apps]\nPATH=C:\\OLD\n\nMixer=tkmixer.exe\nPath = D:\\X\n"));
    m.write("C:\\WINDOWS\\CUSTAPP0.INI", "old");
    EXPECT_EQ(install_custom_apps("C:\\KEX16", "C:\\WINDOWS"), 0);
    const std::string list = crlf("[apps]\nMixer=tkmixer.exe\nPATH=C:\\KEX16\n");
    EXPECT_EQ(m.read("C:\\KEX16\\WINAPP\\CUSTAPP0.INI"), list);
    // The finished list replaces the older copy in the Windows directory, so the two are the same
    // afterwards.
    EXPECT_EQ(m.read("C:\\WINDOWS\\CUSTAPP0.INI"), list);
    EXPECT_EQ(m.names_in("C:\\KEX16\\WINAPP"), std::set<std::string>{"CUSTAPP0.INI"});

    // A Windows directory that would bend the copy command is not used.
    EXPECT_EQ(install_custom_apps("C:\\KEX16", "C:\\WINDOWS > C:\\X"), 1);
    EXPECT_FALSE(m.exists("C:\\X"));
    // No list in the home directory: there is nothing to edit or copy, and the call fails.
    EXPECT_EQ(install_custom_apps("C:\\NONE", "C:\\WINDOWS"), 1);
}

// The settings update: resources from the current settings, modem of the kit on.
struct settings_editor {
    editor_machine m;
    setup_settings s;

    // The values show up in the expected texts below: ports are written in hexadecimal without a
    // prefix, interrupts in decimal. So 0x604 becomes IOAddress=604 and 10 becomes Interrupt=10, a
    // 0 in ROW_MPU401 gives MPU401=NO, and port 0x2F8 with interrupt 3 gives COM2Base=02F8 and
    // COM2Irq=3.
    settings_editor() {
        init_settings_defaults(s);
        std::snprintf(s.windows_dir, sizeof s.windows_dir, "C:\\WINDOWS");
        std::snprintf(s.backup_ext, sizeof s.backup_ext, "tkb");
        s.modem_option = 1;
        s.table[ROW_PORT2].current = 0x604;
        s.table[ROW_IRQ2].current = 10;
        s.table[ROW_DRQ2].current = 1;
        s.table[ROW_DRQ3].current = 0;
        s.table[ROW_MPU401].current = 0;
        s.table[ROW_PORT3].current = 0x300;
        s.table[ROW_IRQ3].current = 5;
        s.table[ROW_COMM].current = 1;
        s.table[ROW_COMM_PORT].current = 0x2F8;
        s.table[ROW_COMM_IRQ].current = 3;
    }
    // Reads s at the time of the call, so a test changes its settings first. The file goes to
    // C:\WINDOWS even if s.windows_dir names something else.
    int update(const std::string& old) {
        m.write("C:\\WINDOWS\\SYSTEM.INI", old);
        return update_system_ini(s);
    }
};

// The editor finds the COM lines by this text, so it must match the editor's own wording exactly.
const std::string MARKER = ";Zelt617 COMM Interface. Please do not remove/modify this line\n";

TEST(settings_update, driver_keys_and_com_lines_take_the_settings) {
    struct row {
        const char* name;
        std::string old;
        std::string result;
        // Goes into the table's ROW_COMM, the modem's setting. modem_option, which says whether
        // the kit has a modem at all, stays 1 for these rows.
        bool modem_on = true;
    };
    // Keys that exist are replaced where they stand, so Other=1 keeps its place, and missing ones
    // are added at the section's end. That holds for IOAddress, Interrupt, DMADAC and DMAADC; the
    // MPU401 keys are replaced if present but not added. COM lines after the marker are rewritten
    // whatever port they named, COM4Irq=9 becoming COM2Irq=3. With the modem off they become COM0
    // with empty values. A marker added by the editor brings both COM lines and a blank line.
    const row rows[] = {
        {"keys replaced, missing ones added at the next header",
         "[wvx16.drv]\nInterrupt = 7\nMPU401=YES\nMPU401IO=330\nmpu401int=9\nOther=1\n[x]\n",
         "[wvx16.drv]\nInterrupt=10\nMPU401=NO\nMPU401IO=300\nMPU401Int=5\nOther=1\n"
         "IOAddress=604\nDMADAC=1\nDMAADC=0\n[x]\n"},
        {"driver section last in the file", "[wvx16.drv]\nioaddress=530\n",
         "[wvx16.drv]\nIOAddress=604\nInterrupt=10\nDMADAC=1\nDMAADC=0\n"},
        {"no driver section: nothing added", "[x]\ny=1\n", "[x]\ny=1\n"},
        {"modem on", "[386Enh]\n" + MARKER + "COM4Irq=9\nx=1\nCOM4Base=02E8\ny=2\n",
         "[386Enh]\n" + MARKER + "COM2Irq=3\nx=1\nCOM2Base=02F8\ny=2\n"},
        {"modem off", "[386Enh]\n" + MARKER + "COM2Irq=3\nCOM2Base=02F8\n",
         "[386Enh]\n" + MARKER + "COM0Irq=\nCOM0Base=\n", false},
        {"marker missing: inserted before the next header", "[386Enh]\nx=1\n[wvx16.drv]\n",
         "[386Enh]\nx=1\n" + MARKER + "COM2Irq=3\nCOM2Base=02F8\n\n[wvx16.drv]\nIOAddress=604\nInterrupt=10\n"
         "DMADAC=1\nDMAADC=0\n"},
        {"marker without COM lines", "[386Enh]\n" + MARKER + "[x]\n",
         "[386Enh]\n" + MARKER + "COM2Irq=3\nCOM2Base=02F8\n[x]\n"},
        {"386enh last in the file", "[386Enh]\nx=1\n", "[386Enh]\nx=1\n" + MARKER + "COM2Irq=3\nCOM2Base=02F8\n\n"},
        {"386enh right after the driver section", "[wvx16.drv]\n[386Enh]\n",
         "[wvx16.drv]\nIOAddress=604\nInterrupt=10\nDMADAC=1\nDMAADC=0\n[386Enh]\n" + MARKER +
             "COM2Irq=3\nCOM2Base=02F8\n\n"},
    };
    for (const row& r : rows) {
        settings_editor e;
        e.s.table[ROW_COMM].current = r.modem_on ? 1 : 0;
        EXPECT_EQ(e.update(crlf(r.old)), 0) << r.name;
        EXPECT_EQ(e.m.read("C:\\WINDOWS\\SYSTEM.INI"), crlf(r.result)) << r.name;
        // The backup is expected in each row, also in the one where the editor finds nothing to
        // change.
        EXPECT_EQ(e.m.read("C:\\WINDOWS\\SYSTEM.TKB"), crlf(r.old)) << r.name;
    }
}

TEST(settings_update, kit_without_modem_leaves_386enh_alone) {
    settings_editor e;
    // The same kind of file gets the marker and COM lines when this is 1; with 0 the section
    // passes through untouched.
    e.s.modem_option = 0;
    EXPECT_EQ(e.update("[386Enh]\r\nx=1\r\n[y]\r\n"), 0);
    EXPECT_EQ(e.m.read("C:\\WINDOWS\\SYSTEM.INI"), "[386Enh]\r\nx=1\r\n[y]\r\n");
}

TEST(settings_update, no_windows_or_a_failed_write_changes_nothing) {
    settings_editor e;
    std::snprintf(e.s.windows_dir, sizeof e.s.windows_dir, "No Windows Installed");
    // update() has put a SYSTEM.INI in C:\WINDOWS, so the 1 comes from the directory in the
    // settings, which does not exist.
    EXPECT_EQ(e.update("[wvx16.drv]\r\n"), 1);

    settings_editor f;
    {
        refused_working_file refused(f.m, 1);
        EXPECT_EQ(f.update("[wvx16.drv]\r\n"), 1);
    }
    EXPECT_EQ(f.m.read("C:\\WINDOWS\\SYSTEM.INI"), "[wvx16.drv]\r\n");
    // Neither a working file nor a backup was left, as the failure came before the old file was
    // moved.
    EXPECT_EQ(f.m.names_in("C:\\WINDOWS"), std::set<std::string>{"SYSTEM.INI"});

    settings_editor g;
    EXPECT_EQ(update_system_ini(g.s), 1);  // no SYSTEM.INI
}

}  // namespace

namespace {

TEST(windows_files, unterminated_last_lines_stay_apart_from_added_ones) {
    {
        // The last section without a line end, then the card's driver section.
        windows_editor e;
        // Either 0 or 2 will do; only a failed write would make the text below meaningless.
        ASSERT_NE(e.install("[boot]\r\ndrivers=mmsystem.dll\r\n[mci]\r\nWaveAudio=mciwave.drv"), 1);
        const std::string out = e.m.read("C:\\WINDOWS\\SYSTEM.INI");
        // The last line must get its own line end first, or the added CDAudio line would run on
        // from mciwave.drv and spoil both entries.
        EXPECT_NE(out.find("WaveAudio=mciwave.drv\r\n"), std::string::npos) << out;
    }
    {
        editor_machine m;
        m.write("C:\\KEX16\\WINAPP\\CUSTAPP0.INI", "[apps]\r\nMixer=tkmixer.exe");
        EXPECT_EQ(install_custom_apps("C:\\KEX16", "C:\\WINDOWS"), 0);
        // The same for the list: PATH= starts a new line and is not glued to tkmixer.exe.
        EXPECT_EQ(m.read("C:\\KEX16\\WINAPP\\CUSTAPP0.INI"), crlf("[apps]\nMixer=tkmixer.exe\nPATH=C:\\KEX16\n"));
    }
}

// The user's own files under names the Windows editors might give their new
// versions, or the MIDI map in use on its way, stay byte for byte, and no
// working file stays: the installer's Windows update, the applications'
// list, then the settings update.
TEST(windows_files, users_files_named_like_working_files_stay) {
    const users_file files[] = {{"C:\\WINDOWS\\ZELT203.TMP"}, {"C:\\WINDOWS\\ZELT203.WIN"},
                                {"C:\\WINDOWS\\ZELT.TMP"}, {"C:\\WINDOWS\\SYSTEM\\MIDIMAP.OLD"},
                                {"C:\\KEX16\\WINAPP\\ZELT203.LST"}};
    windows_editor e;
    for (const users_file& f : files) e.m.write(f.path, f.bytes());
    e.m.write("C:\\WINDOWS\\SYSTEM.INI", fixture("SYSTEM.INI"));
    e.m.write("C:\\WINDOWS\\SYSTEM\\MIDIMAP.CFG", "user map");
    e.m.write("C:\\WINDOWS\\SYSTEM\\MIDIMAP.TKB", "card map");
    e.m.write("C:\\WINDOWS\\CONTROL.INI", "[drivers.desc]\r\n");
    e.m.write("C:\\WINDOWS\\WIN.INI", "[windows]\r\nrun=x.exe\r\n");
    e.m.write("C:\\KEX16\\WINAPP\\CUSTAPP0.INI", "[apps]\r\n");
    // Listed once everything is in place, so that what the three calls add can be named exactly
    // below.
    std::set<std::string> windows = e.m.names_in("C:\\WINDOWS"), system = e.m.names_in("C:\\WINDOWS\\SYSTEM"),
                          winapp = e.m.names_in("C:\\KEX16\\WINAPP");

    // The order matters: the settings update has to find the SYSTEM.INI that the installer's
    // update has written.
    EXPECT_EQ(update_windows_files("C:\\WINDOWS", "C:\\KEX16", false, true, e.lists, e.v), 2);
    EXPECT_EQ(install_custom_apps("C:\\KEX16", "C:\\WINDOWS"), 0);
    setup_settings s;
    init_settings_defaults(s);
    std::snprintf(s.windows_dir, sizeof s.windows_dir, "C:\\WINDOWS");
    // An extension of its own keeps the installer's backup from being replaced, so both earlier
    // versions can be checked: SYSTEM.TKB is the user's original and SYSTEM.TK2 the installer's
    // result.
    std::snprintf(s.backup_ext, sizeof s.backup_ext, "tk2");
    EXPECT_EQ(update_system_ini(s), 0);

    EXPECT_EQ(e.m.read("C:\\WINDOWS\\SYSTEM.TKB"), fixture("SYSTEM.INI"));
    EXPECT_EQ(e.m.read("C:\\WINDOWS\\SYSTEM.TK2"), fixture("SYSTEM.NEW"));
    EXPECT_EQ(e.m.read("C:\\WINDOWS\\SYSTEM\\MIDIMAP.CFG"), "card map");
    EXPECT_EQ(e.m.read("C:\\WINDOWS\\SYSTEM\\MIDIMAP.TKB"), "user map");
    EXPECT_NE(e.m.read("C:\\WINDOWS\\CONTROL.INI").find("wvx16.drv=Sound Card Audio Driver"), std::string::npos);
    EXPECT_EQ(e.m.read("C:\\WINDOWS\\WIN.INI"), "[windows]\r\nrun=C:\\KEX16\\tuneup.exe\r\n");
    EXPECT_EQ(e.m.read("C:\\KEX16\\WINAPP\\CUSTAPP0.INI"), "[apps]\r\nPATH=C:\\KEX16\r\n");
    for (const users_file& f : files) EXPECT_EQ(e.m.read(f.path), f.bytes()) << f.path;
    // The only new names allowed: three backups and the copied list. WIN.INI is changed without a
    // backup, so no WIN.TKB is expected.
    windows.insert({"SYSTEM.TKB", "SYSTEM.TK2", "CONTROL.TKB", "CUSTAPP0.INI"});
    EXPECT_EQ(e.m.names_in("C:\\WINDOWS"), windows) << "no working file stays";
    // Exchanging the maps alters what the two names hold but not the names, and the list in WINAPP
    // is rewritten under its own name.
    EXPECT_EQ(e.m.names_in("C:\\WINDOWS\\SYSTEM"), system) << "no working file stays";
    EXPECT_EQ(e.m.names_in("C:\\KEX16\\WINAPP"), winapp) << "no working file stays";
}

TEST(windows_files, a_backup_holding_the_users_map_survives_any_number_of_installations) {
    windows_editor e;
    e.m.write("C:\\WINDOWS\\SYSTEM\\MIDIMAP.CFG", "user map");
    // The first run has the user's map in use and must exchange the two. From the second on the
    // backup already holds the user's map and the card's is in use; another exchange would put the
    // user's map back in use and the card's in the backup.
    for (int run = 1; run <= 3; ++run) {
        // As the driver copy leaves them: the card's map unpacked in the home
        // directory, and in SYSTEM under the backup name on a first installation.
        e.m.write("C:\\KEX16\\WINDRV\\MIDIMAP.CFG", "card map");
        if (run == 1) e.m.write("C:\\WINDOWS\\SYSTEM\\MIDIMAP.TKB", "card map");
        else e.m.write("C:\\WINDOWS\\SYSTEM\\MIDIMAP.CFG", "card map");
        // install writes the original SYSTEM.INI again each time, so each run removes the other
        // card's drivers anew and returns 2.
        EXPECT_EQ(e.install(fixture("SYSTEM.INI")), 2) << run;
        EXPECT_EQ(e.m.read("C:\\WINDOWS\\SYSTEM\\MIDIMAP.CFG"), "card map") << run;
        EXPECT_EQ(e.m.read("C:\\WINDOWS\\SYSTEM\\MIDIMAP.TKB"), "user map") << run;
    }
}

}  // namespace
