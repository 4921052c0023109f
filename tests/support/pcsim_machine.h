// End-to-end runs of the built pcsim on a machine directory a test makes: the
// directory is the test's own (process id and test name), removed when the
// test passed and kept for a look when it failed.
#pragma once
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/host_files.h"

namespace kit_test {

namespace fs = std::filesystem;

inline bool contains(const std::string& haystack, const std::string& needle) {
    return haystack.find(needle) != std::string::npos;
}

inline std::string without_cr(std::string s) {
    s.erase(std::remove(s.begin(), s.end(), '\r'), s.end());
    return s;
}

// The 16-bit samples of an --audio-out capture after its 44-byte header,
// left and right interleaved.
inline std::vector<int16_t> wav_samples(const fs::path& wav) {
    const std::string bytes = read_host_file(wav);
    std::vector<int16_t> samples;
    for (size_t i = 44; i + 1 < bytes.size(); i += 2)
        samples.push_back(int16_t(uint8_t(bytes[i]) | (uint8_t(bytes[i + 1]) << 8)));
    return samples;
}

// The little-endian 32-bit number at `at` of a file's bytes (a WAV header's fields).
inline uint32_t le32(const std::string& s, size_t at) {
    return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8 | uint32_t(uint8_t(s[at + 2])) << 16 |
           uint32_t(uint8_t(s[at + 3])) << 24;
}

// The working files pcsim's outputs and state files left in `folder`.
inline std::vector<std::string> working_files_in(const fs::path& folder) {
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().filename().string().starts_with(".pcsim-")) left.push_back(e.path().filename().string());
    return left;
}

struct pcsim_result {
    int exit_code = -1;
    std::string out;  // the console as pcsim printed it
    std::string err;
    double wall_seconds = 0;
};

// pcsim's own ends of a run: its inputs refused, or the run stopped.
constexpr int PCSIM_INPUTS_REFUSED = 125, PCSIM_RUN_STOPPED = 126;

// The run stopped with `code` and one line on standard error that says `why`.
inline void expect_pcsim_end(const pcsim_result& r, int code, const std::string& why, const std::string& note = "") {
    EXPECT_EQ(r.exit_code, code) << note << "\n" << r.out << r.err;
    EXPECT_TRUE(contains(r.err, why)) << note << "\n" << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}

// A program waited for a key after the script's last one: the run stops there,
// with what the screen showed then.
inline void expect_keys_used_up(const pcsim_result& r, const std::string& note = "") {
    expect_pcsim_end(r, PCSIM_RUN_STOPPED, "is used up", note);
}

// The run went on until [machine] max_seconds, with what the screen showed then.
inline void expect_time_bound(const pcsim_result& r, const std::string& note = "") {
    expect_pcsim_end(r, PCSIM_RUN_STOPPED, "s of simulated time ([machine] max_seconds)", note);
}

class pcsim_machine {
public:
    // tag: a short prefix naming the suite's subsystem.
    explicit pcsim_machine(const std::string& tag) {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = info ? std::string(info->test_suite_name()) + "_" + info->name() : "fixture";
        std::replace(name.begin(), name.end(), '/', '_');
        dir = fs::temp_directory_path() / (tag + "_" + std::to_string(::getpid()) + "_" + name);
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    ~pcsim_machine() {
        if (!::testing::Test::HasFailure()) fs::remove_all(dir);
    }
    pcsim_machine(const pcsim_machine&) = delete;
    pcsim_machine& operator=(const pcsim_machine&) = delete;

    fs::path path(const std::string& rel) const { return dir / rel; }
    // A file of the machine directory as a quoted command-line word.
    std::string quoted(const std::string& rel) const {
        return std::string(1, '\'').append(path(rel).string()).append("'");
    }
    void ini(const std::string& text) const { write_host_file(dir / "machine.ini", text); }
    void file(const std::string& rel, const std::string& bytes) const { write_host_file(dir / rel, bytes); }
    std::string read(const std::string& rel) const { return read_host_file(dir / rel); }
    bool exists(const std::string& rel) const { return fs::exists(dir / rel); }
    // Copies a built module (or any host file) into the machine's folders.
    void copy_in(const fs::path& from, const std::string& rel) const {
        fs::create_directories((dir / rel).parent_path());
        fs::copy_file(from, dir / rel, fs::copy_options::overwrite_existing);
    }
    void module(const std::string& name, const std::string& rel) const {
        copy_in(fs::path(KIT_MODULE_DIR) / name, rel);
    }

    // pcsim --machine DIR ARGS, with no standard input.
    pcsim_result run(const std::string& args = "") const {
        fs::path out = dir / "stdout.txt", err = dir / "stderr.txt";
        std::string cmd = launcher + (launcher.empty() ? "" : " ") + KIT_BUILD_DIR + "/pcsim --machine '" +
                          dir.string() + "' " + args + " >'" + out.string() + "' 2>'" + err.string() + "' </dev/null";
        auto t0 = std::chrono::steady_clock::now();
        int status = std::system(cmd.c_str());
        pcsim_result r;
        r.wall_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = read_host_file(out);
        r.err = read_host_file(err);
        return r;
    }

    // As run, with what pcsim said on standard error after the console in out.
    pcsim_result run_merged(const std::string& args) const {
        pcsim_result r = run(args);
        r.out += r.err;
        return r;
    }

    // pcsim with keys (events one a line) fed from keys.txt, then ARGS.
    pcsim_result run_keys(const std::string& keys, const std::string& args) const {
        file("keys.txt", keys);
        return run(std::string("--keys ").append(quoted("keys.txt")).append(" ").append(args));
    }

    fs::path dir;
    std::string launcher;  // a command that runs pcsim, put before it (one that drops privileges)
};

}  // namespace kit_test
