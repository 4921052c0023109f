// Booting a machine with eight CD-ROM drives (the kit's driver and the CD-ROM
// extensions) under the fast clock: with the sound card beside the same
// machine without it. Each iteration is one whole pcsim run, in this process.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "platform/cdrom/image_maker.h"
#include "platform/pcsim/options.h"
#include "platform/pcsim/runner.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t DISC_SECTORS = 2000;

void write_file(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// A machine directory: every IDE position a CD-ROM drive with a disc, the
// driver probing them all, the extensions giving them letters.
struct boot_machine {
    fs::path dir;
    explicit boot_machine(bool card) {
        dir = fs::temp_directory_path() /
              ("bench_boot_" + std::to_string(::getpid()) + (card ? "_card" : "_plain"));
        fs::remove_all(dir);
        fs::create_directories(dir / "c" / "CDROM");
        pc::make_iso_image((dir / "disc.iso").string(), DISC_SECTORS);
        for (const char* m : {"QLFN.SYS", "MSCDEX.EXE"})
            fs::copy_file(fs::path(KIT_MODULE_DIR) / m, dir / "c" / "CDROM" / m);
        std::string ini = "[drives]\nC = c\n[ide]\n";
        for (const char* channel : {"primary", "secondary", "tertiary", "quaternary"})
            for (const char* position : {"master", "slave"}) {
                std::string p = std::string(channel) + "_" + position;
                ini += p + " = cdrom\n" + p + "_image = disc.iso\n";
            }
        ini += std::string("[card]\npresent = ") + (card ? "yes" : "no") + "\n";
        write_file(dir / "machine.ini", ini);
        write_file(dir / "c" / "CONFIG.SYS", "DEVICE=C:\\CDROM\\QLFN.SYS /D:MSCD001\r\nLASTDRIVE=Z\r\n");
        write_file(dir / "c" / "AUTOEXEC.BAT", "@ECHO OFF\r\nC:\\CDROM\\MSCDEX.EXE /D:MSCD001 /L:E\r\n");
    }
    ~boot_machine() { fs::remove_all(dir); }
};

// One pcsim run with its console sent to /dev/null, so that only the
// benchmark's report reaches standard output; pcsim's exit code.
int run_quietly(const boot_machine& bm) {
    pc::pcsim_options o;
    o.machine_dir = bm.dir.string();
    o.clock = pc::clock_mode::fast;
    std::cout.flush();
    std::fflush(stdout);
    int saved = ::dup(1);
    int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::close(null);
    int code = pc::run_pcsim(o);
    std::cout.flush();
    std::fflush(stdout);
    ::dup2(saved, 1);
    ::close(saved);
    return code;
}

void boot(benchmark::State& state, bool card) {
    boot_machine bm(card);
    for (auto _ : state) {
        if (run_quietly(bm) != 0) {
            state.SkipWithError("pcsim run failed");
            break;
        }
    }
}

void boot_with_card(benchmark::State& state) { boot(state, true); }
void boot_without_card(benchmark::State& state) { boot(state, false); }

}  // namespace

BENCHMARK(boot_with_card)->Name("boot_8_drives/project")->Unit(benchmark::kMillisecond);
BENCHMARK(boot_without_card)->Name("boot_8_drives/reference")->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
