// Booting a machine with eight CD-ROM drives (the kit's driver and the CD-ROM
// extensions) under the fast clock: with the sound card beside the same
// machine without it. Each iteration is one pcsim run; its time is the CPU
// time that run took.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/cdrom/image_maker.h"

extern char** environ;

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

// One pcsim run, its console sent to /dev/null; the child's CPU seconds, or
// -1 when it failed.
double run_pcsim(const boot_machine& bm) {
    std::string pcsim = std::string(KIT_BUILD_DIR) + "/pcsim";
    std::string dir = bm.dir.string();
    char* argv[] = {pcsim.data(), const_cast<char*>("--machine"), dir.data(), const_cast<char*>("--clock"),
                    const_cast<char*>("fast"), nullptr};
    posix_spawn_file_actions_t io;
    posix_spawn_file_actions_init(&io);
    posix_spawn_file_actions_addopen(&io, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&io, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = 0;
    int spawned = posix_spawn(&pid, pcsim.c_str(), &io, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&io);
    if (spawned != 0) return -1;
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void boot(benchmark::State& state, bool card) {
    boot_machine bm(card);
    for (auto _ : state) {
        double seconds = run_pcsim(bm);
        if (seconds < 0) {
            state.SkipWithError("pcsim run failed");
            break;
        }
        state.SetIterationTime(seconds);
    }
}

void boot_with_card(benchmark::State& state) { boot(state, true); }
void boot_without_card(benchmark::State& state) { boot(state, false); }

}  // namespace

BENCHMARK(boot_with_card)->Name("boot_8_drives/project")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(boot_without_card)->Name("boot_8_drives/reference")->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
