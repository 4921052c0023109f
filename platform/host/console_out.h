// The host side of the console: what the machine prints, as UTF-8 text on the
// host's standard output.
#pragma once
#include <cstdint>
#include <string>

namespace host {

// Appends the UTF-8 form of one code page 437 byte. Control characters that a
// terminal understands (BEL, BS, TAB, LF, CR, ESC) pass through; CR is dropped
// before LF so that lines end the host's way.
void cp437_to_utf8(uint8_t ch, std::string& out);

// The code point a text-mode cell shows for a code page 437 byte: 00h as a
// blank, 01h-1Fh and 7Fh-FFh as the code page's glyphs.
char16_t cp437_glyph(uint8_t ch);
void utf8_append(char16_t code_point, std::string& out);

// A console sink writing to the host's standard output, line-buffered.
struct stdout_console {
    std::string pending;
    bool last_was_cr = false;
};
void console_put(stdout_console& c, uint8_t ch);
void console_flush(stdout_console& c);
// At the end of the run: a CR still held back goes out too.
void console_close(stdout_console& c);

}  // namespace host
