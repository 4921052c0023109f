#include "platform/host/term_display.h"

#include <unistd.h>

#include <array>
#include <clocale>
#include <cstdio>
#include <vector>

#include "platform/bios/video.h"
#include "platform/host/console_out.h"
#include "platform/host/key_maps.h"
#include "platform/host/screenshot.h"
#include "platform/vga/vga.h"

// Last: curses defines macros that other headers must not see.
#include <curses.h>

namespace host {

namespace {

constexpr int ESC = 0x1B;
constexpr int ESC_DELAY_MS = 25;           // time for the rest of an escape sequence
constexpr uint8_t CURSOR_HIDDEN_BIT = 0x20;  // in the cursor's start line
constexpr int MAX_BRIGHT_COLOURS = 16;
constexpr int BACKGROUNDS = 8;
constexpr const char* GRAPHICS_NOTICE = "The program shows graphics (640x480): see them with --display sdl.";

struct text_frame {
    bool graphics = false;
    std::vector<uint8_t> cells;  // character, attribute
    int columns = 0, rows = 0;
    uint16_t cursor_pos = 0, cursor_shape = 0;
    bool operator==(const text_frame&) const = default;
};

text_frame frame_of(const pc::machine& m) {
    text_frame f;
    f.graphics = m.vga && m.vga->graphics;
    if (f.graphics) return f;
    text_size size = text_screen_size(m.mem);
    f.columns = size.columns;
    f.rows = size.rows;
    uint32_t text = uint32_t(pc::TEXT_SEGMENT) << 4;
    f.cells.resize(size_t(f.columns * f.rows) * 2);
    for (size_t i = 0; i < f.cells.size(); ++i) f.cells[i] = m.mem.rd8(text + uint32_t(i));
    f.cursor_pos = m.mem.rd16(pc::BDA_CURSOR_POS);
    f.cursor_shape = m.mem.rd16(pc::BDA_CURSOR_SHAPE);
    return f;
}

}  // namespace

struct term_display {
    SCREEN* screen = nullptr;
    int colours = 8;
    // Colour pairs made as attributes need them: index fg * BACKGROUNDS + bg; 0 = none yet.
    std::array<short, MAX_BRIGHT_COLOURS * BACKGROUNDS> pairs{};
    short next_pair = 1;
    text_frame shown;
    bool valid = false;
    ~term_display() { term_close(*this); }
};

namespace {

short pair_of(term_display& d, const term_colour& c) {
    short& p = d.pairs[size_t(c.fg * BACKGROUNDS + c.bg)];
    if (p == 0 && d.next_pair < COLOR_PAIRS) {
        p = d.next_pair++;
        init_pair(p, short(c.fg), short(c.bg));
    }
    return p;
}

void draw_cell(term_display& d, int row, int col, uint8_t ch, uint8_t attribute) {
    term_colour c = term_colour_of(attribute, d.colours);
    wchar_t text[2] = {wchar_t(cp437_glyph(ch)), 0};
    cchar_t cell;
    setcchar(&cell, text, c.bold ? A_BOLD : A_NORMAL, pair_of(d, c), nullptr);
    mvadd_wch(row, col, &cell);
}

}  // namespace

pc::owned<term_display> term_open(std::string& error) {
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        error = "standard input and output are not a terminal";
        return nullptr;
    }
    std::setlocale(LC_CTYPE, "");  // wide characters in the terminal's encoding
    auto d = pc::make_owned(new term_display);
    d->screen = newterm(nullptr, stdout, stdin);
    if (!d->screen) {
        error = "the terminal (TERM) is not one curses knows";
        return nullptr;
    }
    set_term(d->screen);
    raw();
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    set_escdelay(ESC_DELAY_MS);
    if (has_colors()) {
        start_color();
        d->colours = COLORS >= MAX_BRIGHT_COLOURS ? MAX_BRIGHT_COLOURS : 8;
    }
    erase();
    refresh();
    return d;
}

void term_invalidate(term_display& d) { d.valid = false; }

void term_draw(term_display& d, const pc::machine& m) {
    text_frame f = frame_of(m);
    if (d.valid && f == d.shown) return;
    if (f.graphics) {
        erase();
        curs_set(0);
        mvaddstr(0, 0, GRAPHICS_NOTICE);
    } else {
        if (!d.valid || f.columns != d.shown.columns || f.rows != d.shown.rows) erase();
        for (int row = 0; row < f.rows; ++row)
            for (int col = 0; col < f.columns; ++col) {
                size_t at = size_t(row * f.columns + col) * 2;
                draw_cell(d, row, col, f.cells[at], f.cells[at + 1]);
            }
        bool hidden = (f.cursor_shape >> 8) & CURSOR_HIDDEN_BIT;
        curs_set(hidden ? 0 : 1);
        move(f.cursor_pos >> 8, f.cursor_pos & 0xFF);
    }
    refresh();
    d.shown = std::move(f);
    d.valid = true;
}

void term_read_input(term_display& d, int wait_ms, display_inputs& out) {
    auto key = [&out](uint16_t word) { out.push_back({display_input_kind::key, word}); };
    timeout(wait_ms);
    int c = getch();
    timeout(0);
    while (c != ERR) {
        int next = getch();
        uint16_t word = 0;
        if (c == TERM_POWER_OFF_KEY) {
            out.push_back({display_input_kind::power_off});
        } else if (c == KEY_RESIZE) {
            d.valid = false;
        } else if (c == ESC && next != ERR && next != ESC) {
            // ESC and a key at once: the terminal's Alt+key.
            if (term_key_word(next, true, word)) key(word);
            next = getch();
        } else if (term_key_word(c, false, word)) {
            key(word);
        }
        c = next;
    }
}

void term_close(term_display& d) {
    if (!d.screen) return;
    curs_set(1);
    endwin();
    delscreen(d.screen);
    d.screen = nullptr;
}

std::string text_screen_as_utf8(const pc::machine& m) {
    text_frame f = frame_of(m);
    std::string out, blank_rows;
    for (int row = 0; row < f.rows; ++row) {
        int end = f.columns;
        auto at = [&](int col) { return f.cells[size_t(row * f.columns + col) * 2]; };
        while (end > 0 && (at(end - 1) == ' ' || at(end - 1) == 0)) --end;
        if (end == 0) {
            blank_rows += '\n';
            continue;
        }
        out += blank_rows;
        blank_rows.clear();
        for (int col = 0; col < end; ++col) utf8_append(cp437_glyph(at(col)), out);
        out += '\n';
    }
    return out;
}

}  // namespace host
