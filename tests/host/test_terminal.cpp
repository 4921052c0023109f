// pcsim --display term on a pseudo-terminal, started as a user's shell starts
// it: the keys a terminal sends, its size and locale, its signals and its loss.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/pcsim_machine.h"

namespace {

using kit_test::contains;

// With TERM=xterm: the alternate screen and the cursor, on and off.
constexpr const char* SCREEN_ON = "\x1b[?1049h";
constexpr const char* SCREEN_OFF = "\x1b[?1049l";
constexpr const char* CURSOR_HIDDEN = "\x1b[?25l";
constexpr const char* CURSOR_SHOWN = "\x1b[?25h";

// The run's program waits for keys; the terminal's user has 20 s of host time.
constexpr double RUN_SECONDS = 20;

// pcsim in a session of its own whose controlling terminal is a new
// pseudo-terminal; the test holds both ends.
class terminal_run {
public:
    struct setup {
        int columns = 80, rows = 25;
        std::string term = "xterm";
        bool hangup_ignored = false;  // as under nohup
        std::vector<std::pair<std::string, std::string>> env;  // more of the user's environment
    };

    terminal_run(const kit_test::pcsim_machine& machine, const std::string& args, const setup& s) {
        winsize size{};
        size.ws_col = static_cast<unsigned short>(s.columns);
        size.ws_row = static_cast<unsigned short>(s.rows);
        if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) return;
        std::string command = std::string("exec ") + KIT_BUILD_DIR + "/pcsim --machine '" + machine.dir.string() +
                              "' --display term " + args;
        pid = fork();
        if (pid != 0) return;
        setsid();
        ioctl(slave, TIOCSCTTY, 0);
        dup2(slave, STDIN_FILENO);
        dup2(slave, STDOUT_FILENO);
        dup2(slave, STDERR_FILENO);
        close(master);
        close(slave);
        // A user with no locale set, at the terminal `term` names.
        unsetenv("LANG");
        unsetenv("LC_ALL");
        unsetenv("LC_CTYPE");
        setenv("TERM", s.term.c_str(), 1);
        for (const auto& [name, value] : s.env) setenv(name.c_str(), value.c_str(), 1);
        if (s.hangup_ignored) std::signal(SIGHUP, SIG_IGN);
        rlimit no_core{0, 0};
        setrlimit(RLIMIT_CORE, &no_core);
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }

    ~terminal_run() {
        if (pid > 0 && !ended) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (master >= 0) close(master);
        if (slave >= 0) close(slave);
    }

    terminal_run(const terminal_run&) = delete;
    terminal_run& operator=(const terminal_run&) = delete;

    // Reads what pcsim writes until `text` is among it.
    bool wait_for(const std::string& text, double seconds = RUN_SECONDS) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!contains(output, text) && std::chrono::steady_clock::now() < deadline) read_some(20);
        return contains(output, text);
    }

    // Bytes as the terminal sends them, one burst.
    void type(const std::string& bytes) const { EXPECT_EQ(write(master, bytes.data(), bytes.size()), ssize_t(bytes.size())); }

    // The run's end: the exit code, 128 + the signal that killed it, or -1
    // when it did not end in time.
    int finish(double seconds = RUN_SECONDS) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        int status = 0;
        while (std::chrono::steady_clock::now() < deadline) {
            if (master >= 0) read_some(20);
            else std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (waitpid(pid, &status, WNOHANG) == pid) {
                ended = true;
                while (master >= 0 && read_some(0)) {
                }
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
        }
        return -1;
    }

    // The terminal goes away (a closed window, a dropped connection).
    void hang_up() {
        close(master);
        master = -1;
    }

    termios modes() const {
        termios t{};
        tcgetattr(slave, &t);
        return t;
    }

    // What pcsim drew while the run lasted: everything before the terminal was given back.
    std::string live_screen() const { return output.substr(0, output.rfind(SCREEN_OFF)); }

    pid_t pid = -1;
    int master = -1, slave = -1;
    bool ended = false;
    std::string output;

