// The Windows file editors: the installer's SYSTEM.INI, CONTROL.INI, WIN.INI
// and MIDI map update, the applications' list, and the settings update of
// the driver's SYSTEM.INI section and the modem's COM lines.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "setup/disk_list.h"
#include "setup/settings.h"

namespace setup {

// The card's resources as the driver section of SYSTEM.INI names them.
struct windows_driver_values {
    uint16_t wss_port = 0x530;
    uint16_t wss_irq = 11;
    uint16_t play_dma = 0;
    uint16_t capture_dma = 1;
    uint8_t codec_type = 0;  // 1 AD1848, 2 AD1845, 3 CS4231, else no CodecType line
    bool mpu_on = true;
    uint16_t mpu_port = 0x330;
    uint16_t mpu_irq = 9;
    // The edition without a manager names the kit's modem in the section too.
    bool modem_lines = false;
    bool modem_on = false;
    uint16_t modem_port = 0x3E8;
    uint16_t modem_irq = 3;
};

// Rewrites the resource keys of the driver's section and the modem's COM
// lines from the current settings (Windows directory and backup extension
// from the audio configuration file); in the edition without a manager, with
// a modem in the kit, also the section's modem keys that are there. 1 when Windows is not installed or a
// file cannot be opened, written or put in place (SYSTEM.INI then stays as it
// was), else 0.
int update_system_ini(const setup_settings& s);

// The installer's update: the card's driver and virtual device into
// SYSTEM.INI, the MIDI map, CONTROL.INI and, with `winapp`, WIN.INI (not in
// backup-only mode, since WIN.INI keeps no backup). 1 when a
// file could not be opened or written (it is then as it was; the names of
// such files, "System.ini", "Midimap.cfg", "Control.ini" or "Win.ini", go
// into `not_updated` when given), 2 when a sound driver of another card was
// replaced in [drivers], else 0.
int update_windows_files(const char* windows_dir, const char* home_dir, bool backup_only, bool winapp,
                         const install_lists& lists, const windows_driver_values& v,
                         std::vector<std::string>* not_updated = nullptr);

// The [CONTROL.INI] entries into CONTROL.INI's [drivers.desc]. 0 done or
// nothing to do, 1 when a file cannot be opened or written.
int update_control_ini(const char* windows_dir, bool backup_only, const install_lists& lists);

// Makes WIN.INI start the Windows set-up program of the home directory once.
int update_win_ini(const char* home_dir, const char* windows_dir);

// Points the applications' list at the home directory and copies it into the
// Windows directory. 1 when a file cannot be opened or written, else 0.
int install_custom_apps(const char* home_dir, const char* windows_dir);

}  // namespace setup
