// DSKINIT.SYS, the card's CD-ROM interface driver: its switches
// (/T:S|P|M|I|X, /P:hex port, /I:irq|X, /D:dma|X) set configuration
// registers 0 and 1, so that the chip reports the interface CONFIG.SYS chose.
#pragma once
#include <cstdint>

namespace pc {

struct machine;

struct cdrom_interface_bits {
    bool kind_given = false;
    uint8_t kind = 0;           // register 0 bits 3-1: 0 none, 1 Sony, 2 Panasonic, 3 Mitsumi, 4 IDE
    uint8_t reg1_mask = 0;      // register 1 fields the switches set
    uint8_t reg1 = 0;
};

// Decodes the driver's command line (the text after "DEVICE=", ending at CR, LF
// or NUL, at most `length` bytes). A switch whose value has no encoding is skipped.
cdrom_interface_bits decode_dskinit_switches(const char* line, int length);
// Writes the decoded fields into the machine's card, when it has one.
void apply_dskinit_switches(machine& m, const cdrom_interface_bits& bits);

}  // namespace pc