private:
    bool read_some(int wait_ms) {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, wait_ms) <= 0) return false;
        char bytes[4096];
        ssize_t n = read(master, bytes, sizeof bytes);
        if (n <= 0) return false;
        output.append(bytes, size_t(n));
        return true;
    }
};

// Whether what `on` turns on in a terminal's transcript is off at its end:
// `off` comes after the last `on`, or `on` never came.
bool turned_off_at_end(const std::string& output, const std::string& on, const std::string& off) {
    size_t last_on = output.rfind(on), last_off = output.rfind(off);
    return last_on == std::string::npos || (last_off != std::string::npos && last_off > last_on);
}

TEST(TerminalTranscript, AStateIsOffAtTheEndOnlyWhenItsClosingSequenceFollowsItsLastOpening) {
    struct transcript {
        const char* name;
        std::string output;
        bool off;
    };
    const std::string on = SCREEN_ON, off = SCREEN_OFF;
    const transcript cases[] = {
        {"opened, then closed", on + "drawn" + off, true},
        {"never opened", "drawn", true},
        {"opened, never closed", on + "drawn", false},
        {"closed, then opened again", on + off + "drawn" + on, false},
        {"closed before it was opened", off + "drawn" + on, false},
    };
    for (const transcript& c : cases) EXPECT_EQ(turned_off_at_end(c.output, on, off), c.off) << c.name;
}

// A machine with the test program on C:.
void make_machine(const kit_test::pcsim_machine& machine) {
    machine.ini("[drives]\nC = c\n");
    machine.copy_in(std::filesystem::path(PCSIM_TEST_MODULE_DIR) / "TESTPROG.EXE", "c/TESTPROG.EXE");
}

TEST(TerminalDisplay, KeysArriveAsTypedWhateverTheTerminalSendsForThem) {
    kit_test::pcsim_machine machine("term");
    make_machine(machine);
    terminal_run run(machine, "--clock fast TESTPROG words 9", {});
    ASSERT_TRUE(run.wait_for("words:")) << run.output;
    // Each a burst of its own, as a terminal sends one key.
    const char* bursts[] = {
        "\x1b\r",      // Esc and Enter at once: 011B 1C0D
        "\x1b\t",      // Esc and Tab at once: 011B 0F09
        "\x1b[1~",     // Home under TERM=xterm as other terminals send it: 4700
        "\x1b[A",      // Up in normal cursor mode: 4800
        "\x1b[1;5A",   // Ctrl+Up: 8D00
        "\x1b[99X",    // a sequence no key sends: nothing
        "\x1bx",       // Alt+X: 2D00
        "q",           // 1071
    };
    for (const char* b : bursts) {
        run.type(b);
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
    }
    EXPECT_EQ(run.finish(), 0) << run.output;
    EXPECT_TRUE(contains(run.output, "words: 011B 1C0D 011B 0F09 4700 4800 8D00 2D00 1071 end")) << run.output;
    // No locale set: the live screen still draws the code page's box corner.
    EXPECT_TRUE(contains(run.live_screen(), "\u2554")) << run.live_screen();
    EXPECT_FALSE(contains(run.output, "The screen needs"));
}

// Bytes as a terminal sends them, then a pause before the next.
struct sent {
    const char* bytes;
    int pause_ms = 0;
};

struct key_row {
    const char* name;
    std::vector<sent> sends;
    const char* words;              // what the program reads, as "4800 5000"
    const char* esc_delay = nullptr;  // ESCDELAY, if the user sets it
};

