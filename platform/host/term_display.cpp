#include "platform/host/term_display.h"

#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cerrno>
#include <csignal>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>

#include "platform/bios/video.h"
#include "platform/host/console_out.h"
#include "platform/host/host_signals.h"
#include "platform/host/key_maps.h"
#include "platform/host/screenshot.h"
#include "platform/host/term_caps.h"
#include "platform/host/term_keys.h"
#include "platform/vga/vga.h"

// Last: curses defines macros that other headers must not see.
#include <curses.h>

namespace host {

namespace {

constexpr uint8_t CURSOR_HIDDEN_BIT = 0x20;  // in the cursor's start line
constexpr int MAX_BRIGHT_COLOURS = 16;
constexpr int BACKGROUNDS = 8;
constexpr size_t READ_BYTES = 4096;
constexpr const char* GRAPHICS_NOTICE[] = {
    "The program shows graphics (640x480): see them with --display sdl.",
    "Ctrl+\\ powers the machine off.",
};
// Standard output writes the code page as UTF-8; curses must draw it so too.
constexpr const char* UTF8_LOCALE = "C.UTF-8";
constexpr const char* MOUSE_REPORTS_OFF = "\033[?1000l\033[?1002l\033[?1003l\033[?1006l";

// The one open terminal display takes the signals that concern the terminal;
// its handlers only note them or restore the terminal. The run takes the
// power-off signals (host_signals).
volatile std::sig_atomic_t caught_resize = 0;
termios shell_modes{};
char restore_text[512] = {};  // what ends the terminal's full-screen state
size_t restore_length = 0;

void on_resize(int) { caught_resize = 1; }

// SIGQUIT keeps its meaning, but leaves the terminal as it found it.
void on_quit(int number) {
    tcsetattr(STDIN_FILENO, TCSANOW, &shell_modes);
    ssize_t written = write(STDOUT_FILENO, restore_text, restore_length);
    (void)written;
    std::signal(number, SIG_DFL);
    std::raise(number);
}

// Taken before curses starts, which then leaves them alone.
const signal_action TERMINAL_SIGNALS[] = {
    {SIGQUIT, on_quit, false},
    {SIGWINCH, on_resize, true},
};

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
    std::string pending;        // bytes of a sequence whose rest has not come yet
    int esc_delay_ms = TERM_ESC_DELAY_MS;
    std::chrono::steady_clock::time_point pending_since;  // when its last byte came
    bool input_ended = false;   // the terminal is gone
    std::string shell_locale;   // LC_CTYPE as it was
    taken_signals shell_signals;  // SIGQUIT and SIGWINCH as the shell had them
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

bool utf8_ctype() { return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0; }

// The user's locale when it is UTF-8, else one that is.
void choose_utf8_locale(term_display& d) {
    d.shell_locale = std::setlocale(LC_CTYPE, nullptr);
    if (std::setlocale(LC_CTYPE, "") && utf8_ctype()) return;
    std::setlocale(LC_CTYPE, UTF8_LOCALE);
}

void take_terminal_signals(term_display& d) {
    caught_resize = 0;
    take_signals(d.shell_signals, TERMINAL_SIGNALS, std::size(TERMINAL_SIGNALS));
}

void append_restore(const char* capability) {
    const char* text = tigetstr(capability);
    if (!text || text == reinterpret_cast<const char*>(-1)) return;
    size_t n = std::strlen(text);
    if (restore_length + n >= sizeof restore_text) return;
    std::memcpy(restore_text + restore_length, text, n);
    restore_length += n;
}

// What SIGQUIT's handler writes: made now, as a handler may not ask curses.
void prepare_restore_text(bool mouse) {
    restore_length = 0;
    if (mouse) {
        size_t n = std::strlen(MOUSE_REPORTS_OFF);
        std::memcpy(restore_text, MOUSE_REPORTS_OFF, n);
        restore_length = n;
    }
    append_restore("sgr0");
    append_restore("cnorm");
    append_restore("rmcup");
}

void follow_resize(term_display& d) {
    if (!caught_resize) return;
    caught_resize = 0;
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0)
        resize_term(size.ws_row, size.ws_col);
    clearok(curscr, TRUE);
    d.valid = false;
}

// Appends what the terminal has sent, waiting up to `wait_ms` for it; false
// when nothing came.
bool read_bytes(term_display& d, int wait_ms) {
    pollfd p{STDIN_FILENO, POLLIN, 0};
    if (poll(&p, 1, wait_ms) <= 0) return false;
    char bytes[READ_BYTES];
    ssize_t n = read(STDIN_FILENO, bytes, sizeof bytes);
    if (n > 0) {
        d.pending.append(bytes, size_t(n));
        return true;
    }
    if (n == 0 || (errno != EINTR && errno != EAGAIN)) d.input_ended = true;
    return false;
}

// Takes what was typed, waiting up to `wait_ms` for it. A sequence cut off
// waits for its rest while the machine runs on, for the Esc delay after its
// last byte.
void read_keys(term_display& d, int wait_ms, display_inputs& got) {
    using clock = std::chrono::steady_clock;
    auto delay = std::chrono::milliseconds(d.esc_delay_ms);
    if (!d.pending.empty()) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(d.pending_since + delay - clock::now());
        wait_ms = std::clamp(int(left.count()), 0, wait_ms);
    }
    if (read_bytes(d, wait_ms)) d.pending_since = clock::now();
    term_take_inputs(d.pending, false, got);
    if (!d.pending.empty() && clock::now() - d.pending_since >= delay) term_take_inputs(d.pending, true, got);
}

