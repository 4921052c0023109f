// Making files through INT 21h as a copy does (create, write, close) into a
// fresh folder: on a drive that holds many other files beside an empty one,
// and many files beside fewer (host time), so that either cost shows growing
// with what the drive or the folder holds.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/dosrt/dos.h"
#include "tests/support/machine_fixture.h"

namespace {

constexpr int OTHER_FILES = 10000;
constexpr int OTHER_FOLDERS = 20;  // the root of a fixed disk holds 512 entries
constexpr int CROWDED_CREATES = 300;
constexpr int MANY_CREATES = 2000, FEWER_CREATES = 500;
constexpr uint16_t FILE_BYTES = 512;

std::string new_file(int i) { return "C:\\NEW\\F" + std::to_string(i) + ".DAT"; }

// Each iteration fills C:\NEW with `creates` files; they go again untimed.
void create_files(benchmark::State& state, int creates, int others) {
    kit_test::test_machine tm;
    for (int i = 0; i < others; ++i)
        tm.write("C:\\OLD" + std::to_string(i % OTHER_FOLDERS) + "\\O" + std::to_string(i) + ".TXT",
                 std::string(100, 'o'));
    dos::disk_free free_space;
    dos::get_disk_free(3, free_space);  // the drive counted before the timing starts
    const std::string data(FILE_BYTES, 'x');
    for (auto _ : state) {
        if (dos::make_dir("C:\\NEW") != 0) return state.SkipWithError("no folder");
        for (int i = 0; i < creates; ++i) {
            int h = -1;
            uint16_t written = 0;
            if (dos::create_file(new_file(i).c_str(), 0, h) != 0) return state.SkipWithError("create failed");
            dos::write_file(h, data.data(), FILE_BYTES, written);
            dos::close_file(h);
            if (written != FILE_BYTES) return state.SkipWithError("short write");
        }
        state.PauseTiming();
        for (int i = 0; i < creates; ++i) dos::delete_file(new_file(i).c_str());
        dos::remove_dir("C:\\NEW");
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * creates);
}

void on_crowded_drive(benchmark::State& state) { create_files(state, CROWDED_CREATES, OTHER_FILES); }
void on_empty_drive(benchmark::State& state) { create_files(state, CROWDED_CREATES, 0); }
void many_files(benchmark::State& state) { create_files(state, MANY_CREATES, 0); }
void fewer_files(benchmark::State& state) { create_files(state, FEWER_CREATES, 0); }

}  // namespace

BENCHMARK(on_crowded_drive)->Name("dos_files/crowded_drive/project")->Unit(benchmark::kMillisecond);
BENCHMARK(on_empty_drive)->Name("dos_files/crowded_drive/reference")->Unit(benchmark::kMillisecond);
BENCHMARK(many_files)->Name("dos_files/folder_2000_vs_500/project")->Unit(benchmark::kMillisecond);
BENCHMARK(fewer_files)->Name("dos_files/folder_2000_vs_500/reference")->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
