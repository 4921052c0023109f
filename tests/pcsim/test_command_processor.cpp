// The command processor and batch files on a lean machine.
#include <gtest/gtest.h>

#include "platform/dossys/command/command.h"
#include "tests/support/machine_fixture.h"

namespace {

class command_processor : public ::testing::Test {
protected:
    kit_test::test_machine tm{{.command_processor = true}};
    pc::command_processor_state& st = pc::command_processor_of(tm.m);

    std::string run(const std::string& line) {
        tm.console.clear();
        pc::run_command_line(tm.m, line);
        return tm.console;
    }
    std::string batch(const std::string& text, const std::vector<std::string>& args = {}) {
        tm.write("C:\\T.BAT", text);
        tm.console.clear();
        EXPECT_TRUE(pc::run_batch_file(tm.m, "C:\\T.BAT", args));
        return tm.console;
    }
};

TEST_F(command_processor, batch_lines_expand_variables_and_arguments) {
    std::string out = batch(
        "@echo off\r\n"
        "set Kit Var=one two\r\n"
        "echo [%KIT VAR%] [%kit var%] [%UNSET%] 100%% %0 %1 %2 %9\r\n"
        ":label\r\n"
        "rem %KIT VAR%\r\n"
        "echo.\r\n"
        "echo\r\n",
        {"first", "second"});
    EXPECT_EQ(out, "[one two] [one two] [] 100% C:\\T.BAT first second\r\n\r\nECHO is off\r\n");
    EXPECT_EQ(st.log, (std::vector<std::string>{"echo off", "set Kit Var=one two",
                                                "echo [one two] [one two] [] 100% C:\\T.BAT first second",
                                                "rem one two", "echo.", "echo"}));
}

TEST_F(command_processor, echo_on_shows_each_line_after_the_prompt) {
    EXPECT_EQ(batch("echo hi\r\n@echo quiet\r\n"), "\r\nC:\\>echo hi\r\nhi\r\nquiet\r\n");
}

TEST_F(command_processor, set_and_path_change_the_master_environment) {
    run("SET blaster=A220 I5 D1");
    run("path c:\\dos;c:\\kex16");
    EXPECT_EQ(pc::dos_get_master_env(tm.m, "BLASTER"), "A220 I5 D1");
    EXPECT_EQ(pc::dos_get_master_env(tm.m, "PATH"), "C:\\DOS;C:\\KEX16");
    EXPECT_EQ(run("path"), "PATH=C:\\DOS;C:\\KEX16\r\n");
    run("set BLASTER=");
    EXPECT_EQ(pc::dos_get_master_env(tm.m, "BLASTER"), "");
    run("path ;");
    EXPECT_EQ(run("path"), "No Path\r\n");
}

TEST_F(command_processor, a_called_batch_returns_to_its_caller) {
    tm.write("C:\\SUB\\INNER.BAT", "@echo inner %1\r\n");
    EXPECT_EQ(batch("@echo off\r\ncall c:\\sub\\inner x\r\necho back\r\n"), "inner x\r\nback\r\n");
}

TEST_F(command_processor, batch_nesting_is_bounded) {
    tm.write("C:\\SELF.BAT", "@call c:\\self.bat\r\n");
    pc::run_batch_file(tm.m, "C:\\SELF.BAT", {});
    EXPECT_NE(tm.console.find("Batch files nested too deeply"), std::string::npos);
    EXPECT_EQ(st.batch_depth, 0);
}

TEST_F(command_processor, messages_for_what_cannot_run) {
    tm.write("C:\\FOREIGN.EXE", "MZ from elsewhere");
    struct line_case {
        const char* line;
        const char* console;
    };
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
    EXPECT_EQ(pc::run_command_line(tm.m, "copy c:\\in\\*.txt c:\\all.txt > nul"), 0);
    EXPECT_EQ(tm.read("C:\\ALL.TXT"), "aabb");
    EXPECT_EQ(pc::run_command_line(tm.m, "copy c:\\in c:\\ > nul"), 0);
    EXPECT_EQ(tm.read("C:\\B.TXT"), "bb");
}

TEST_F(command_processor, del_of_a_directory_empties_it) {
    tm.write("C:\\D\\X.TXT", "x");
    tm.write("C:\\D\\Y.DAT", "y");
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
    EXPECT_EQ(pc::find_program(tm.m, "tool"), "TOOL.BAT");
    EXPECT_EQ(pc::find_program(tm.m, "only"), "C:\\OTHER\\ONLY.COM");
    EXPECT_EQ(pc::find_program(tm.m, "tool.exe"), "C:\\BIN\\TOOL.EXE");
    EXPECT_EQ(pc::find_program(tm.m, "c:\\bin\\tool"), "C:\\BIN\\TOOL.EXE");
    EXPECT_EQ(pc::find_program(tm.m, "*.exe"), "");
    EXPECT_EQ(pc::find_program(tm.m, "missing"), "");
}

}  // namespace
