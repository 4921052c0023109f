// The CD-ROM driver's READ path: READ LONG requests through the driver's entries
// to the drive model, beside a plain read of the same image file.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "cddriver/entries.h"
#include "cddriver/init.h"
#include "platform/bios/bios.h"
#include "platform/cdrom/image_maker.h"
#include "platform/core/machine.h"
#include "platform/ide/ide.h"
#include "platform/realmode/cdrom_requests.h"

namespace {

// Compares sequential 32 KB reads of one image through the driver and through stdio. The project
// side attaches a drive to a machine, loads the driver and has it probe, then calls the dispatcher
// directly. Each pass fills a request in the machine's memory, points request_ptr at it,
// dispatches, and reads the status word back. Both sides start at sector 32 and wrap at the same
// place, so they cover the same bytes.
constexpr uint32_t DISC_SECTORS = 4000;
constexpr uint16_t SECTORS_PER_REQUEST = 16;
constexpr uint32_t FIRST_DATA_SECTOR = 32;
// Driver, request and buffer start at linear 20000h, 30000h and 40000h. A 32 KB transfer ends at
// 48000h, clear of the other two.
constexpr uint16_t DRIVER_SEGMENT = 0x2000;
constexpr pc::far_addr REQUEST = pc::make_far(0x3000, 0);
constexpr pc::far_addr BUFFER = pc::make_far(0x4000, 0);

// The disc image of this benchmark run, removed when the run ends.
struct bench_image {
    std::string path;
    bench_image() {
        path = (std::filesystem::temp_directory_path() / ("bench_cddriver_" + std::to_string(::getpid()) + ".iso")).string();
        pc::make_iso_image(path, DISC_SECTORS);
    }
    ~bench_image() {
        // The error_code overload keeps a failed delete from throwing out of the destructor, which
        // would end the program.
        std::error_code ec;
        std::filesystem::remove(path, ec);
    }
};

const std::string& image_path() {
    static const bench_image image;
    return image.path;
}

void read_through_driver(benchmark::State& state) {
    pc::machine m;
    pc::machine_scope scope(m);
    pc::attach_pc_chipset_and_bios(m, pc::bios_settings{});
    pc::ide_settings ide;
    ide.channel[1].position[0].kind = pc::ide_device_kind::cdrom;
    ide.channel[1].position[0].image = image_path();
    pc::attach_ide(m, ide);
    cddriver::driver& d = cddriver::load_driver(cddriver::REVISION_100, DRIVER_SEGMENT);
    cddriver::set_default_probe_list(d);
    // The drive must be attached and the probe list set before this, or the probe has nothing to
    // find.
    cddriver::probe_drives(d);
    pc::run_for(m, 3 * pc::NS_PER_S);

    using namespace cddriver;
    uint32_t lba = FIRST_DATA_SECTOR;
    for (auto _ : state) {
        // The last start is 3984, since 3984 + 16 = 4000 still fits; the next pass goes back to
        // 32.
        if (lba + SECTORS_PER_REQUEST > DISC_SECTORS) lba = FIRST_DATA_SECTOR;
        set_field(m.mem, REQUEST, pc::request_header::unit, 0);
        set_field(m.mem, REQUEST, pc::request_header::cmd, CMD_READ_LONG);
        set_field(m.mem, REQUEST, ioctlreadlong::addr_mode, ADDR_HSG);
        set_field(m.mem, REQUEST, ioctlreadlong::transfer, BUFFER);
        set_field(m.mem, REQUEST, ioctlreadlong::count, SECTORS_PER_REQUEST);
        set_field(m.mem, REQUEST, ioctlreadlong::start, lba);
        set_field(m.mem, REQUEST, ioctlreadlong::read_mode, 0);
        // Does the strategy entry's job, which is to leave the request's address here for the
        // dispatcher.
        d.request_ptr = REQUEST;
        dispatch_request(d);
        // The whole word is compared, so an error or busy bit beside the done bit also counts as a
        // failure.
        if (get_field(m.mem, REQUEST, pc::request_header::stat) != ST_DONE) state.SkipWithError("READ LONG failed");
        benchmark::DoNotOptimize(m.mem.bytes[pc::far_linear(BUFFER)]);
        lba += SECTORS_PER_REQUEST;
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * SECTORS_PER_REQUEST * cddriver::CD_COOKED_SECTOR_BYTES);
}

void read_image_file(benchmark::State& state) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(image_path().c_str(), "rb"), std::fclose);
    std::vector<uint8_t> buf(size_t(SECTORS_PER_REQUEST) * cddriver::CD_COOKED_SECTOR_BYTES);
    uint32_t lba = FIRST_DATA_SECTOR;
    for (auto _ : state) {
        if (lba + SECTORS_PER_REQUEST > DISC_SECTORS) lba = FIRST_DATA_SECTOR;
        std::fseek(f.get(), long(lba) * cddriver::CD_COOKED_SECTOR_BYTES, SEEK_SET);
        if (std::fread(buf.data(), 1, buf.size(), f.get()) != buf.size()) state.SkipWithError("short read");
        benchmark::DoNotOptimize(buf.data());
        lba += SECTORS_PER_REQUEST;
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(buf.size()));
}

}  // namespace

BENCHMARK(read_through_driver)->Name("cd_read/project");
BENCHMARK(read_image_file)->Name("cd_read/reference");

BENCHMARK_MAIN();
