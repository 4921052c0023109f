// The command processor: COMSPEC /C command lines (dos::system), the lines of
// AUTOEXEC.BAT and other batch files, and the built-in PKUNZIP.
#pragma once
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace pc {

struct machine;

// A program that the platform itself provides behind a file name on the
// virtual disk (PKUNZIP.EXE): args after the program name → exit code.
using platform_program = std::function<int(machine& m, const std::string& dos_path,
                                           const std::vector<std::string>& args)>;

// Lines the log keeps: a batch file may run for as long as the machine does.
constexpr size_t COMMAND_LOG_LINES = 64;

struct command_processor_state {
    bool echo = true;              // ECHO ON/OFF in batch files
    int batch_depth = 0;
    int errorlevel = 0;            // the exit code of the last program run, as DOS keeps it
    bool output_to_nul = false;    // the running command's output goes to NUL
    std::vector<std::string> log;  // the last COMMAND_LOG_LINES command lines run, after %VAR% expansion
    std::map<std::string, platform_program> platform_programs;  // by upper-case file name
};

// Creates the command processor of a machine with DOS attached (once) and
// hooks it into the kernel for dos::system(). Platform parts attached at
// power-on add their programs to platform_programs through it.
command_processor_state& attach_command_processor(machine& m);
command_processor_state& command_processor_of(machine& m);

// Runs one command line; returns its exit code (-1 when nothing could run).
int run_command_line(machine& m, const std::string& line);

// Runs a program file found on a virtual disk: a platform program, a batch
// file or a program module. A batch file's exit code is the errorlevel its
// last program left. False when it is none this machine can run.
bool run_program_file(machine& m, const std::string& dos_path, const std::vector<std::string>& args, int& exit_code);

// COPY, DEL, ECHO, SET, ... : the commands the command processor runs itself.
bool is_builtin_command(const std::string& name);

// Runs a batch file line by line, reading each line as it comes to it; a line
// naming another batch file without CALL passes control to that file for good.
// False when the file cannot be read.
bool run_batch_file(machine& m, const std::string& dos_path, const std::vector<std::string>& args);

// %NAME% from the master environment, %0-%9 from the batch arguments, %% as %.
std::string expand_variables(machine& m, const std::string& line, const std::vector<std::string>& batch_args);

// A built-in command's words: DOS splits them at blanks, tabs, ',', ';' and '='.
std::vector<std::string> split_words(const std::string& s);
// A program's arguments, as its C runtime splits the command tail: at blanks and tabs.
std::vector<std::string> split_arguments(const std::string& s);

// The file a command names, found as DOS finds it: as given when it holds a
// path, else in the current directory and then along PATH; .COM, .EXE and .BAT
// in that order when no extension is given. Returns the DOS path or "".
std::string find_program(machine& m, const std::string& name);

// PKUNZIP [-o] ARCHIVE[.ZIP] [TARGET\]: extracts into TARGET or the current
// directory through DOS file calls. Names inside the archive must be valid 8.3
// names; entries with other names or with ".." are refused.
int pkunzip(machine& m, const std::vector<std::string>& args, bool quiet);

// Whether an archive entry's name may be extracted, and under which 8.3 name.
bool archive_entry_name(const std::string& entry, std::string& dos_name);

}  // namespace pc
