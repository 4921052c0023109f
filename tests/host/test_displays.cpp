// The interactive displays on a machine: the window under SDL's dummy drivers
// (no screen or sound device needed), pcsim's refusal of a display it cannot
// open, and pcsim's runs in the window with and without a sound device.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/bios/mouse.h"
#include "platform/core/machine.h"
#include "platform/dosrt/dos.h"
#include "platform/host/sdl_display.h"
#include "platform/bios/keyboard.h"
#include "platform/pcsim/interactive.h"
#include "platform/pcsim/key_script.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/pcsim_machine.h"

namespace {

class WindowDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("SDL_VIDEODRIVER", "dummy", 1);
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        std::string error;
        script.push_key = [this](uint16_t word) { pc::keyboard_push_key(tm.m, word); };
        ASSERT_TRUE(pc::open_interactive_display(display, pc::display_kind::sdl, &script, error)) << error;
        pc::connect_interactive_display(display, tm.m);
    }

    static void type_text(const char* text) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        std::strncpy(e.text.text, text, sizeof e.text.text - 1);
        SDL_PushEvent(&e);
    }

    static void push(uint32_t type) {
        SDL_Event e{};
        e.type = type;
        SDL_PushEvent(&e);
    }

    kit_test::test_machine tm;
    pc::key_feeder script;
    pc::interactive_display display;
};

TEST_F(WindowDisplay, ScriptKeysComeFirstThenTheUsers) {
    pc::key_event wait;
    wait.kind = pc::key_event_kind::wait;
    wait.wait_ns = pc::NS_PER_S;
    pc::key_event a;
    a.key_word = 0x1E61;
    script.events = {wait, a};
    type_text("b");
    EXPECT_FALSE(dos::kbhit());  // the user's key waits behind the script's
    EXPECT_EQ(dos::getch(), 'a');
    EXPECT_EQ(dos::getch(), 'b');
}

TEST_F(WindowDisplay, AWaitingProgramWaitsForTheUserAndClosingPowersOff) {
    SDL_Event f1{};
    f1.type = SDL_KEYDOWN;
    f1.key.keysym.sym = SDLK_F1;
    SDL_PushEvent(&f1);
    EXPECT_EQ(dos::getch(), 0);
    EXPECT_EQ(dos::getch(), 0x3B);
    push(SDL_QUIT);
    EXPECT_THROW(dos::getch(), pc::machine_stop);
    EXPECT_TRUE(display.powered_off);
}

TEST_F(WindowDisplay, MouseFollowsThePointerInTheDriversCoordinates) {
    pc::attach_mouse(tm.m);
    pc::poll(tm.m);  // draws the text screen: 640x400
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_RIGHT;
    e.button.x = 320;
    e.button.y = 200;
    SDL_PushEvent(&e);
    type_text("x");
    EXPECT_EQ(dos::getch(), 'x');
    EXPECT_EQ(tm.m.mouse->x, 320);
    EXPECT_EQ(tm.m.mouse->y, 100);
    EXPECT_TRUE(tm.m.mouse->buttons[pc::MOUSE_BUTTON_RIGHT].down);
}

TEST(DisplayRefused, PcsimSaysWhyAndExitsWithItsInputCode) {
    struct refusal {
        const char* display;
        const char* video_driver;
        const char* message;
    };
    const refusal cases[] = {
        {"term", "dummy", "pcsim: --display term: standard input and output are not a terminal\n"},
        {"sdl", "no-such-driver", "pcsim: --display sdl: cannot open a window: "},
    };
    for (const refusal& c : cases) {
        kit_test::pcsim_machine dir("display");
        dir.ini("");
        ::setenv("SDL_VIDEODRIVER", c.video_driver, 1);
        kit_test::pcsim_result r = dir.run(std::string("--display ") + c.display);
        EXPECT_EQ(r.exit_code, 125) << c.display;
        EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << c.display << ": " << r.err;
        EXPECT_EQ(r.out, "") << c.display;
    }
}