TEST(TerminalDisplay, KeysOfEveryTerminalArriveWholeWhateverTheLink) {
    // A 36-byte device-attributes reply.
    const char* attributes = "\x1b[?64;2;6;9;15;16;17;18;21;22;28;29c";
    ASSERT_EQ(std::string(attributes).size(), 36u);
    const key_row rows[] = {
        {"rxvt's Shift+Home, Shift+Delete, Shift+F11", {{"\x1b[7$"}, {"\x1b[3$"}, {"\x1b[23$"}}, "4700 5300 8700"},
        {"rxvt's Ctrl+Up, Down, Left, Right", {{"\x1bOa"}, {"\x1bOb"}, {"\x1bOd"}, {"\x1bOc"}}, "8D00 9100 7300 7400"},
        {"rxvt's Shift+arrows are the arrows", {{"\x1b[a"}, {"\x1b[b"}, {"\x1b[d"}, {"\x1b[c"}}, "4800 5000 4B00 4D00"},
        {"the keypad in application mode: Enter, 0, 9, +, -, *, /, .",
         {{"\x1bOM"}, {"\x1bOp"}, {"\x1bOy"}, {"\x1bOk"}, {"\x1bOm"}, {"\x1bOj"}, {"\x1bOo"}, {"\x1bOn"}},
         "1C0D 5230 4939 4E2B 4A2D 372A 352F 532E"},
        {"a 36-byte CSI is no key", {{attributes}, {"q"}}, "1071"},
        {"an Up a byte every 60 ms", {{"\x1b", 60}, {"[", 60}, {"A"}}, "4800"},
        {"ESC [ alone is Alt+[", {{"\x1b[", 500}, {"q"}}, "1A00 1071", "200"},
        {"a CSI cut after its introducer is dropped", {{"\x1b[1;5", 500}, {"q"}}, "1071", "200"},
        {"Esc alone stays Esc", {{"\x1b", 1500}, {"q"}}, "011B 1071"},
        {"ESCDELAY=100: ESC and a letter 300 ms later are Esc and the letter", {{"\x1b", 300}, {"x"}}, "011B 2D78",
         "100"},
    };
    for (const key_row& r : rows) {
        kit_test::pcsim_machine machine("term");
        make_machine(machine);
        terminal_run::setup s;
        if (r.esc_delay) s.env.push_back({"ESCDELAY", r.esc_delay});
        std::string words = r.words;
        size_t count = (words.size() + 1) / 5;
        terminal_run run(machine, "--clock fast TESTPROG words " + std::to_string(count), s);
        ASSERT_TRUE(run.wait_for("words:")) << r.name << "\n" << run.output;
        for (const sent& b : r.sends) {
            run.type(b.bytes);
            std::this_thread::sleep_for(std::chrono::milliseconds(b.pause_ms ? b.pause_ms : 60));
        }
        EXPECT_EQ(run.finish(), 0) << r.name << "\n" << run.output;
        EXPECT_TRUE(contains(run.output, "words: " + words + " end")) << r.name << "\n" << run.output;
        // The keypad and cursor keys are left in the mode they were found in.
        EXPECT_FALSE(contains(run.output, "\x1b=") || contains(run.output, "\x1b>")) << r.name;
        EXPECT_FALSE(contains(run.output, "\x1b[?1h") || contains(run.output, "\x1b[?1l")) << r.name;
    }
}

TEST(TerminalDisplay, ALeftoverLinesDoesNotHideTheTerminalsOwnSize) {
    kit_test::pcsim_machine machine("term");
    make_machine(machine);
    terminal_run::setup s;
    s.env = {{"LINES", "24"}, {"COLUMNS", "80"}};
    terminal_run run(machine, "--clock fast TESTPROG words 1", s);
    ASSERT_TRUE(run.wait_for("words:")) << run.output;
    run.type("q");
    EXPECT_EQ(run.finish(), 0) << run.output;
    EXPECT_FALSE(contains(run.output, "The screen needs")) << run.output;
}

TEST(TerminalDisplay, MouseReportsReachTheMouseDriverEightPixelsACell) {
    kit_test::pcsim_machine machine("term");
    make_machine(machine);
    terminal_run run(machine, "--clock fast TESTPROG clicks 1", {});
    ASSERT_TRUE(run.wait_for("1000h")) << run.output;  // the terminal's mouse reports on (\e[?1006;1000h)
    run.type("\x1b[<0;11;3M");
    run.type("\x1b[<0;11;3m");
    EXPECT_EQ(run.finish(), 0) << run.output;
    EXPECT_TRUE(contains(run.output, "press 1 at 80,16")) << run.output;
    EXPECT_TRUE(contains(run.output.substr(run.output.rfind("1000h")), "1000l"));  // and off again
}

