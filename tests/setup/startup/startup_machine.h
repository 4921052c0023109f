// A DOS machine with the card, the configuration manager and the installed
// kit's files, on which the set-up program's entry runs in-process.
#pragma once
#include <string>
#include <vector>

#include "platform/bios/keyboard.h"
#include "platform/dosrt/dos.h"
#include "platform/pnp/services.h"
#include "platform/sound/card.h"
#include "setup/startup.h"
#include "tests/setup/startup/kit_files.h"
#include "tests/support/machine_fixture.h"

namespace startup_test {

struct startup_options {
    bool card = true;
    bool manager = true;
    bool home_variable = true;
    std::vector<std::string> kit_files = {"TONEKIT.cfg", "cdrom.cfg", "INSTALL.DAT"};
    pc::dos_settings dos;
    std::vector<std::pair<std::string, std::string>> environment;
    bool from_diskette = false;  // the installation diskette in A:, with DISK1 on it
    pc::pnp_card_resources card_resources = pc::default_card_resources();
    std::string cfg = placed_cfg();  // TONEKIT.cfg's text
};

inline const char* program_path_for(const startup_options& o) {
    return o.from_diskette ? "A:\\AUDPREP1.EXE" : "C:\\KEX16\\AUDPREP1.EXE";
}

inline kit_test::machine_options machine_options_for(const startup_options& o) {
    kit_test::machine_options m;
    m.dos = o.dos;
    m.program_path = program_path_for(o);
    m.a.present = o.from_diskette;
    m.environment = o.environment;
    if (o.home_variable) m.environment.emplace_back("TONEKIT", "C:\\KEX16");
    return m;
}

// The kit's files where the options put them.
inline void write_kit_files(kit_test::test_machine& tm, const startup_options& o) {
    std::string dir = o.from_diskette ? "A:\\" : "C:\\KEX16\\";
    for (const std::string& f : o.kit_files) tm.write(dir + f, f == "TONEKIT.cfg" ? o.cfg : kit_file(f));
}

// Runs an edition's entry as the program with these arguments; the exit code.
inline int run_entry(kit_test::test_machine& tm, int (*entry)(int, char**), const std::string& program,
                     std::vector<std::string> args) {
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    for (std::string& w : args) argv.push_back(w.data());
    argv.push_back(nullptr);
    return tm.run_until_exit([&] { dos::exit(entry(int(args.size()), argv.data())); });
}

struct startup_machine {
    explicit startup_machine(const startup_options& o = {}) : tm(machine_options_for(o)), tm_program_(program_path_for(o)) {
        if (o.card) pc::attach_sound_card(tm.m, {});
        if (o.manager) {
            pc::pnp_config c;
            c.card_present = o.card;
            c.card_defaults = o.card_resources;
            pc::attach_pnp(tm.m, c);
        }
        write_kit_files(tm, o);
    }

    // Keys for the program to read, by name ("Enter", "y").
    void keys(std::initializer_list<const char*> names) {
        for (const char* n : names) {
            uint16_t word = 0;
            pc::key_word_from_name(n, word);
            pc::keyboard_push_key(tm.m, word);
        }
    }

    // Runs the program's entry with these arguments; the exit code.
    int run(const std::vector<std::string>& args) { return run_entry(tm, setup::audprep1_main, tm_program_, args); }

    kit_test::test_machine tm;

private:
    std::string tm_program_;
};

}  // namespace startup_test
