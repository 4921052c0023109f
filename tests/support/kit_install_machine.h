// A machine for the sound kit's installation from its diskettes: diskette 1
// in A:, diskettes 2 and 3 in the machine folder for the key script's disk:
// events, and a C: with start-up files and a Windows directory.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/pcsim_machine.h"

namespace kit_test {

// C: as the user has it before the installation.
inline void lay_users_c(const pcsim_machine& machine) {
    machine.file("c/AUTOEXEC.BAT", "@ECHO OFF\r\nPATH C:\\DOS\r\n");
    machine.file("c/CONFIG.SYS", "FILES=30\r\n");
    machine.file("c/WINDOWS/WIN.INI", "[windows]\r\n");
    machine.file("c/WINDOWS/SYSTEM.INI", "[boot]\r\n");
    std::filesystem::create_directories(machine.path("c/WINDOWS/SYSTEM"));
}

inline void lay_kit_install_machine(const pcsim_machine& machine) {
    namespace fs = std::filesystem;
    const fs::path kit = fs::path(KIT_BUILD_DIR) / "kit";
    for (const char* d : {"disk1", "disk2", "disk3"}) ASSERT_TRUE(fs::exists(kit / d)) << d;
    fs::copy(kit / "disk1", machine.path("a"), fs::copy_options::recursive);
    fs::copy(kit / "disk2", machine.path("disk2"), fs::copy_options::recursive);
    fs::copy(kit / "disk3", machine.path("disk3"), fs::copy_options::recursive);
    lay_users_c(machine);
}

}  // namespace kit_test