// pcsim TESTPROG ARGS in the window on SDL's dummy video driver (as set in the
// environment) until the console shows `last_text`; then SIGTERM powers the
// machine off (the dummy driver's window cannot be closed) and the run ends.
kit_test::pcsim_result run_in_window(const kit_test::pcsim_machine& dir, const std::string& args,
                                     const std::string& last_text) {
    constexpr int GIVE_UP_MS = 120'000;
    kit_test::pcsim_result r;
    const std::string err_path = dir.path("stderr.txt").string();
    const std::string command = std::string(KIT_BUILD_DIR) + "/pcsim --machine '" + dir.dir.string() + "' " + args +
                                " 2>'" + err_path + "' </dev/null";
    int out_pipe[2];
    if (::pipe(out_pipe) != 0) return r;
    auto t0 = std::chrono::steady_clock::now();
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out_pipe[1], STDOUT_FILENO);
        ::close(out_pipe[0]);
        ::close(out_pipe[1]);
        ::execl("/bin/sh", "sh", "-c", ("exec " + command).c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out_pipe[1]);
    bool closed = false, gave_up = true;
    for (;;) {
        auto waited = std::chrono::steady_clock::now() - t0;
        int waited_ms = int(std::chrono::duration_cast<std::chrono::milliseconds>(waited).count());
        pollfd p{out_pipe[0], POLLIN, 0};
        if (waited_ms >= GIVE_UP_MS || ::poll(&p, 1, GIVE_UP_MS - waited_ms) <= 0) break;
        char buf[4096];
        ssize_t n = ::read(out_pipe[0], buf, sizeof buf);
        if (n <= 0) {  // pcsim is ending
            gave_up = false;
            break;
        }
        r.out.append(buf, size_t(n));
        if (!closed && kit_test::contains(r.out, last_text)) {
            ::kill(pid, SIGTERM);
            closed = true;
        }
    }
    if (gave_up) ::kill(pid, SIGKILL);
    ::close(out_pipe[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    r.wall_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.err = kit_test::read_host_file(err_path);
    return r;
}

// Under the fast clock a program's waits cost no host time in the window
// either: the sound device does not play out the silence first. The fast
// clock is --clock's or machine.ini's: only where neither says, a display
// means the real clock.
TEST(WindowRun, FastClockIsNotHeldBackBySilence) {
    constexpr int WAIT_S = 30;
    struct fast_case {
        const char* ini;
        const char* clock_option;
    };
    const fast_case cases[] = {
        {"[drives]\nC = c\n[card]\npresent = yes\n", "--clock fast "},
        {"[machine]\nclock = fast\n[drives]\nC = c\n[card]\npresent = yes\n", ""},
    };
    for (const fast_case& c : cases) {
        kit_test::pcsim_machine dir("display");
        dir.ini(c.ini);
        dir.copy_in(kit_test::fs::path(PCSIM_TEST_MODULE_DIR) / "TESTPROG.EXE", "c/TESTPROG.EXE");
        ::setenv("SDL_VIDEODRIVER", "dummy", 1);
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        kit_test::pcsim_result r = run_in_window(
            dir, std::string("--display sdl ") + c.clock_option + "TESTPROG print " + std::to_string(WAIT_S), "no key");
        EXPECT_EQ(r.exit_code, 128 + SIGTERM) << c.ini << r.err;
        EXPECT_TRUE(kit_test::contains(r.out, "no key")) << c.ini << r.out;
        EXPECT_EQ(r.err, "pcsim: SIGTERM powered the machine off\n") << c.ini;
        EXPECT_LT(r.wall_seconds, WAIT_S / 3.0) << c.ini << "host seconds for " << WAIT_S << " simulated";
    }
}

// Without a sound device the run goes on silent, and standard error holds
// pcsim's lines only: the sound library's own complaints about the missing
// device do not show.
TEST(WindowRun, NoSoundDeviceIsOnePcsimLine) {
    kit_test::pcsim_machine dir("display");
    dir.ini("[drives]\nC = c\n");
    dir.copy_in(kit_test::fs::path(PCSIM_TEST_MODULE_DIR) / "TESTPROG.EXE", "c/TESTPROG.EXE");
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    ::setenv("SDL_AUDIODRIVER", "alsa", 1);
    ::setenv("AUDIODEV", "pcsim_no_such_device", 1);
    kit_test::pcsim_result r = run_in_window(dir, "--display sdl --clock fast TESTPROG print 1", "no key");
    ::unsetenv("AUDIODEV");
    EXPECT_EQ(r.exit_code, 128 + SIGTERM) << r.err;
    EXPECT_TRUE(kit_test::contains(r.out, "no key")) << r.out;
    EXPECT_EQ(r.err.rfind("pcsim: no sound: ", 0), 0u) << r.err;
    EXPECT_TRUE(r.err.ends_with("\npcsim: SIGTERM powered the machine off\n")) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;
}

}  // namespace
