/*
 * Builds a throwaway PC whose drives are host folders under one temp root, and removes that root
 * when the machine goes. The constructor works upwards: chipset or bare PIC, DOS, drives, master
 * environment, then the running program, each step resting on those before it. The file helpers
 * turn a DOS path into a host path through the drive table, so they follow whatever folder a drive
 * is mapped to at that moment.
 */
#include "tests/support/machine_fixture.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/bios/bios.h"
#include "platform/core/pic.h"
#include "platform/dossys/command/command.h"

namespace kit_test {

namespace fs = std::filesystem;

namespace {

// mkdtemp overwrites the X's in place, so it gets the string's own buffer and the result is read
// back from it.
std::string make_temp_root() {
    std::string tmpl = (fs::temp_directory_path() / "kit-test-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) std::abort();
    return tmpl;
}

std::string make_folder(const std::string& root, const std::string& name) {
    fs::path p = fs::path(root) / name;
    fs::create_directories(p);
    return p.string();
}

}  // namespace

// scope_ is declared after m, so the machine exists before it is bound and is unbound before it is
// destroyed.
test_machine::test_machine(const machine_options& o) : root(make_temp_root()), scope_(m) {
    m.console_sink = [this](uint8_t ch) { console.push_back(char(ch)); };
    if (o.with_bios) {
        pc::bios_settings b;
        b.conventional_kb = uint16_t(o.dos.conventional_kb);
        b.start = pc::rtc_date_time{o.dos.power_on.year, o.dos.power_on.month, o.dos.power_on.day,
                                    o.dos.power_on.hour, o.dos.power_on.minute, o.dos.power_on.second};
        pc::attach_pc_chipset_and_bios(m, b);
    } else {
        pc::attach_pic(m);
    }
    pc::attach_dos(m, o.dos);
    pc::dos_map_drive(m, 'C', make_folder(root, "C"));
    const diskette_options* floppies[2] = {&o.a, &o.b};
    for (int n = 0; n < 2; ++n) {
        const diskette_options& d = *floppies[n];
        if (!d.present) continue;
        char letter = char('A' + n);
        // Made even for an empty drive: drive_folder falls back to this folder when the drive is
        // present without a host root.
        std::string folder = make_folder(root, std::string(1, letter));
        unsigned flags = pc::DRIVE_REMOVABLE | (d.write_protected ? pc::DRIVE_WRITE_PROTECTED : 0);
        pc::dos_map_drive(m, letter, d.inserted ? folder : std::string(), flags);
    }
    if (o.remote_drive) pc::dos_map_drive(m, o.remote_drive, make_folder(root, std::string(1, o.remote_drive)), pc::DRIVE_REMOTE);
    for (const auto& [name, value] : o.environment) pc::dos_set_master_env(m, name, value);
    if (o.run_as_program) {
        pc::dos_enter_program(m, o.program_path, o.program_args);
        in_program_ = true;
    }
    if (o.command_processor) pc::attach_command_processor(m);
}

test_machine::~test_machine() {
    if (in_program_) pc::dos_leave_program(m);
    std::error_code ec;
    // Folders a test made read-only would stop remove_all. Each one is opened up before the
    // iterator steps into it, and links are skipped because the change would reach their targets.
    // Errors go to ec, so nothing throws from the destructor.
    fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ec);
    for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator(); it.increment(ec))
        if (!it->is_symlink()) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(root, ec);
}

std::string test_machine::drive_folder(char letter) const {
    // Clearing bit 20h makes the letter upper case: 'c' (63h) becomes 'C' (43h), giving n = 2.
    int n = (letter & ~0x20) - 'A';
    if (n < 0 || n >= 26) return {};
    const pc::dos_drive& d = m.dos->drives[size_t(n)];
    if (!d.host_root.empty()) return d.host_root;
    return d.present ? (fs::path(root) / std::string(1, char('A' + n))).string() : std::string();
}

std::string test_machine::host(const std::string& dos_path) const {
    // "C:\KEX16\A.CFG" becomes "KEX16/A.CFG" under C:'s folder. Leading slashes must go, since
    // joining an absolute path would discard the drive folder. A path without a letter means C:.
    std::string rest = dos_path.size() >= 2 && dos_path[1] == ':' ? dos_path.substr(2) : dos_path;
    for (char& c : rest) if (c == '\\') c = '/';
    while (!rest.empty() && rest.front() == '/') rest.erase(rest.begin());
    char letter = dos_path.size() >= 2 && dos_path[1] == ':' ? dos_path[0] : 'C';
    return (fs::path(drive_folder(letter)) / rest).string();
}

void test_machine::write(const std::string& dos_path, const std::string& content) {
    fs::path p = host(dos_path);
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
}

std::string test_machine::read(const std::string& dos_path) const {
    std::ifstream in(host(dos_path), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool test_machine::exists(const std::string& dos_path) const { return fs::exists(host(dos_path)); }

void test_machine::install_program(const std::string& dos_path, const std::string& module_file) {
    fs::path p = host(dos_path);
    fs::create_directories(p.parent_path());
    fs::copy_file(fs::path(KIT_MODULE_DIR) / module_file, p, fs::copy_options::overwrite_existing);
}

// The exit arrives as an exception that may unwind out of nested interrupts or DOS calls, so the
// depths saved here are put back. Other exceptions pass through with nothing restored.
int test_machine::run_until_exit(const std::function<void()>& body) {
    bool interrupts = m.interrupts_enabled;
    int depth = m.interrupt_depth;
    int transfer = m.dos->transfer_depth;
    int critical = m.dos->critical_depth;
    try {
        body();
        return -1;
    } catch (const pc::program_exit& e) {
        m.interrupts_enabled = interrupts;
        m.interrupt_depth = depth;
        m.dos->transfer_depth = transfer;
        m.dos->critical_depth = critical;
        return e.code;
    }
}

// The prefix keeps these folders apart from the one-letter drive folders; a repeated name returns
// the same folder with its files.
std::string test_machine::new_diskette(const std::string& name) { return make_folder(root, "disk-" + name); }

}  // namespace kit_test
