/*
 * Starts the machine's DOS session: it attaches the command processor, selects the boot drive,
 * sets COMSPEC and then works through CONFIG.SYS and AUTOEXEC.BAT. run_config_sys reads the whole
 * file through its host path and splits each line into directive, options and value; driver lines
 * go on to run_device_line, and LASTDRIVE is stored in the device chain. The order in boot
 * matters: COMSPEC is set before the first driver loads, and the drivers are loaded before the
 * batch file runs.
 */
#include "platform/dossys/boot.h"

#include <fstream>
#include <sstream>

#include "platform/core/machine.h"
#include "platform/dossys/command/command.h"
#include "platform/dossys/drivers.h"
#include "platform/dos/kernel.h"
#include "platform/dossys/text.h"
#include "platform/dosrt/dos.h"

namespace pc {

namespace {

// ---- CONFIG.SYS ----------------------------------------------------------------

// Directives DOS knows that change nothing this machine models.
constexpr const char* ACCEPTED_DIRECTIVES[] = {
    "BREAK", "BUFFERS", "COUNTRY", "DOS", "DRIVPARM", "FCBS", "FILES", "INSTALL", "INSTALLHIGH", "NUMLOCK",
    "SET", "SHELL", "STACKS", "SWITCHES", "MENUITEM", "MENUDEFAULT", "MENUCOLOR", "SUBMENU", "INCLUDE",
};

bool accepted_directive(const std::string& name) {
    for (const char* d : ACCEPTED_DIRECTIVES)
        if (name == d) return true;
    return false;
}

void report_config_line(machine& m, const std::string& first_line, int line_no) {
    console_say(m, "\n" + first_line + "\nError in CONFIG.SYS line " + std::to_string(line_no) + "\n");
}

// `options` is what stands between the directive and "=" (DEVICEHIGH's /L:, or SIZE).
void run_device_line(machine& m, const std::string& directive, const std::string& options, const std::string& value,
                     int line_no) {
    std::string text = trim_line(value);
    // DEVICEHIGH SIZE=nnnn path: the size goes, the driver line stays.
    if (upper_case(trim_line(options)) == "SIZE") {
        // For "DEVICEHIGH SIZE=20 C:\A.SYS" the value is "20 C:\A.SYS"; cutting at the first blank
        // leaves the driver's path and its arguments.
        size_t blank = text.find_first_of(" \t");
        text = blank == std::string::npos ? "" : trim_line(text.substr(blank));
    }
    // Used for the message alone; load_device_driver gets the whole text with the driver's
    // arguments.
    std::string path = text.substr(0, text.find_first_of(" \t/"));
    if (load_device_driver(m, text) == driver_load_result::bad_or_missing)
        report_config_line(m, "Bad or missing " + (path.empty() ? directive : path), line_no);
}

}  // namespace

void run_config_sys(machine& m, const std::string& dos_path) {
    std::string host = dos_host_path(m, dos_path);
    std::ifstream in(host, std::ios::binary);
    // A missing CONFIG.SYS is no error; the boot goes on without a message.
    if (host.empty() || !in) return;
    std::stringstream text;
    text << in.rdbuf();
    const std::string all = text.str();
    std::string raw;
    int line_no = 0;
    for (size_t at = 0; next_line(all, at, raw);) {
        ++line_no;
        if (size_t eof = raw.find('\x1A'); eof != std::string::npos) raw.resize(eof);
        std::string line = trim_line(raw);
        if (line.empty() || line[0] == ';' || line[0] == '[') continue;
        // The directive ends at the first of these characters. "DEVICEHIGH /L:1 =C:\A.SYS" gives
        // cut 10 and "=" at 16, so the options are " /L:1 " and the value is "C:\A.SYS".
        size_t cut = line.find_first_of("= \t/");
        std::string directive = upper_case(line.substr(0, cut));
        std::string options, value;
        if (size_t eq = line.find('='); eq != std::string::npos) {
            value = line.substr(eq + 1);
            if (cut < eq) options = line.substr(cut, eq - cut);
        }
        if (directive == "REM" || accepted_directive(directive)) continue;
        if (directive == "DEVICE" || directive == "DEVICEHIGH") {
            run_device_line(m, directive, options, value, line_no);
        } else if (directive == "LASTDRIVE") {
            std::string v = upper_case(trim_line(value));
            if (v.size() == 1 && v[0] >= 'A' && v[0] <= 'Z') device_chain_of(m).last_drive = v[0];
            else report_config_line(m, "Invalid LASTDRIVE", line_no);
        } else {
            report_config_line(m, "Unrecognized command in CONFIG.SYS", line_no);
        }
    }
}

void boot(machine& m, char drive) {
    attach_command_processor(m);
    // DOS numbers drives from 0 for A, so 'C' gives 2. The letter has to be upper-case.
    dos::set_drive(drive - 'A');
    std::string root = std::string(1, drive) + ":\\";
    dos_set_master_env(m, "COMSPEC", root + "COMMAND.COM");
    run_config_sys(m, root + "CONFIG.SYS");
    std::string autoexec = root + "AUTOEXEC.BAT";
    // Without an AUTOEXEC.BAT the boot ends here quietly.
    if (!dos_host_path(m, autoexec).empty()) run_batch_file(m, autoexec, {});
}

}  // namespace pc