TEST(TerminalDisplay, ASmallTerminalSaysTheSizeTheScreenNeeds) {
    kit_test::pcsim_machine machine("term");
    make_machine(machine);
    terminal_run::setup small;
    small.rows = 24;
    terminal_run run(machine, "--clock fast TESTPROG words 1", small);
    EXPECT_TRUE(run.wait_for("The screen needs 80x25; the terminal is 80x24.")) << run.output;
    run.type("q");
    EXPECT_EQ(run.finish(), 0) << run.output;
}

struct ending_case {
    const char* name;
    int signal;           // 0: the terminal is closed
    bool hangup_ignored;
    int exit_code;
    bool state_saved;
    const char* reason;   // pcsim's line, or "" for none
};

TEST(TerminalDisplay, SignalsAndALostTerminalPowerOffAndGiveTheTerminalBack) {
    const ending_case cases[] = {
        {"SIGINT", SIGINT, false, 130, true, "pcsim: SIGINT powered the machine off"},
        {"SIGTERM", SIGTERM, false, 143, true, "pcsim: SIGTERM powered the machine off"},
        {"SIGHUP", SIGHUP, false, 129, true, "pcsim: SIGHUP powered the machine off"},
        {"SIGQUIT keeps its meaning", SIGQUIT, false, 128 + SIGQUIT, false, ""},
        {"terminal closed", 0, false, 129, true, ""},
        {"terminal closed, SIGHUP ignored", 0, true, 0, true, ""},
    };
    for (const ending_case& c : cases) {
        kit_test::pcsim_machine machine("term");
        make_machine(machine);
        terminal_run::setup s;
        s.hangup_ignored = c.hangup_ignored;
        terminal_run run(machine, "--clock fast TESTPROG hidden 1", s);
        ASSERT_TRUE(run.wait_for("words:")) << c.name << "\n" << run.output;
        if (c.signal) kill(run.pid, c.signal);
        else run.hang_up();
        EXPECT_EQ(run.finish(), c.exit_code) << c.name << "\n" << run.output;
        EXPECT_EQ(machine.exists("cmos.bin"), c.state_saved) << c.name;
        if (!c.signal) continue;  // nobody is left to see the terminal
        termios after = run.modes();
        EXPECT_TRUE(after.c_lflag & ECHO) << c.name;
        EXPECT_TRUE(after.c_lflag & ICANON) << c.name;
        EXPECT_TRUE(contains(run.output, SCREEN_ON)) << c.name;
        EXPECT_TRUE(turned_off_at_end(run.output, SCREEN_ON, SCREEN_OFF)) << c.name;
        EXPECT_TRUE(contains(run.output, CURSOR_HIDDEN)) << c.name;
        EXPECT_TRUE(turned_off_at_end(run.output, CURSOR_HIDDEN, CURSOR_SHOWN)) << c.name;
        if (*c.reason) {
            EXPECT_TRUE(contains(run.output, c.reason)) << c.name << "\n" << run.output;
        }
    }
}

TEST(TerminalDisplay, ATerminalCursesCannotDrawOnIsRefusedBeforePowerOn) {
    struct refusal {
        const char* term;
        const char* message;
    };
    const refusal cases[] = {
        {"dumb", "pcsim: --display term: the terminal (TERM) cannot place its cursor\r\n"},
        {"no-such-terminal", "pcsim: --display term: the terminal (TERM) is not one curses knows\r\n"},
    };
    for (const refusal& c : cases) {
        kit_test::pcsim_machine machine("term");
        make_machine(machine);
        terminal_run::setup s;
        s.term = c.term;
        terminal_run run(machine, "--clock fast TESTPROG words 1", s);
        EXPECT_EQ(run.finish(), 125) << c.term << "\n" << run.output;
        EXPECT_EQ(run.output, c.message) << c.term;
        EXPECT_FALSE(machine.exists("cmos.bin")) << c.term;
    }
}

}  // namespace
