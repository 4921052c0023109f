// A program for the end-to-end runs of the VGA and the mouse: "draw" leaves a
// mode 12h picture on the screen, "mouse" reports the clicks it is given.
#include <cstring>

#include "platform/dosrt/dos.h"
#include "platform/doslib/vgalib/vgalib.h"
#include "platform/realmode/module.h"

namespace {

// Ten seconds of BIOS ticks at 18.2 a second.
constexpr uint32_t TICKS_10_S = 182;

// The driver and the font are registered before init_graphics. Nothing returns to text mode at the
// end, so the picture is still there when the program exits.
int draw() {
    vgalib::register_vga_driver();
    vgalib::register_small_font();
    if (vgalib::init_graphics() != vgalib::GR_OK) return 1;
    vgalib::set_fill_style(vgalib::SOLID_FILL, 15);
    vgalib::bar(75, 75, 575, 375);
    for (int band = 0; band < 6; ++band) {
        vgalib::set_fill_style(vgalib::SOLID_FILL, band + 1);
        vgalib::bar(80, 80 + band * 10, 570, 89 + band * 10);
    }
    vgalib::set_colour(0);
    vgalib::rectangle(80, 80, 570, 370);
    vgalib::line(310, 141, 200, 370);
    vgalib::set_colour(4);
    vgalib::set_text_style(vgalib::SMALL_FONT, vgalib::HORIZ_DIR, 14);
    vgalib::out_text_xy(219, 174, "CD-PLAYER");
    vgalib::set_text_style(vgalib::SMALL_FONT, vgalib::HORIZ_DIR, 4);
    vgalib::out_text_xy(85, 300, "ABCDEFGHIJKLMNOPQRSTUVWXYZ 0123456789");
    vgalib::out_text_xy(85, 312, "abcdefghijklmnopqrstuvwxyz !\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~");
    vgalib::out_text_xy(85, 324, "PRESS 'F1' OR CLICK RIGHT MOUSE BUTTON FOR HELP");
    return 0;
}

int mouse() {
    dos::regs r;
    // AX is 0 in a fresh register set, which selects the mouse driver's reset; FFFFh comes back
    // when a driver is there.
    dos::int86(0x33, r);
    if (r.ax != 0xFFFF) {
        dos::printf("no mouse driver\n");
        return 2;
    }
    dos::printf("reset %04X buttons %u\n", r.ax, r.bx);
    uint32_t start = dos::bios_ticks();
    int clicks = 0;
    while (clicks < 2 && dos::bios_ticks() - start < TICKS_10_S) {
        for (uint16_t button = 0; button < 2; ++button) {
            // The registers hold the last call's answer, so they are set up anew for each button.
            r = dos::regs{};
            r.ax = 5;
            r.bx = button;
            dos::int86(0x33, r);
            // Function 5 returns in BX the presses since it was last asked, so several presses
            // between two calls print one line.
            if (r.bx == 0) continue;
            dos::printf("%s at %u,%u\n", button ? "right" : "left", r.cx, r.dx);
            ++clicks;
        }
        dos::idle();
    }
    // Also the result when the ten seconds pass without two clicks.
    return 0;
}

}  // namespace

extern "C" int kit_program_entry(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "draw") == 0) return draw();
    if (argc > 1 && std::strcmp(argv[1], "mouse") == 0) return mouse();
    // Differs from the 1 of a failed init_graphics and the 2 of a missing mouse driver.
    return 3;
}
