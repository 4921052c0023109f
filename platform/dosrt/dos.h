// The DOS runtime: the C runtime a DOS compiler gives its programs, and the
// deliverables' only window on the world. Everything here goes through the
// simulated machine's interrupts, ports and memory.
#pragma once
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/realmode/cpu.h"
#include "platform/realmode/far.h"

namespace dos {

using pc::far_addr;
using regs = pc::cpu_regs;

// ---- CPU, ports and the poll point ------------------------------------------
uint8_t inp(uint16_t port);
void outp(uint16_t port, uint8_t value);
uint16_t inpw(uint16_t port);
void outpw(uint16_t port, uint16_t value);
// REP INSW / REP OUTSW: `count` words between a port and memory in one go.
void insw(uint16_t port, uint16_t* words, size_t count);
void outsw(uint16_t port, const uint16_t* words, size_t count);
void disable();              // CLI
void enable();               // STI
bool interrupts_enabled();   // IF, for save/restore around a critical section
void idle();                 // the poll point every busy loop calls

// ---- interrupts and far calls -----------------------------------------------
using isr = void (*)(regs& r);  // a program's interrupt handler or far entry
void int86(uint8_t n, regs& r);
far_addr getvect(uint8_t n);
void setvect(uint8_t n, isr handler);
void setvect_addr(uint8_t n, far_addr handler);  // restore a saved vector
far_addr entry_address(isr handler);             // a program function as a far address
void place_entry(far_addr at, isr handler);      // ... at a chosen address (a driver's entries)
void far_call(far_addr entry, regs& r);
void chain_intr(far_addr previous, regs& r);     // pass a call on to the saved handler
[[noreturn]] void reboot();                      // far jump to F000:FFF0
// Inside a critical-error (INT 24h) handler: the failed DOS call returns `code`
// as its error once the handler returns (whatever AL it answers).
void hardretn(int code);

// ---- memory -------------------------------------------------------------------
constexpr far_addr MK_FP(uint16_t seg, uint16_t off) { return pc::make_far(seg, off); }
constexpr uint16_t FP_SEG(far_addr a) { return pc::far_seg(a); }
constexpr uint16_t FP_OFF(far_addr a) { return pc::far_off(a); }
uint8_t peekb(far_addr a);
uint16_t peek(far_addr a);
uint32_t peekl(far_addr a);
void pokeb(far_addr a, uint8_t v);
void poke(far_addr a, uint16_t v);
void pokel(far_addr a, uint32_t v);
void far_read(far_addr from, void* to, size_t n);
void far_write(far_addr to, const void* from, size_t n);
void far_fill(far_addr to, uint8_t v, size_t n);

// DOS memory blocks (INT 21h 48h/49h/4Ah), sizes in paragraphs. Each returns 0
// or the DOS error code (8 = not enough memory, with *largest set when given).
int alloc_mem(uint16_t paragraphs, uint16_t& segment, uint16_t* largest = nullptr);
int free_mem(uint16_t segment);
int resize_mem(uint16_t segment, uint16_t paragraphs, uint16_t* largest = nullptr);
uint16_t largest_free_block();
// The program's heap (malloc/free in DOS memory, for buffers a far pointer must reach).
far_addr far_malloc(uint32_t bytes);  // 0 when no memory
void far_free(far_addr block);

// ---- files and directories (INT 21h) ------------------------------------------
// Every call returns 0 or the DOS error code (2 file not found, 3 path not found,
// 4 too many open files, 5 access denied, 6 invalid handle, 15 invalid drive,
// 18 no more files, 19 write-protected, 21 not ready, ...).
enum open_mode : uint8_t { O_READ = 0, O_WRITE = 1, O_READWRITE = 2 };
enum seek_from : uint8_t { SEEK_FROM_START = 0, SEEK_FROM_CURRENT = 1, SEEK_FROM_END = 2 };
constexpr uint8_t FA_RDONLY = 0x01, FA_HIDDEN = 0x02, FA_SYSTEM = 0x04, FA_LABEL = 0x08,
                  FA_DIREC = 0x10, FA_ARCH = 0x20;

int open_file(const char* path, uint8_t mode, int& handle);
int create_file(const char* path, uint8_t attributes, int& handle);  // truncates
// A new file only (5Bh): 80 when the name is taken.
int create_new_file(const char* path, uint8_t attributes, int& handle);
// A new file in `folder` under a name DOS makes up (5Ah); its full path goes to `path`.
int create_unique_file(const char* folder, uint8_t attributes, char* path, size_t size, int& handle);
int read_file(int handle, void* buf, uint16_t n, uint16_t& got);
int write_file(int handle, const void* buf, uint16_t n, uint16_t& written);
int seek_file(int handle, int32_t offset, uint8_t from, uint32_t& position);
int close_file(int handle);
int delete_file(const char* path);
int rename_file(const char* from, const char* to);
int get_attributes(const char* path, uint8_t& attributes);
int set_attributes(const char* path, uint8_t attributes);
int get_file_time(int handle, uint16_t& date, uint16_t& time);
int set_file_time(int handle, uint16_t date, uint16_t time);

struct ffblk {  // the DTA of find first/next (platform/realmode/dos_find.h), as the program keeps it
    uint8_t reserved[21] = {};
    uint8_t attrib = 0;
    uint16_t time = 0;
    uint16_t date = 0;
    uint32_t size = 0;
    char name[13] = {};
};
int find_first(const char* pattern, uint8_t attributes, ffblk& f);
int find_next(ffblk& f);

int make_dir(const char* path);
int remove_dir(const char* path);
int change_dir(const char* path);
int get_cwd(int drive, char* buf, size_t size);  // drive 0 = current, 1 = A:; "\DIR" without the drive
// The full DOS path of a file or folder name ("C:\DIR\NAME.EXT", upper case),
// whether it exists or not (INT 21h 60h); 3 for a malformed path, 15 for a bad drive.
int full_path(const char* path, char* buf, size_t size);
int get_drive();                                 // 0 = A:
int set_drive(int drive);                        // returns the number of drive letters
struct disk_free {
    uint16_t sectors_per_cluster = 0, free_clusters = 0, bytes_per_sector = 0, total_clusters = 0;
};
int get_disk_free(int drive, disk_free& out);   // drive 0 = current, 1 = A:
int ioctl_removable(int drive, bool& removable); // 4408h; drive 0 = current, 1 = A:
int ioctl_remote(int drive, bool& remote);       // 4409h
uint16_t dos_version();                          // major in the low byte, as AX from 30h

// ---- stdio over DOS files --------------------------------------------------------
struct FILE;
FILE* fopen(const char* path, const char* mode);  // "r", "w", "a", "r+", "rb", "wb", "rt"...
FILE* fdopen(int handle, const char* mode);       // a stream over an open handle; fclose closes it
int fclose(FILE* f);
size_t fread(void* buf, size_t size, size_t n, FILE* f);
size_t fwrite(const void* buf, size_t size, size_t n, FILE* f);
char* fgets(char* buf, int size, FILE* f);
int fputs(const char* s, FILE* f);
int fgetc(FILE* f);
int fputc(int c, FILE* f);
int fprintf(FILE* f, const char* format, ...) __attribute__((format(printf, 2, 3)));
int vfprintf(FILE* f, const char* format, va_list args);
int fseek(FILE* f, long offset, int from);
long ftell(FILE* f);
int feof(FILE* f);
int ferror(FILE* f);
int fflush(FILE* f);
FILE* stdout_file();
FILE* stderr_file();

// ---- console -------------------------------------------------------------------
int printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
int vprintf(const char* format, va_list args);
int puts(const char* s);
int putchar(int c);
int cputs(const char* s);                 // to the console through INT 29h, past any redirection
int cprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
int getch();                              // 0 then the scan code for an extended key
int getche();
int kbhit();
void flush_keyboard();                    // INT 21h 0C00h

// ---- environment -------------------------------------------------------------
const char* getenv(const char* name);     // names match case-sensitively, as DOS does
int putenv(const char* name_equals_value);

// ---- processes -------------------------------------------------------------------
// `path` is the program file with its extension (no PATH search); `args` are the
// arguments after the program name (the child's argv[0] is its full DOS path).
// The command tail they make holds at most 126 characters, else the call fails.
[[noreturn]] void exit(int code);         // INT 21h 4Ch, from any depth; streams are flushed
int spawn(const char* path, const std::vector<std::string>& args);  // P_WAIT: exit code, or -1
int exec_in_place(const char* path, const std::vector<std::string>& args);  // returns -1 only on failure
int system(const char* command);          // COMSPEC /C command; the command's exit code, or -1
int program_argc();
const char* program_path();               // the running program's full DOS path

// ---- time ----------------------------------------------------------------------------
constexpr long CLK_TCK = 1000;
long clock();                             // ms since the program started
void delay(unsigned ms);
uint32_t bios_ticks();                    // 0040:006C
struct date_time {
    uint16_t year = 0;
    uint8_t month = 0, day = 0, hour = 0, minute = 0, second = 0, hundredths = 0;
};
date_time get_date_time();

}  // namespace dos
