// End to end: how a pcsim run ends when something outside it acts (a signal,
// another run on its folder), and the outputs it leaves as the user had them.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/pcsim/outputs.h"
#include "tests/support/pcsim_machine.h"

namespace {

namespace fs = std::filesystem;

using kit_test::contains;
using kit_test::le32;
using kit_test::read_host_file;
using kit_test::working_files_in;

constexpr int GIVE_UP_MS = 120'000;
constexpr int LOOK_MS = 20;

// A pcsim run started in the background: `shell` before it (environment
// settings, a umask), its standard output and error in files of the machine
// folder named after `tag`.
struct background_run {
    pid_t pid = -1;
    fs::path out, err;
};

background_run start_pcsim(const kit_test::pcsim_machine& m, const std::string& shell, const std::string& args,
                           const std::string& tag) {
    background_run r;
    r.out = m.dir / (tag + ".out");
    r.err = m.dir / (tag + ".err");
    fs::remove(r.out);
    fs::remove(r.err);
    const std::string command = shell + " exec " + KIT_BUILD_DIR + "/pcsim --machine '" + m.dir.string() + "' " +
                                args + " >'" + r.out.string() + "' 2>'" + r.err.string() + "' </dev/null";
    r.pid = ::fork();
    if (r.pid == 0) {
        ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return r;
}

// Waits until the run's console shows `text`; false when it never does.
bool wait_for_output(const background_run& r, const std::string& text) {
    for (int waited = 0; waited < GIVE_UP_MS; waited += LOOK_MS) {
        if (contains(read_host_file(r.out), text)) return true;
        if (::waitpid(r.pid, nullptr, WNOHANG) == r.pid) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(LOOK_MS));
    }
    return false;
}

// The run's end: its exit code, or 1000 + the signal that ended it.
kit_test::pcsim_result finish(const background_run& r) {
    int status = 0;
    for (int waited = 0; ::waitpid(r.pid, &status, WNOHANG) == 0; waited += LOOK_MS) {
        if (waited >= GIVE_UP_MS) {
            ::kill(r.pid, SIGKILL);
            ::waitpid(r.pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(LOOK_MS));
    }
    kit_test::pcsim_result result;
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
    result.out = read_host_file(r.out);
    result.err = read_host_file(r.err);
    return result;
}

class pcsim_run_end : public ::testing::Test {
protected:
    kit_test::pcsim_machine machine{"pcsim_end"};

    void SetUp() override {
        fs::create_directories(machine.dir / "c");
        fs::create_directories(machine.dir / "outs");
        machine.copy_in(fs::path(PCSIM_TEST_MODULE_DIR) / "TESTPROG.EXE", "c/TESTPROG.EXE");
    }
};

// SIGINT, SIGTERM and SIGHUP power the machine off in every display: the
// state saved, the capture ended as at any end, one line, 128 + the signal.
TEST_F(pcsim_run_end, a_signal_powers_the_machine_off_in_every_display) {
    machine.ini("[machine]\nclock = real\nmax_seconds = 900\n[drives]\nC = c\n[card]\npresent = yes\n");
    machine.file("c/RUN.BAT", "@ECHO OFF\r\nECHO ready\r\nTESTPROG wait 600\r\n");
    const std::string window = "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy";
    struct row {
        const char* display;
        int signal;
        int exit_code;
        const char* err;
    } rows[] = {
        {"none", SIGINT, 130, "pcsim: SIGINT powered the machine off\n"},
        {"none", SIGTERM, 143, "pcsim: SIGTERM powered the machine off\n"},
        {"none", SIGHUP, 129, "pcsim: SIGHUP powered the machine off\n"},
        {"sdl", SIGINT, 130, "pcsim: SIGINT powered the machine off\n"},
        {"sdl", SIGTERM, 143, "pcsim: SIGTERM powered the machine off\n"},
    };
    for (const row& r : rows) {
        const std::string name = std::string(r.display) + " " + ::strsignal(r.signal);
        fs::remove(machine.dir / "cmos.bin");
        fs::remove(machine.dir / "outs/a.wav");
        background_run run = start_pcsim(machine, window, std::string("--display ") + r.display +
                                                              " --audio-out " + machine.quoted("outs/a.wav") + " RUN",
                                         "run");
        bool ready = wait_for_output(run, "ready");
        ::kill(run.pid, r.signal);
        kit_test::pcsim_result end = finish(run);
        EXPECT_TRUE(ready) << name << "\n" << end.out << end.err;
        EXPECT_EQ(end.exit_code, r.exit_code) << name << "\n" << end.err;
        EXPECT_EQ(end.err, r.err) << name;
        EXPECT_EQ(fs::exists(machine.dir / "cmos.bin") ? fs::file_size(machine.dir / "cmos.bin") : 0, 128u)
            << name << ": the CMOS saved";
        std::string wav = read_host_file(machine.dir / "outs/a.wav");
        EXPECT_TRUE(wav.size() >= 44 && wav.starts_with("RIFF") && le32(wav, 40) == wav.size() - 44)
            << name << ": the capture in place, its header ended";
        EXPECT_EQ(working_files_in(machine.dir / "outs"), std::vector<std::string>{}) << name;
        EXPECT_EQ(working_files_in(machine.dir), std::vector<std::string>{}) << name;
    }
}

// Where the file system has unnamed files, the capture being written has no
// name: a run killed outright leaves the old capture and nothing beside it.
TEST_F(pcsim_run_end, a_killed_run_leaves_no_working_file) {
#ifdef O_TMPFILE
    int probe = ::open((machine.dir / "outs").c_str(), O_TMPFILE | O_WRONLY, 0600);
    if (probe < 0) GTEST_SKIP() << "the file system here has no unnamed files";
    ::close(probe);
#else
    GTEST_SKIP() << "no unnamed files on this host";
#endif
    machine.ini("[machine]\nclock = real\nmax_seconds = 900\n[drives]\nC = c\n[card]\npresent = yes\n");
    machine.file("c/RUN.BAT", "@ECHO OFF\r\nECHO ready\r\nTESTPROG wait 600\r\n");
    machine.file("outs/a.wav", "the old capture");
    background_run run = start_pcsim(machine, "", "--audio-out " + machine.quoted("outs/a.wav") + " RUN", "run");
    bool ready = wait_for_output(run, "ready");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the capture grows
    ::kill(run.pid, SIGKILL);
    kit_test::pcsim_result end = finish(run);
    ASSERT_TRUE(ready) << end.out << end.err;
    EXPECT_EQ(end.exit_code, 1000 + SIGKILL);
    EXPECT_EQ(machine.read("outs/a.wav"), "the old capture");
    EXPECT_EQ(working_files_in(machine.dir / "outs"), std::vector<std::string>{});
}

// Runs started together on one machine folder: one at a time uses it; each
// other is refused before power-on, having run nothing.
TEST_F(pcsim_run_end, runs_started_together_on_one_folder_take_turns_or_are_refused) {
    constexpr int RUNS = 12;
    machine.ini("[drives]\nC = c\n[pnp]\nmanager = yes\n");
    const std::string in_use = "pcsim: " + machine.dir.string() + ": the machine folder is in use by another run\n";
    // A run started while another surely holds the folder is refused.
    machine.file("c/RUN.BAT", "@ECHO OFF\r\nECHO ready\r\nTESTPROG wait 600\r\n");
    background_run holder = start_pcsim(machine, "", "--clock real RUN", "holder");
    bool ready = wait_for_output(holder, "ready");
    kit_test::pcsim_result second = machine.run("TESTPROG print 1");
    ::kill(holder.pid, SIGTERM);
    kit_test::pcsim_result held = finish(holder);
    ASSERT_TRUE(ready) << held.out << held.err;
    EXPECT_EQ(second.exit_code, 125) << second.out << second.err;
    EXPECT_EQ(second.err, in_use);
    EXPECT_EQ(second.out, "") << "refused before power-on";
    EXPECT_EQ(held.exit_code, 128 + SIGTERM) << held.err;
    std::vector<background_run> runs;
    for (int i = 0; i < RUNS; ++i)
        runs.push_back(start_pcsim(machine, "", "TESTPROG print 1", "run" + std::to_string(i)));
    int ran = 0;
    for (int i = 0; i < RUNS; ++i) {
        kit_test::pcsim_result end = finish(runs[size_t(i)]);
        if (end.exit_code == 0) {
            EXPECT_EQ(end.err, "") << i;
            ++ran;
            continue;
        }
        EXPECT_EQ(end.exit_code, 125) << i << "\n" << end.out << end.err;
        EXPECT_EQ(end.err, in_use) << i;
        EXPECT_EQ(end.out, "") << i << ": refused before power-on";
    }
    EXPECT_GE(ran, 1);
    EXPECT_EQ(fs::file_size(machine.dir / "cmos.bin"), 128u);
    kit_test::pcsim_result after = machine.run("ECHO fine");
    EXPECT_EQ(after.exit_code, 0) << after.err;
    EXPECT_EQ(after.err, "") << "the state files whole";
}

// A replaced output keeps the old file's permission bits; a new one takes
// the umask's, which pcsim reads without changing.
TEST_F(pcsim_run_end, an_output_keeps_the_mode_the_user_gave_it) {
    machine.ini("[drives]\nC = c\n");
    struct row {
        const char* name;
        int old_mode;  // -1: no old file
        const char* umask;
        int mode;
    } rows[] = {
        {"an old file only its owner reads", 0600, "022", 0600},
        {"an old file its group reads", 0640, "077", 0640},
        {"an old file all may write", 0666, "022", 0666},
        {"a new file under umask 077", -1, "077", 0600},
        {"a new file under umask 022", -1, "022", 0644},
    };
    for (const row& r : rows) {
        for (const char* out : {"outs/s.png", "outs/a.wav"}) {
            fs::remove(machine.dir / out);
            if (r.old_mode >= 0) {
                machine.file(out, "old");
                ::chmod((machine.dir / out).c_str(), mode_t(r.old_mode));
            }
        }
        background_run run =
            start_pcsim(machine, std::string("umask ") + r.umask + ";",
                        "--screenshot " + machine.quoted("outs/s.png") + " --audio-out " + machine.quoted("outs/a.wav") +
                            " ECHO fine",
                        "run");
        kit_test::pcsim_result end = finish(run);
        EXPECT_EQ(end.exit_code, 0) << r.name << "\n" << end.err;
        for (const char* out : {"outs/s.png", "outs/a.wav"}) {
            struct stat st {};
            ASSERT_EQ(::stat((machine.dir / out).c_str(), &st), 0) << r.name << " " << out;
            EXPECT_EQ(st.st_mode & 07777, mode_t(r.mode)) << r.name << " " << out;
            EXPECT_NE(machine.read(out), "old") << r.name << " " << out;
        }
    }
}

// A link to a file not there yet is written through: the file appears where
// it points, the link stays.
TEST_F(pcsim_run_end, an_output_through_a_link_to_no_file_is_made_where_it_points) {
    machine.ini("[drives]\nC = c\n");
    fs::create_symlink("outs/made.png", machine.dir / "s.png");
    kit_test::pcsim_result end = machine.run("--screenshot " + machine.quoted("s.png") + " ECHO fine");
    EXPECT_EQ(end.exit_code, 0) << end.err;
    EXPECT_TRUE(fs::is_symlink(machine.dir / "s.png"));
    EXPECT_EQ(read_host_file(machine.dir / "outs/made.png").substr(1, 3), "PNG");

    fs::remove(machine.dir / "s.png");
    fs::create_symlink("nowhere/made.png", machine.dir / "s.png");
    kit_test::expect_pcsim_end(machine.run("--screenshot " + machine.quoted("s.png") + " ECHO fine"),
                               kit_test::PCSIM_INPUTS_REFUSED, "its folder does not exist");
    EXPECT_TRUE(fs::is_symlink(machine.dir / "s.png"));
}

// In a sticky folder (the system's temporary folder) only a file's owner, the
// folder's owner, or a process that may act as any owner replaces a file.
TEST(output_replace, a_sticky_folder_keeps_other_users_files) {
    constexpr uint32_t STICKY = S_IFDIR | S_ISVTX | 0777, PLAIN = S_IFDIR | 0777;
    constexpr uint32_t ME = 1000, OTHER = 1001, ROOT = 0;
    struct row {
        const char* name;
        uint32_t folder_mode, folder_uid, file_uid, euid;
        bool any_owner, may;
    } rows[] = {
        {"another's file in a plain folder", PLAIN, OTHER, OTHER, ME, false, true},
        {"my file in a sticky folder", STICKY, ROOT, ME, ME, false, true},
        {"another's file in my sticky folder", STICKY, ME, OTHER, ME, false, true},
        {"another's file in another's sticky folder", STICKY, ROOT, OTHER, ME, false, false},
        {"the same with the right to act as any owner", STICKY, ROOT, OTHER, ME, true, true},
        {"root without that right", STICKY, OTHER, OTHER, ROOT, false, false},
    };
    for (const row& r : rows)
        EXPECT_EQ(pc::rename_may_replace(r.folder_mode, r.folder_uid, r.file_uid, r.euid, r.any_owner), r.may)
            << r.name;
}

// The old output another user keeps in a sticky shared folder is found before
// power-on: the program never runs, the file stays.
TEST_F(pcsim_run_end, an_output_another_user_keeps_in_a_sticky_folder_is_refused_before_power_on) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs a file of another user: run as root";
    constexpr uid_t OTHER = 65534;
    machine.ini("[drives]\nC = c\n");
    machine.file("c/RUN.BAT", "@ECHO OFF\r\nECHO ran\r\n");
    const fs::path shared = machine.dir / "shared";
    fs::create_directories(shared);
    machine.file("shared/s.png", "another user's");
    ASSERT_EQ(::chown(shared.c_str(), OTHER, OTHER), 0);
    ASSERT_EQ(::chmod(shared.c_str(), S_ISVTX | 0777), 0);
    ASSERT_EQ(::chown((shared / "s.png").c_str(), OTHER, OTHER), 0);
    // Root without the right to act as any owner meets the sticky folder as any user would.
    machine.launcher = "setpriv --bounding-set=-fowner";
    kit_test::pcsim_result end = machine.run("--screenshot " + machine.quoted("shared/s.png") + " RUN");
    kit_test::expect_pcsim_end(end, kit_test::PCSIM_INPUTS_REFUSED,
                               "--screenshot " + (shared / "s.png").string() +
                                   ": another user's file in a folder where only its owner may replace it");
    EXPECT_EQ(end.out, "") << "refused before power-on";
    EXPECT_EQ(machine.read("shared/s.png"), "another user's");
    EXPECT_EQ(working_files_in(shared), std::vector<std::string>{});
    // With the right to act as any owner the same file is replaced.
    machine.launcher.clear();
    end = machine.run("--screenshot " + machine.quoted("shared/s.png") + " RUN");
    EXPECT_EQ(end.exit_code, 0) << end.err;
    EXPECT_NE(machine.read("shared/s.png"), "another user's");
    EXPECT_EQ(working_files_in(shared), std::vector<std::string>{});
}

}  // namespace
