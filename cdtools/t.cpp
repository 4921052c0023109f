// The transfer-rate test, release edition (dtr) and beta edition (dtrbeta):
// blocks read through MSCDEX's absolute read for a timed while, bytes per
// second after 30 and after 60 seconds.
#include "cdtools/t.h"

#include <cstdlib>
#include <cstring>

#include "cdlib/cdmaster.h"
#include "cdlib/cdrom.h"
#include "cdtools/mscdex_calls.h"
#include "cdtools/screen.h"
#include "platform/doslib/safe_write.h"
#include "platform/dosrt/cd_address.h"

namespace cdtools {

namespace {

using dos::CD_COOKED_SECTOR_BYTES;
constexpr long WARM_UP_SECTOR = 265000;
constexpr int MAX_RUNS = 20;
constexpr long MAX_BLOCK_SECTORS = 32;  // the work area is one 64 KB segment
constexpr size_t ARG_FIELD = 10;        // 9 characters and the terminator
constexpr int KEY_ESC = 0x1B;
constexpr uint8_t DATA_TRACK = 0x40;

// One absolute read of `block` sectors; the sector size, or -1 when MSCDEX
// reports a failure (carry set), naming the no-CD-ROM and not-ready codes.
long read_sector(int drive, long sector, long block, far_addr work) {
    dos::regs r;
    r.ax = 0x1508;
    r.cx = uint16_t(drive);
    r.dx = uint16_t(block);
    r.si = uint16_t(uint32_t(sector) >> 16);
    r.di = uint16_t(sector);
    r.es = dos::FP_SEG(work);
    r.bx = dos::FP_OFF(work);
    dos::int86(0x2F, r);
    if (r.ax == MSCDEX_INVALID_DRIVE) {
        dos::printf("Oops -- not a CD-ROM drive");
        return -1;
    }
    if (r.ax == MSCDEX_NOT_READY) {
        dos::printf("Drive not ready");
        return -1;
    }
    if (r.carry()) return -1;  // any other error MSCDEX reports: nothing was read
    return CD_COOKED_SECTOR_BYTES;
}

int wait4key() {
    dos::printf("Press a key to continue. ESC to quit.\n");
    int key = dos::getch();
    if (key == KEY_ESC) dos::exit(1);
    return key;
}

int mscdex_checks() {
    if (ismscdex() == 0) dos::printf("\nMSCDEX is not installed.\n");
    if (getnumcdroms() == 0) dos::printf("\nNo CDROM drives attached.\n");
    int drive = getfirstcdrom();
    if (drive == 0) dos::printf("\nNo CDROM drives found.\n");
    return drive;
}

bool data_disc_ready(int drive, far_addr table) {
    far_addr ti = cdlib::gettrackinfotable(drive);
    if (!table || !ti) return false;
    bool data = dos::peek_field(ti, cdreq::trackinfo::control) & DATA_TRACK;
    return data && (cdlib::cdstatus(drive) & cdlib::CDVALID);
}

// Reads the table of contents and asks until a data disc is in the drive
// (ESC ends the program); no table at all ends it with exit code 2.
void wait_for_data_disc(int drive, bool beta) {
    far_addr table = cdlib::buildaudiotoc(drive);
    if (!table) {
        dos::printf("Failed to read TOC !\n");
        cdlib::cdeject(drive);
        cdlib::destroyaudiotoc(drive);
        dos::exit(2);
    }
    while (!data_disc_ready(drive, table)) {
        cdlib::cdeject(drive);
        if (beta) go_to(1, 7);
        dos::printf("Please insert an data CD into the drive.\n");
        cdlib::destroyaudiotoc(drive);
        wait4key();
        cdlib::cdclose(drive);
        dos::printf("Reading TOC...\r");
        table = cdlib::buildaudiotoc(drive);
        if (beta) {
            go_to(1, 7);
            for (int row = 0; row < 3; ++row) dos::printf("%57s\n", "");
        }
    }
}

// Where and how the timed loop shows its counters (row 0: not shown).
struct progress_layout {
    int sector_row;
    int bytes_row;
    const char* bytes_format;
    int time_row;
    const char* time_format;
};

struct rate_run {
    int drive = 0;
    long block = 0;  // sectors
    far_addr work = 0;
    long start_time = 0;
    long bytes_read = 0;
    long sector = 0;
};

void read_until(rate_run& run, long seconds, const progress_layout& show) {
    constexpr int COUNTER_COLUMN = 25;
    long elapsed = seconds_since(run.start_time);
    while (elapsed < seconds) {
        if (read_sector(run.drive, run.sector, run.block, run.work) > 0) run.bytes_read += run.block * CD_COOKED_SECTOR_BYTES;
        else dos::idle();  // a failed read takes no time of its own
        elapsed = seconds_since(run.start_time);
        if (show.sector_row) {
            go_to(COUNTER_COLUMN, show.sector_row);
            dos::printf("%ld", run.sector);
        }
        go_to(COUNTER_COLUMN, show.bytes_row);
        dos::printf(show.bytes_format, run.bytes_read);
        go_to(COUNTER_COLUMN, show.time_row);
        dos::printf(show.time_format, double(elapsed));
        run.sector += run.block;
    }
}

bool warm_up(const rate_run& run, long start_sector) {
    return read_sector(run.drive, WARM_UP_SECTOR, run.block, run.work) > 0 &&
           read_sector(run.drive, start_sector, run.block, run.work) > 0;
}

// A whole segment from offset 0, so that a 64 KB block never wraps onto other memory.
far_addr alloc_work_area(long block) {
    uint16_t segment = 0;
    if (dos::alloc_mem(uint16_t(block * CD_COOKED_SECTOR_BYTES / 16), segment)) return 0;
    return dos::MK_FP(segment, 0);
}

// Copies an argument into its fixed field, cut to fit.
void take_field(char (&field)[ARG_FIELD], const char* arg) {
    std::strncpy(field, arg, ARG_FIELD - 1);
    field[ARG_FIELD - 1] = '\0';
}

// Whether the results can be written where the old ones are: a file that
// does not exist yet is made now, as the test starts.
bool results_writable(const char* path) {
    dos::FILE* f = dos::fopen(path, "a");
    return f && dos::fclose(f) == 0;
}

// The results are written whole beside the old ones before they take their
// place: a full disk or a failed rename leaves the old results as they were.
bool write_results(const char* path, const long* rate30, const long* rate60, int counted) {
    char temp[safe_write::PATH_SIZE];
    dos::FILE* out = safe_write::open_working_file(path, temp, "w");
    if (!out) return false;
    for (int i = 0; i < counted; ++i) {
        dos::fprintf(out, "%ld\t", rate30[i]);
        dos::fprintf(out, "%ld\n", rate60[i]);
    }
    bool ok = dos::ferror(out) == 0;
    if (dos::fclose(out) != 0) ok = false;
    if (!ok) {
        dos::delete_file(temp);
        return false;
    }
    return safe_write::replace_file(path, temp) == 0;
}

}  // namespace

int dtr_main(int argc, char** argv) {
    static const char RESULTS_FILE[] = "DTR3.TXT";
    clear_screen();
    if (!results_writable(RESULTS_FILE)) {
        dos::fprintf(dos::stderr_file(), "Cannot open output file %s.\n", RESULTS_FILE);
        return 1;
    }
    dos::printf("\nCD-ROM Drive Test Software. (Version 1.03)\n\n");
    dos::printf("Copyright (c) 1995 Varnel Storage. All rights reserved.\n");
    dos::printf("Varnel Storage Drive Test Laboratory\n");
    int drive = mscdex_checks();

    if (argc < 3) {
        dos::printf("\nCommand Line Syntax :\n");
        dos::printf("DTR [Block size in KBytes] [Start sector location] [Num of Loops]\n\n");
        dos::exit(1);
    }
    char size_text[ARG_FIELD], start_text[ARG_FIELD];
    take_field(size_text, argv[1]);
    take_field(start_text, argv[2]);
    int runs = 1;
    if (argc > 3) {
        runs = std::atoi(argv[3]);
        if (runs >= MAX_RUNS + 1) {
            clear_screen();
            dos::printf("Loop number must be less than 21");
            dos::exit(1);
        }
    }
    rate_run run;
    run.drive = drive;
    run.block = std::atol(size_text) / 2;
    long start_sector = std::atol(start_text);
    if (run.block < 1 || run.block > MAX_BLOCK_SECTORS) {
        dos::printf("\nBlock size must be 2 to %ld KBytes\n", MAX_BLOCK_SECTORS * 2);
        dos::exit(1);
    }
    run.work = alloc_work_area(run.block);
    if (!run.work) {
        dos::printf("\nNot enough memory for a %ld KB block\n", run.block * 2);
        dos::exit(1);
    }

    wait_for_data_disc(drive, false);

    long rate30[MAX_RUNS] = {}, rate60[MAX_RUNS] = {};
    int counted = 0;
    while (runs > 0 && counted < MAX_RUNS) {
        --runs;
        go_to(1, 7);
        dos::printf("Num_loop = %2d\n", runs);
        if (!warm_up(run, start_sector)) continue;

        run.start_time = dos_seconds();
        dos::printf("Testing DTR of %ld KB Block Size, starting from sector location %ld\n", run.block * 2,
                    start_sector);
        dos::printf("Sector Location      = \n");
        dos::printf("Number of Bytes Read = \n");
        dos::printf("Time Elapsed         = \n");
        run.bytes_read = 0;
        run.sector = start_sector;
        read_until(run, 30, {9, 10, "%ld ", 11, "%f seconds\n"});
        go_to(1, 12);
        rate30[counted] = run.bytes_read / 30;
        dos::printf("\nDTR for %ld KBytes Block Read (after 30 seconds): %ld bytes/sec\n", run.block * 2,
                    rate30[counted]);
        read_until(run, 60, {9, 10, "%ld", 11, "%f\n"});
        go_to(1, 14);
        rate60[counted] = run.bytes_read / 60;
        dos::printf("DTR for %ld KBytes Block Read (after 60 seconds): %ld bytes/sec\n\n", run.block * 2,
                    rate60[counted]);
        ++counted;
    }

    bool written = write_results(RESULTS_FILE, rate30, rate60, counted);
    if (!written) dos::fprintf(dos::stderr_file(), "Cannot write output file %s.\n", RESULTS_FILE);
    cdlib::destroyaudiotoc(drive);
    dos::free_mem(dos::FP_SEG(run.work));
    return written ? 0 : 1;
}

int dtrbeta_main() {
    constexpr long BETA_BLOCK = 30;
    constexpr long BETA_START = 1200;
    constexpr unsigned SETTLE_MS = 500;
    clear_screen();
    dos::printf("CD-ROM Drive Test Software. (Beta Test Version 1.00)\n");
    dos::printf("Copyright (c) 1995 Varnel Storage.\n");
    dos::printf("All rights reserved.\n\n");
    dos::printf("Use data disk with disk size of 30 minutes data.\n\n");
    rate_run run;
    run.drive = mscdex_checks();
    run.block = BETA_BLOCK;
    run.work = alloc_work_area(BETA_BLOCK);
    if (!run.work) dos::exit(1);

    wait_for_data_disc(run.drive, true);
    if (!warm_up(run, BETA_START)) {
        cdlib::destroyaudiotoc(run.drive);
        dos::exit(0);
    }
    go_to(1, 7);
    dos::printf("Testing DTR of %ld KB Block Size. Testing takes one minute.\n", BETA_BLOCK * 2);
    dos::printf("Number of Bytes Read = \n");
    dos::printf("Time Elapsed         = \n");
    cdlib::cdseek(run.drive, BETA_START);
    dos::delay(SETTLE_MS);
    run.start_time = dos_seconds();
    run.sector = BETA_START;
    read_until(run, 60, {0, 8, "%ld ", 9, "%2.0f seconds\n"});
    dos::printf("\nDTR for %ld KBytes Block Read (after 60 seconds): %ld bytes/sec\n", BETA_BLOCK * 2,
                run.bytes_read / 60);
    cdlib::destroyaudiotoc(run.drive);
    dos::free_mem(dos::FP_SEG(run.work));
    return 0;
}

}  // namespace cdtools