// Says on the terminal's last row that it is smaller than the screen.
void draw_small_notice(const text_frame& f) {
    std::string text = "The screen needs " + std::to_string(f.columns) + "x" + std::to_string(f.rows) +
                       "; the terminal is " + std::to_string(COLS) + "x" + std::to_string(LINES) + ".";
    attrset(A_REVERSE);
    mvhline(LINES - 1, 0, ' ', COLS);
    mvaddnstr(LINES - 1, 0, text.c_str(), COLS);
    attrset(A_NORMAL);
}

}  // namespace

pc::owned<term_display> term_open(std::string& error) {
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        error = "standard input and output are not a terminal";
        return nullptr;
    }
    if (!term_can_draw(error)) return nullptr;
    auto d = pc::make_owned(new term_display);
    d->esc_delay_ms = term_esc_delay_ms(std::getenv("ESCDELAY"));
    choose_utf8_locale(*d);
    tcgetattr(STDIN_FILENO, &shell_modes);
    take_terminal_signals(*d);
    // The size is the terminal's, whatever LINES and COLUMNS were left saying.
    use_env(FALSE);
    use_tioctl(TRUE);
    d->screen = newterm(nullptr, stdout, stdin);
    if (!d->screen) {
        error = "the terminal (TERM) is not one curses knows";
        return nullptr;
    }
    set_term(d->screen);
    term_keep_keypad_mode();
    raw();
    noecho();
    nonl();
    // Keys are read as the terminal sends them (term_keys), mouse reports too.
    bool mouse = mousemask(BUTTON1_PRESSED | BUTTON1_RELEASED | BUTTON3_PRESSED | BUTTON3_RELEASED |
                               REPORT_MOUSE_POSITION,
                           nullptr) != 0;
    if (has_colors()) {
        start_color();
        d->colours = COLORS >= MAX_BRIGHT_COLOURS ? MAX_BRIGHT_COLOURS : 8;
    }
    prepare_restore_text(mouse);
    erase();
    refresh();
    return d;
}

void term_invalidate(term_display& d) { d.valid = false; }

void term_draw(term_display& d, const pc::machine& m) {
    follow_resize(d);
    text_frame f = frame_of(m);
    if (d.valid && f == d.shown) return;
    if (f.graphics) {
        erase();
        curs_set(0);
        for (int row = 0; row < int(std::size(GRAPHICS_NOTICE)); ++row) mvaddstr(row, 0, GRAPHICS_NOTICE[row]);
    } else {
        if (!d.valid || f.columns != d.shown.columns || f.rows != d.shown.rows) erase();
        for (int row = 0; row < f.rows; ++row)
            for (int col = 0; col < f.columns; ++col) {
                size_t at = size_t(row * f.columns + col) * 2;
                draw_cell(d, row, col, f.cells[at], f.cells[at + 1]);
            }
        if (LINES < f.rows || COLS < f.columns) draw_small_notice(f);
        bool hidden = (f.cursor_shape >> 8) & CURSOR_HIDDEN_BIT;
        curs_set(hidden ? 0 : 1);
        move(f.cursor_pos >> 8, f.cursor_pos & 0xFF);
    }
    refresh();
    d.shown = std::move(f);
    d.valid = true;
}

void term_read_input(term_display& d, int wait_ms, display_inputs& out) {
    follow_resize(d);
    display_inputs got;
    int caught = caught_power_off_signal();
    if (!caught && !d.input_ended) read_keys(d, wait_ms, got);
    // The notice of graphics mode has no place for the mouse.
    bool graphics = d.valid && d.shown.graphics;
    for (const display_input& in : got)
        if (!graphics || in.kind == display_input_kind::key || in.kind == display_input_kind::power_off)
            out.push_back(in);
    if (caught || d.input_ended) {
        display_input off{display_input_kind::power_off};
        off.signal = caught;
        // A lost terminal is its hangup, whether its SIGHUP or the end of
        // input arrives first; under nohup it is only the end of input.
        if (!off.signal && d.input_ended && power_off_signal_taken(SIGHUP)) off.signal = SIGHUP;
        out.push_back(off);
    }
}

void term_close(term_display& d) {
    if (d.screen) {
        curs_set(1);
        endwin();  // mouse reports off too
        delscreen(d.screen);
        d.screen = nullptr;
    }
    give_back_signals(d.shell_signals);
    if (!d.shell_locale.empty()) std::setlocale(LC_CTYPE, d.shell_locale.c_str());
    d.shell_locale.clear();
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
