// The whole CD-ROM read path: absolute reads of 64 KB through the CD-ROM
// extensions, the driver and the drive model, beside pread of the same image.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/cdrom/image_maker.h"
#include "platform/dosrt/dos.h"
#include "platform/ide/ide.h"
#include "platform/mscdex/mscdex.h"
#include "platform/realmode/cd_address.h"
#include "platform/dossys/drivers.h"
#include "tests/support/machine_fixture.h"

namespace {

// Two benchmarks slide the same 64 KB window over one shared image, so their byte rates compare
// directly. The project side attaches a drive, loads the driver, then installs the extensions, in
// that order because each layer uses the one below, and times only the INT 2Fh reads. The
// reference side asks the host for the same byte ranges. Both take their positions from
// next_start.
constexpr uint32_t DISC_SECTORS = 8000;
constexpr uint16_t SECTORS_PER_READ = 32;  // 64 KB
constexpr uint32_t SECTOR_BYTES = pc::CD_COOKED_SECTOR_BYTES;
constexpr uint32_t FIRST_DATA_SECTOR = 32;
constexpr char LETTER = 'E';

// The disc image, made once and removed when the run ends.
struct scratch_image {
    std::string path;
    scratch_image() : path((std::filesystem::temp_directory_path() /
                            ("bench_cd_stack_" + std::to_string(::getpid()) + ".iso")).string()) {
        pc::make_iso_image(path, DISC_SECTORS);
    }
    ~scratch_image() { std::filesystem::remove(path); }
};

// The function-local static makes the image on the first call, whichever benchmark makes it, and
// deletes it at normal exit.
const std::string& image_path() {
    static const scratch_image image;
    return image.path;
}

// Wraps when a whole read would no longer fit. The last start is 7968, as 7968 + 32 = 8000 still
// fits; 8000 itself wraps back to 32.
uint32_t next_start(uint32_t start) {
    start += SECTORS_PER_READ;
    return start + SECTORS_PER_READ > DISC_SECTORS ? FIRST_DATA_SECTOR : start;
}

void read_through_mscdex(benchmark::State& state) {
    kit_test::test_machine tm;
    pc::ide_settings ide;
    ide.channel[1].position[pc::IDE_MASTER].kind = pc::ide_device_kind::cdrom;
    ide.channel[1].position[pc::IDE_MASTER].image = image_path();
    if (!pc::attach_ide(tm.m, ide).ok) return state.SkipWithError("no drive");
    tm.install_program("C:\\CDROM\\QLFN.SYS", "QLFN.SYS");
    if (pc::load_device_driver(tm.m, "C:\\CDROM\\QLFN.SYS /D:MSCD001") != pc::driver_load_result::resident)
        return state.SkipWithError("driver not loaded");
    pc::mscdex_options o;
    o.device_names = {"MSCD001"};
    o.first_letter = LETTER;
    std::string report, error;
    if (!pc::mscdex_install(tm.m, o, report, error)) return state.SkipWithError(error.c_str());
    pc::run_for(tm.m, 3 * pc::NS_PER_S);  // the disc spins up

    dos::far_addr buffer = dos::far_malloc(uint32_t(SECTORS_PER_READ) * SECTOR_BYTES + 16);
    // Moving up one paragraph costs at most the 16 spare bytes allocated above. From offset 0 the
    // 32 * 2048 = 65536 bytes exactly fill the segment, so the offset does not wrap inside a read.
    buffer = dos::MK_FP(uint16_t(dos::FP_SEG(buffer) + 1), 0);  // a whole segment from offset 0
    uint32_t start = FIRST_DATA_SECTOR;
    for (auto _ : state) {
        dos::regs r;
        r.ax = 0x1508;
        // Drive numbers count from A = 0, so E is 4.
        r.cx = uint16_t(LETTER - 'A');
        r.es = dos::FP_SEG(buffer);
        r.bx = dos::FP_OFF(buffer);
        // SI takes the high word and DI the low one: sector 7968 gives SI = 0, DI = 1F20h.
        r.si = uint16_t(start >> 16);
        r.di = uint16_t(start);
        r.dx = SECTORS_PER_READ;
        dos::int86(0x2F, r);
        if (r.carry()) state.SkipWithError("absolute read failed");
        benchmark::DoNotOptimize(tm.m.mem.bytes[pc::far_linear(buffer)]);
        start = next_start(start);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * SECTORS_PER_READ * SECTOR_BYTES);
}

void pread_image(benchmark::State& state) {
    int fd = ::open(image_path().c_str(), O_RDONLY);
    std::vector<uint8_t> buf(size_t(SECTORS_PER_READ) * SECTOR_BYTES);
    uint32_t start = FIRST_DATA_SECTOR;
    for (auto _ : state) {
        if (::pread(fd, buf.data(), buf.size(), off_t(start) * SECTOR_BYTES) != ssize_t(buf.size()))
            state.SkipWithError("short read");
        benchmark::DoNotOptimize(buf.data());
        start = next_start(start);
    }
    ::close(fd);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(buf.size()));
}

}  // namespace

BENCHMARK(read_through_mscdex)->Name("cd_stack/project");
BENCHMARK(pread_image)->Name("cd_stack/reference");

BENCHMARK_MAIN();
