// The installed kit's files, and the kit installed on a pcsim machine: either
// edition's program as C:\KEX16\CARDTUNE.EXE beside the kit's files, on a
// machine with the card.
#pragma once
#include <string>

#include "tests/support/pcsim_machine.h"

namespace startup_test {

inline std::string kit_file(const std::string& name) { return kit_test::kitdata_file(name); }

// The kit's TONEKIT.cfg as it stands after its first run: resources placed.
inline std::string placed_cfg() {
    std::string cfg = kit_file("TONEKIT.cfg");
    cfg.replace(cfg.find("PNP=0"), 5, "PNP=1");
    return cfg;
}

// cfg with the line of key replaced by line.
inline std::string with_setting(std::string cfg, const std::string& key, const std::string& line) {
    size_t at = cfg.find("\n" + key + "=");
    size_t end = cfg.find('\n', at + 1);
    return cfg.replace(at + 1, end - at - 1, line);
}

// The box the program's report starts with, as pcsim prints the console: the
// kit's headline fills it, so that its sides stand under the corners.
inline std::string headline_box() {
    const std::string rule = "════════════════════════════════════════════════════════════";
    const std::string blanks(12, ' ');
    return "\n   ╔" + rule + "╗\n   ║ " + blanks + "Sound Card Setup and Configuration" + blanks + " ║\n   ╚" + rule +
           "╝\n";
}

// The /b report in Sound Blaster Pro mode: the Sound Blaster at port, irq and
// dma, the other resources as the kit ships them.
inline std::string sb_pro_report(const std::string& port, const std::string& irq, const std::string& dma) {
    return "     Initializing sound card in Sound Blaster Pro Mode...\n"
           "\n                       Port Address: " + port + "\n"
           "                        IRQ Channel: " + irq + "\n"
           "                        DMA Channel: " + dma + "\n"
           "                  MPU-401 Interface: ON\n"
           "               MPU-401 Port Address: 330\n"
           "                MPU-401 IRQ channel: 9\n"
           "                   CD-ROM Interface: Disabled\n"
           "                   Game Port Access: ON\n"
           "                Input Source Select: MIC\n\n";
}

// AUTOEXEC.BAT as the installation leaves it on a machine with the manager.
inline const std::string INSTALLED_AUTOEXEC = "@ECHO OFF\r\nSET TONEKIT=C:\\KEX16\r\nSET BLASTER=A220 I5 D1 T4\r\n";

// module as C:\KEX16\CARDTUNE.EXE with cfg and the kit's other files;
// ini_tail follows the card's section of machine.ini.
inline void install_kit(const kit_test::pcsim_machine& machine, const std::string& module, const std::string& cfg,
                        const std::string& ini_tail, int max_seconds = 300) {
    machine.ini("[machine]\nclock = fast\nmax_seconds = " + std::to_string(max_seconds) +
                "\n[drives]\nC = c\n[card]\npresent = yes\n" + ini_tail);
    machine.module(module, "c/KEX16/CARDTUNE.EXE");
    machine.file("c/KEX16/TONEKIT.cfg", cfg);
    for (const char* f : {"cdrom.cfg", "INSTALL.DAT"}) machine.file(std::string("c/KEX16/") + f, kit_file(f));
}

// The console with what pcsim said on standard error after it; keys, when
// given, are fed as a key script.
inline kit_test::pcsim_result run_console(const kit_test::pcsim_machine& machine, const std::string& args,
                                          const std::string& keys = "") {
    if (keys.empty()) return machine.run_merged(args);
    machine.file("keys.txt", keys);
    return machine.run_merged(std::string("--keys ").append(machine.quoted("keys.txt")).append(" ").append(args));
}

}  // namespace startup_test
