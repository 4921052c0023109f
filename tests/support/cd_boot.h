// A pcsim machine that boots with the kit's CD-ROM driver and the CD-ROM
// extensions from C:\CDROM, for the drive at 170h (the secondary channel's
// master) as E:.
#pragma once
#include <initializer_list>
#include <string>

#include "tests/support/pcsim_machine.h"

namespace kit_test {

inline const std::string CD_CONFIG_SYS = "DEVICE=C:\\CDROM\\QLFN.SYS /D:MSCD001 /P:170,15,M /V\r\nLASTDRIVE=E\r\n";
inline const std::string CD_EXTENSIONS_LINE = "C:\\CDROM\\MSCDEX.EXE /D:MSCD001 /M:12 /L:E /V\r\n";

// The driver, the extensions and programs in C:\CDROM, and CONFIG.SYS loading
// the driver; AUTOEXEC.BAT is the caller's.
inline void install_cd_boot(const pcsim_machine& machine, std::initializer_list<const char*> programs) {
    for (const char* m : {"QLFN.SYS", "MSCDEX.EXE"}) machine.module(m, std::string("c/CDROM/") + m);
    for (const char* m : programs) machine.module(m, std::string("c/CDROM/") + m);
    machine.file("c/CONFIG.SYS", CD_CONFIG_SYS);
}

}  // namespace kit_test
