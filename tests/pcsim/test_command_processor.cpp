// The command processor and batch files on a lean machine.
#include <gtest/gtest.h>

#include "platform/dossys/command/command.h"
#include "platform/dos/kernel.h"
#include "platform/dosrt/dos.h"
#include "tests/support/machine_fixture.h"

namespace {

// Each test gets its own machine, so environment changes, files and batch depth do not leak from
// one test to the next.
class command_processor : public ::testing::Test {
protected:
    kit_test::test_machine tm{{.command_processor = true}};
    // Declared after tm because members initialise in declaration order and this reference is
    // taken from tm.m.
    pc::command_processor_state& st = pc::command_processor_of(tm.m);

    // Clearing the console first makes the result the output of this one line. The return code is
    // dropped here; tests that check it call pc::run_command_line themselves.
    std::string run(const std::string& line) {
        tm.console.clear();
        pc::run_command_line(tm.m, line);
        return tm.console;
    }
    // The text goes to the same C:\T.BAT on each call, so a second call in a test replaces the
    // first batch file. The path passed here is also what %0 expands to.
    std::string batch(const std::string& text, const std::vector<std::string>& args = {}) {
        tm.write("C:\\T.BAT", text);
        tm.console.clear();
        EXPECT_TRUE(pc::run_batch_file(tm.m, "C:\\T.BAT", args));
        return tm.console;
    }
};

TEST_F(command_processor, batch_lines_expand_variables_and_arguments) {
    // The variable name holds a blank and is looked up in two other spellings, so names match
    // without regard to case and may contain spaces.
    std::string out = batch(
        "@echo off\r\n"
        "set Kit Var=one two\r\n"
        "echo [%KIT VAR%] [%kit var%] [%UNSET%] 100%% %0 %1 %2 %9\r\n"
        ":label\r\n"
        "rem %KIT VAR%\r\n"
        "echo.\r\n"
        "echo\r\n",
        {"first", "second"});
    // %UNSET% becomes nothing, 100%% becomes 100%, and %9 has no argument behind it. The blank
    // left before %9 is dropped too, so the line ends right after "second". A bare echo reports
    // the state, while "echo." prints an empty line.
    EXPECT_EQ(out, "[one two] [one two] [] 100% C:\\T.BAT first second\r\n\r\nECHO is off\r\n");
    // The log holds lines after expansion and without the leading @. It includes lines that echo
    // off keeps from the screen, but not the label.
    EXPECT_EQ(st.log, (std::vector<std::string>{"echo off", "set Kit Var=one two",
                                                "echo [one two] [one two] [] 100% C:\\T.BAT first second",
                                                "rem one two", "echo.", "echo"}));
}

TEST_F(command_processor, echo_on_shows_each_line_after_the_prompt) {
    // With echo on, an empty line and the prompt come before the command. The @ line shows
    // neither, just its output.
    EXPECT_EQ(batch("echo hi\r\n@echo quiet\r\n"), "\r\nC:\\>echo hi\r\nhi\r\nquiet\r\n");
}

// As DOS reads them: CR LF, LF or a CR alone ends a line, ^Z ends the file, and
// a line longer than the command processor keeps loses its end, not the next line.
TEST_F(command_processor, batch_lines_end_at_cr_lf_lf_or_a_cr_alone) {
    for (const std::string end : {"\r\n", "\n", "\r"}) {
        // The doubled line end makes an empty line, which prints nothing. The long line is 5 +
        // 5000 characters; 4096 are kept, which leaves 4096 - 5 = 4091 x's. The text before ^Z on
        // its own line still runs.
        std::string text = "@echo off" + end + "echo one" + end + end + "echo " + std::string(5000, 'x') + end +
                           "echo two" + end + "echo three\x1A" + end + "echo never" + end;
        EXPECT_EQ(batch(text), "one\r\n" + std::string(4091, 'x') + "\r\ntwo\r\nthree\r\n")
            << "line end " << (end == "\r" ? "CR" : end == "\n" ? "LF" : "CR LF");
    }
}

TEST_F(command_processor, set_and_path_change_the_master_environment) {
    // The name is set in lower case and found in upper case.
    run("SET blaster=A220 I5 D1");
    run("path c:\\dos;c:\\kex16");
    EXPECT_EQ(pc::dos_get_master_env(tm.m, "BLASTER"), "A220 I5 D1");
    // PATH stores its directories in upper case, although SET keeps the case of a value.
    EXPECT_EQ(pc::dos_get_master_env(tm.m, "PATH"), "C:\\DOS;C:\\KEX16");
    EXPECT_EQ(run("path"), "PATH=C:\\DOS;C:\\KEX16\r\n");
    // An empty value removes the text, and reading the variable then gives an empty string.
    run("set BLASTER=");
    EXPECT_EQ(pc::dos_get_master_env(tm.m, "BLASTER"), "");
    // A lone semicolon clears the path instead of being stored as a directory.
    run("path ;");
    EXPECT_EQ(run("path"), "No Path\r\n");
}

TEST_F(command_processor, a_called_batch_returns_to_its_caller) {
    tm.write("C:\\SUB\\INNER.BAT", "@echo inner %1\r\n");
    // The called batch is found without its extension and sees its own %1. The caller then goes on
    // at the line after call.
    EXPECT_EQ(batch("@echo off\r\ncall c:\\sub\\inner x\r\necho back\r\n"), "inner x\r\nback\r\n");
}

TEST_F(command_processor, batch_nesting_is_bounded) {
    // The file calls itself without an end condition, so nothing but the depth limit can stop it.
    tm.write("C:\\SELF.BAT", "@call c:\\self.bat\r\n");
    pc::run_batch_file(tm.m, "C:\\SELF.BAT", {});
    EXPECT_NE(tm.console.find("Batch files nested too deeply"), std::string::npos);
    // Back at 0, the depth shows that the refused call unwound every level; a count left behind
    // would use up the nesting allowed to later batches.
    EXPECT_EQ(st.batch_depth, 0);
}

TEST_F(command_processor, messages_for_what_cannot_run) {
    // The file exists and starts with MZ, yet the machine has no program for it. It is therefore
    // found but not executable, a different message from a missing file.
    tm.write("C:\\FOREIGN.EXE", "MZ from elsewhere");
    struct line_case {
        const char* line;
        const char* console;
    };
    // The cases share one machine. Redirecting to NUL swallows even the error message, redirecting
    // to a file is answered with an error, and an empty line is no error at all.
    const line_case cases[] = {
        {"nosuch", "Bad command or file name\r\n"},
        {"foreign /x", "Cannot execute FOREIGN.EXE\r\n"},
        {"c:\\nowhere\\prog.exe /x", "Bad command or file name\r\n"},
        {"q:", "Invalid drive specification\r\n"},
        {"cd \\nowhere", "Invalid directory\r\n"},
        {"echo x > C:\\OUT.TXT", "File creation error\r\n"},
        {"copy", "Required parameter missing\r\n"},
        {"del a b", "Too many parameters\r\n"},
        {"set novalue", "Syntax error\r\n"},
        {"nosuch > nul", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(run(c.line), c.console) << c.line;
}

TEST_F(command_processor, copy_joins_several_files_into_one_target) {
    tm.write("C:\\IN\\A.TXT", "aa");
    tm.write("C:\\IN\\B.TXT", "bb");
    // The target names a file, so the matches are appended in the order A, B.
    EXPECT_EQ(pc::run_command_line(tm.m, "copy c:\\in\\*.txt c:\\all.txt > nul"), 0);
    EXPECT_EQ(tm.read("C:\\ALL.TXT"), "aabb");
    // A directory as source stands for the files in it; with a directory as target they keep their
    // own names.
    EXPECT_EQ(pc::run_command_line(tm.m, "copy c:\\in c:\\ > nul"), 0);
    EXPECT_EQ(tm.read("C:\\B.TXT"), "bb");
}

// DOS's COPY on a disk that fills: the target it could not write whole is
// deleted, the copy stops there, and the count says what arrived whole.
TEST(command_processor_full_disk, a_target_that_does_not_fit_is_deleted_and_the_copy_stops) {
    struct row {
        const char* name;
        const char* line;
        const char* console;
        std::vector<const char*> kept, gone;
    };
    const row rows[] = {
        {"one file", "copy a:\\big.dat c:\\", "Insufficient disk space\r\n        0 file(s) copied\r\n", {}, {"C:\\BIG.DAT"}},
        {"into a directory: the ones before stay, the rest are not tried", "copy a:\\*.* c:\\dst",
         "A:\\A.DAT\r\nInsufficient disk space\r\n        1 file(s) copied\r\n", {"C:\\DST\\A.DAT"},
         {"C:\\DST\\BIG.DAT", "C:\\DST\\C.DAT"}},
        {"joined into one target", "copy a:\\*.dat c:\\all.dat",
         "A:\\A.DAT\r\nInsufficient disk space\r\n        0 file(s) copied\r\n", {}, {"C:\\ALL.DAT"}},
    };
    // A new machine per row is needed because each copy changes what the small disk holds.
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        kit_test::test_machine tm{{.a = {.present = true}, .command_processor = true}};
        tm.write("A:\\A.DAT", std::string(1000, 'a'));
        // 40 KB cannot fit in the 8 KB left, while the 1000 bytes of A.DAT can.
        tm.write("A:\\BIG.DAT", std::string(40 * 1024, 'b'));
        tm.write("A:\\C.DAT", "c");
        tm.write("C:\\DST\\KEEP.TXT", "keep");
        // Room for 8 KB beside what C: holds.
        pc::dos_set_drive_size(tm.m, 'C', 4096);
        // The provisional size above lets DOS report how many clusters the files occupy. The final
        // size is that use plus 8 KB: with 2 KB clusters and 5 in use, 5 * 2 + 8 = 18 KB.
        dos::disk_free d;
        ASSERT_EQ(dos::get_disk_free(3, d), 0);
        const uint32_t cluster_kb = uint32_t(d.sectors_per_cluster) * d.bytes_per_sector / 1024;
        pc::dos_set_drive_size(tm.m, 'C', (uint32_t(d.total_clusters - d.free_clusters)) * cluster_kb + 8);
        tm.console.clear();
        // The code is 1 even when a file arrived whole before the disk filled.
        EXPECT_EQ(pc::run_command_line(tm.m, r.line), 1);
        EXPECT_EQ(tm.console, r.console);
        for (const char* f : r.kept) EXPECT_EQ(tm.read(f), std::string(1000, 'a')) << f;
        for (const char* f : r.gone) EXPECT_FALSE(tm.exists(f)) << f;
        // Deleting the unfinished target must leave older files in the same directory alone.
        EXPECT_EQ(tm.read("C:\\DST\\KEEP.TXT"), "keep");
    }
}

TEST_F(command_processor, del_of_a_directory_empties_it) {
    tm.write("C:\\D\\X.TXT", "x");
    tm.write("C:\\D\\Y.DAT", "y");
    // Naming the directory is enough; no wildcard is needed to match files of different
    // extensions.
    EXPECT_EQ(pc::run_command_line(tm.m, "del c:\\d"), 0);
    EXPECT_FALSE(tm.exists("C:\\D\\X.TXT"));
    EXPECT_FALSE(tm.exists("C:\\D\\Y.DAT"));
}

TEST_F(command_processor, programs_are_found_in_the_current_directory_then_along_path) {
    tm.write("C:\\BIN\\TOOL.EXE", "x");
    tm.write("C:\\BIN\\TOOL.BAT", "x");
    tm.write("C:\\TOOL.BAT", "x");
    tm.write("C:\\OTHER\\ONLY.COM", "x");
    pc::dos_set_master_env(tm.m, "PATH", "C:\\NOPE;C:\\OTHER;C:\\BIN");
    // The current directory comes before PATH, so its BAT wins over the EXE in C:\BIN, and the
    // result has no directory in front.
    EXPECT_EQ(pc::find_program(tm.m, "tool"), "TOOL.BAT");
    // C:\NOPE does not exist and is passed over without ending the search.
    EXPECT_EQ(pc::find_program(tm.m, "only"), "C:\\OTHER\\ONLY.COM");
    // A written extension must match, so the TOOL.BAT in the current directory does not count.
    EXPECT_EQ(pc::find_program(tm.m, "tool.exe"), "C:\\BIN\\TOOL.EXE");
    // Within one directory EXE comes before BAT.
    EXPECT_EQ(pc::find_program(tm.m, "c:\\bin\\tool"), "C:\\BIN\\TOOL.EXE");
    // Wildcards are not expanded to a program, although an EXE lies on the path.
    EXPECT_EQ(pc::find_program(tm.m, "*.exe"), "");
    EXPECT_EQ(pc::find_program(tm.m, "missing"), "");
}

}  // namespace
