// A lean machine for tests, with DOS on temp folders.
//
//   kit_test::test_machine tm;              // PC chipset + BIOS + DOS, C: on a fresh temp folder
//   tm.write("C:\\KEX16\\A.CFG", "x=1\r\n"); // set up files (folders are made)
//   dos::fopen("C:\\KEX16\\A.CFG", "r");     // program code runs against it at once:
//                                           // the machine is bound (machine_scope) and the
//                                           // test body is the running program C:\TEST.EXE
//   tm.read("C:\\KEX16\\A.CFG");            // check files afterwards
//   tm.console                              // everything the console showed
//   tm.run_until_exit([] { ...; dos::exit(3); })  // 3: a program exit caught as its loader would
//
// Options (machine_options): DOS settings (version, Windows mode, memory, date),
// A:/B: diskette drives (inserted or empty, write-protected), a remote drive,
// no BIOS (bare PIC + DOS), no running program, the command processor. Everything is removed when the
// test_machine goes out of scope. Link with kit_test_support.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/core/machine.h"
#include "platform/dos/kernel.h"

namespace kit_test {

struct diskette_options {
    bool present = false;          // the drive exists (removable)
    bool inserted = true;          // a diskette (its own temp folder) is in
    bool write_protected = false;
};

struct machine_options {
    pc::dos_settings dos;
    bool with_bios = true;         // chipset, keyboard, video and BIOS services
    diskette_options a, b;
    char remote_drive = 0;         // e.g. 'N': a network drive on its own temp folder
    bool run_as_program = true;    // the test body runs as a program (PSP, environment, argv)
    std::string program_path = "C:\\TEST.EXE";
    std::vector<std::string> program_args;
    std::vector<std::pair<std::string, std::string>> environment;  // set before the program starts
    bool command_processor = false;  // attached, for programs that run commands and other programs
};

class test_machine {
public:
    explicit test_machine(const machine_options& options = {});
    ~test_machine();
    test_machine(const test_machine&) = delete;
    test_machine& operator=(const test_machine&) = delete;

    pc::machine m;
    std::string root;        // temp folder holding every drive folder
    std::string console;     // what the console showed

    // Host folder of a drive letter ("" when it has none).
    std::string drive_folder(char letter) const;
    // Host path for a DOS path, taken literally (for setting files up).
    std::string host(const std::string& dos_path) const;
    // Writes a file (binary, folders made) / reads one ("" when missing) / checks one.
    void write(const std::string& dos_path, const std::string& content);
    std::string read(const std::string& dos_path) const;
    bool exists(const std::string& dos_path) const;
    // Copies a built program module (a file in the module folder, e.g. "ESCDFIX.EXE")
    // onto a virtual disk.
    void install_program(const std::string& dos_path, const std::string& module_file);
    // Runs body as the program's main flow. A program exit (dos::exit, INT 21h
    // 4Ch) ends it as the loader sees it, interrupt state restored; returns the
    // exit code, or -1 when the body returned.
    int run_until_exit(const std::function<void()>& body);
    // A fresh folder for a diskette to insert later (dos_insert_diskette).
    std::string new_diskette(const std::string& name);

private:
    pc::machine_scope scope_;
    bool in_program_ = false;
};

// LF line ends made CR LF, as DOS writes text files and the console shows a line end.
inline std::string crlf(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

}  // namespace kit_test
