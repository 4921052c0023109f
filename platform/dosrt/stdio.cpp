// Buffered streams over DOS handles, text and binary modes, and the console
// functions of the runtime.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/dosrt/runtime_state.h"

namespace dos {

using namespace detail;

namespace {

// Both the fill at which put_byte flushes and the amount fill_in asks for in one read.
constexpr size_t STREAM_BUFFER_BYTES = 512;
constexpr uint8_t CTRL_Z = 0x1A;
// Negative, so it cannot be mistaken for a byte value of 0 to 255; the write functions return it
// for failure too.
constexpr int END_OF_FILE = -1;

// Empties the output buffer whether or not the write succeeds: after a failure the unwritten bytes
// are dropped and the stream's error flag is set, so a later flush does not send them again.
bool flush_out(FILE* f) {
    if (f->out.empty()) return true;
    // An appending stream goes to the file's end before each flush, wherever a seek or a read has
    // left the handle.
    if (f->append) {
        uint32_t end = 0;
        seek_file(f->handle, 0, SEEK_FROM_END, end);
    }
    size_t done = 0;
    while (done < f->out.size()) {
        // The count passed to write_file is 16 bits wide, so a larger buffer goes out in several
        // pieces.
        uint16_t chunk = uint16_t(std::min<size_t>(f->out.size() - done, 0xFFF0));
        uint16_t written = 0;
        // A short count without an error code is a failure as well; DOS reports a full disk that
        // way.
        if (write_file(f->handle, f->out.data() + done, chunk, written) || written < chunk) {
            f->error = true;
            f->out.clear();
            return false;
        }
        done += written;
    }
    f->out.clear();
    return true;
}

// Gives up the read-ahead, leaving the handle at the stream's position.
void drop_in(FILE* f) {
    if (f->in.empty()) return;
    uint32_t pos = 0;
    // The handle stands behind the read-ahead. If 512 bytes were read from position 0 and 10 were
    // consumed, this moves it from 512 back to 10.
    seek_file(f->handle, int32_t(f->in_file_pos + f->in_pos), SEEK_FROM_START, pos);
    f->in.clear();
    f->in_pos = 0;
}

// Discards the consumed front of the read-ahead and appends up to 512 raw bytes behind what is
// left. False means that no byte came, at the end of the file or after an error; the error flag
// tells the two apart.
bool fill_in(FILE* f) {
    f->in_file_pos += uint32_t(f->in_pos);
    f->in.erase(f->in.begin(), f->in.begin() + long(f->in_pos));
    f->in_pos = 0;
    size_t had = f->in.size();
    f->in.resize(had + STREAM_BUFFER_BYTES);
    uint16_t got = 0;
    if (read_file(f->handle, f->in.data() + had, uint16_t(STREAM_BUFFER_BYTES), got)) f->error = true;
    f->in.resize(had + got);
    return got > 0;
}

// Returns the next raw byte without consuming it, refilling when the read-ahead is used up. The
// caller advances in_pos.
int peek_raw(FILE* f) {
    if (f->in_pos >= f->in.size() && !fill_in(f)) return END_OF_FILE;
    return f->in[f->in_pos];
}

bool put_byte(FILE* f, uint8_t c) {
    f->out.push_back(c);
    return f->out.size() < STREAM_BUFFER_BYTES || flush_out(f);
}

// Returns the number of the caller's bytes, without the CRs added in text mode: "a\n" is stored as
// 61 0D 0A and gives 2. A stream that is not open for writing gets its error flag set.
int write_bytes(FILE* f, const uint8_t* p, size_t n) {
    if (!f || !f->can_write) {
        if (f) f->error = true;
        return END_OF_FILE;
    }
    // Without this the bytes would land behind the read-ahead instead of at the place the program
    // has read up to.
    drop_in(f);
    for (size_t i = 0; i < n; ++i) {
        if (f->text && p[i] == '\n' && !put_byte(f, '\r')) return END_OF_FILE;
        if (!put_byte(f, p[i])) return END_OF_FILE;
    }
    if (f->unbuffered && !flush_out(f)) return END_OF_FILE;
    return int(n);
}

std::string format(const char* fmt, va_list args) {
    va_list copy;
    // The first pass only measures and uses up its argument list, so it works on a copy and leaves
    // `args` for the second pass.
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    if (n <= 0) return {};
    // One byte more than the text, for the zero vsnprintf writes; it is cut off again below.
    std::string s(size_t(n) + 1, '\0');
    std::vsnprintf(s.data(), s.size(), fmt, args);
    s.resize(size_t(n));
    return s;
}

}  // namespace

FILE* fopen(const char* path, const char* mode) {
    if (!path || !mode || !*mode) return nullptr;
    bool plus = std::strchr(mode, '+') != nullptr;
    bool binary = std::strchr(mode, 'b') != nullptr;
    int handle = -1;
    int err = 0;
    auto f = std::make_unique<FILE>();
    switch (mode[0]) {
        case 'r':
            err = open_file(path, plus ? O_READWRITE : O_READ, handle);
            f->can_read = true;
            f->can_write = plus;
            break;
        case 'w':
            err = create_file(path, 0, handle);
            f->can_write = true;
            f->can_read = plus;
            break;
        case 'a':
            err = open_file(path, plus ? O_READWRITE : O_WRITE, handle);
            // Error 2 is DOS's "file not found". Appending creates the file just in that case;
            // other errors make fopen fail.
            if (err == 2) err = create_file(path, 0, handle);
            f->can_write = true;
            f->can_read = plus;
            f->append = true;
            break;
        default: return nullptr;
    }
    if (err) return nullptr;
    f->handle = handle;
    f->text = !binary;
    FILE* raw = f.get();
    // The runtime owns the stream from here on; the pointer returned is valid until fclose erases
    // the entry.
    runtime().streams.push_back(std::move(f));
    return raw;
}

FILE* fdopen(int handle, const char* mode) {
    if (handle < 0 || !mode || !std::strchr("rwa", mode[0])) return nullptr;
    bool plus = std::strchr(mode, '+') != nullptr;
    auto f = std::make_unique<FILE>();
    f->handle = handle;
    f->text = std::strchr(mode, 'b') == nullptr;
    f->can_read = mode[0] == 'r' || plus;
    f->can_write = mode[0] != 'r' || plus;
    f->append = mode[0] == 'a';
    FILE* raw = f.get();
    // The stream takes over the handle: being in this list, it is closed together with its handle
    // by fclose.
    runtime().streams.push_back(std::move(f));
    return raw;
}

int fclose(FILE* f) {
    if (!f) return END_OF_FILE;
    bool ok = flush_out(f);
    auto& streams = runtime().streams;
    auto it = std::find_if(streams.begin(), streams.end(), [&](const auto& s) { return s.get() == f; });
    if (it == streams.end()) return ok ? 0 : END_OF_FILE;  // the console streams stay
    // close_file stands first in the expression so that the handle is released even when the flush
    // failed.
    ok = close_file(f->handle) == 0 && ok;
    streams.erase(it);
    return ok ? 0 : END_OF_FILE;
}

int fgetc(FILE* f) {
    if (!f || !f->can_read) {
        if (f) f->error = true;
        return END_OF_FILE;
    }
    // The end stays set until fseek clears it, so reading on does not ask DOS again.
    if (f->eof) return END_OF_FILE;
    // Buffered writes go out first, so that reading starts behind them.
    if (!f->out.empty() && !flush_out(f)) return END_OF_FILE;
    int c = peek_raw(f);
    if (c == END_OF_FILE || (f->text && c == CTRL_Z)) {  // ^Z ends a text file where it stands
        f->eof = true;
        return END_OF_FILE;
    }
    ++f->in_pos;
    // CR LF becomes one LF, while a CR before anything else is returned as it is. The CR is
    // already consumed here, so peek_raw may refill the buffer when the pair is split between two
    // reads.
    if (f->text && c == '\r' && peek_raw(f) == '\n') {
        ++f->in_pos;
        return '\n';
    }
    return c;
}

// Goes through fgetc, so text translation and ^Z apply. Only whole items count: with 10 bytes
// left, size 4 and n 3, all 10 are stored and the result is 2.
size_t fread(void* buf, size_t size, size_t n, FILE* f) {
    if (size == 0 || n == 0) return 0;
    auto* out = static_cast<uint8_t*>(buf);
    size_t total = size * n, got = 0;
    for (; got < total; ++got) {
        int c = fgetc(f);
        if (c == END_OF_FILE) break;
        out[got] = uint8_t(c);
    }
    return got / size;
}

size_t fwrite(const void* buf, size_t size, size_t n, FILE* f) {
    if (size == 0 || n == 0) return 0;
    int put = write_bytes(f, static_cast<const uint8_t*>(buf), size * n);
    // A failure reports 0 items, even if part of the data was written.
    return put < 0 ? 0 : n;
}

// Stores at most size - 1 characters and the closing zero: size 4 on "abcdef" gives "abc". The
// result is null when nothing was stored, which is also the case for size 1.
char* fgets(char* buf, int size, FILE* f) {
    if (size <= 0) return nullptr;
    int i = 0;
    while (i < size - 1) {
        int c = fgetc(f);
        if (c == END_OF_FILE) break;
        buf[i++] = char(c);
        if (c == '\n') break;
    }
    buf[i] = '\0';
    return i == 0 ? nullptr : buf;
}

int fputs(const char* s, FILE* f) { return write_bytes(f, reinterpret_cast<const uint8_t*>(s), std::strlen(s)) < 0 ? END_OF_FILE : 0; }

int fputc(int c, FILE* f) {
    uint8_t b = uint8_t(c);
    return write_bytes(f, &b, 1) < 0 ? END_OF_FILE : b;
}

int fprintf(FILE* f, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    int n = vfprintf(f, fmt, args);
    va_end(args);
    return n;
}

int vfprintf(FILE* f, const char* fmt, va_list args) {
    std::string s = format(fmt, args);
    return write_bytes(f, reinterpret_cast<const uint8_t*>(s.data()), s.size()) < 0 ? -1 : int(s.size());
}

int fseek(FILE* f, long offset, int from) {
    if (!f || from < 0 || from > 2) return -1;
    // Pending bytes belong at the old position and must be written before the handle moves.
    if (!flush_out(f)) return -1;
    // The handle may stand ahead of the stream by the read-ahead, so a relative move is turned
    // into an absolute one. With 512 bytes read from 0 and 10 consumed, an offset of 5 goes to 15.
    if (from == SEEK_FROM_CURRENT) {
        offset += ftell(f);
        from = SEEK_FROM_START;
    }
    f->in.clear();
    f->in_pos = 0;
    uint32_t pos = 0;
    if (seek_file(f->handle, int32_t(offset), uint8_t(from), pos)) return -1;
    f->in_file_pos = pos;
    f->eof = false;
    return 0;
}

long ftell(FILE* f) {
    // Flushing first makes the handle's position include the bytes that were still buffered.
    if (!f || !flush_out(f)) return -1;
    if (!f->in.empty()) return long(f->in_file_pos + f->in_pos);
    uint32_t pos = 0;
    if (seek_file(f->handle, 0, SEEK_FROM_CURRENT, pos)) return -1;
    return long(pos);
}

int feof(FILE* f) { return f && f->eof; }
int ferror(FILE* f) { return f && f->error; }

int fflush(FILE* f) {
    if (f) return flush_out(f) ? 0 : END_OF_FILE;
    bool ok = true;
    // flush_out stands before `ok`, so one failing stream does not keep the others from being
    // flushed.
    for (auto& s : runtime().streams) ok = flush_out(s.get()) && ok;
    return ok ? 0 : END_OF_FILE;
}

FILE* stdout_file() { return &runtime().std_out; }
FILE* stderr_file() { return &runtime().std_err; }

// ---- console ---------------------------------------------------------------------

int printf(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    int n = vfprintf(stdout_file(), fmt, args);
    va_end(args);
    return n;
}

int vprintf(const char* fmt, va_list args) { return vfprintf(stdout_file(), fmt, args); }

int puts(const char* s) { return fputs(s, stdout_file()) < 0 || fputc('\n', stdout_file()) < 0 ? END_OF_FILE : 0; }

int putchar(int c) { return fputc(c, stdout_file()); }

// INT 29h writes straight to the console, so redirecting the standard output has no effect on it.
// LF is sent as it is, without a CR.
int cputs(const char* s) {
    for (; *s; ++s) {
        regs r;
        r.set_al(uint8_t(*s));
        int86(0x29, r);
    }
    return 0;
}

int cprintf(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::string s = format(fmt, args);
    va_end(args);
    cputs(s.c_str());
    return int(s.size());
}

// 07h waits for a key, without echo and without a ^C check. An extended key gives 0 first and its
// code at the next call.
int getch() {
    regs r;
    r.ax = 0x0700;
    int21(r);
    return r.al();
}

// Unlike 07h, 01h echoes the character and reacts to ^C.
int getche() {
    regs r;
    r.ax = 0x0100;
    int21(r);
    return r.al();
}

int kbhit() {
    regs r;
    r.ax = 0x0B00;
    int21(r);
    return r.al() != 0;
}

// 0Ch clears the keyboard buffer and then runs the input function named in AL; 0 names none, so
// the call does not wait for a key.
void flush_keyboard() {
    regs r;
    r.ax = 0x0C00;
    int21(r);
}

}  // namespace dos
