/*
 * Turns the argument strings into one pcsim_options record, writes the --help text and settles
 * which clock a run uses. A single table of options serves both the parser, which looks names up
 * in it, and the help text, which prints a line for each row. The parser walks the arguments from
 * the left, hands each name and value to apply, and leaves everything from the first non-option on
 * to the DOS program. Values are checked here only for being non-empty and, for the clock and
 * display, for being a known word; paths are stored as given.
 */
#include "platform/pcsim/options.h"

namespace pc {

namespace {

// "--" and --help have no id: the parser handles both before it searches the table.
enum class option_id { machine, clock, display, keys, screenshot, audio_out };

struct option_name {
    const char* name;
    option_id id;
    const char* value;  // as the usage writes it
    const char* what;   // the option's line in --help
};

// A new row also needs an enumerator and a case in apply; without the case, each value given to
// the option ends in the "bad value" error.
constexpr option_name OPTIONS[] = {
    {"--machine", option_id::machine, "DIR", "the machine directory (machine.ini, drive folders, disc images)"},
    {"--clock", option_id::clock, "fast|real",
     "fast jumps over idle time, real keeps the host's pace (default: machine.ini's clock, "
     "else real with a display, fast without)"},
    {"--display", option_id::display, "none|term|sdl",
     "none: console text on standard output (the default); term: the screen in this terminal, "
     "its keys to the programs; sdl: a window with keyboard, mouse and sound"},
    {"--keys", option_id::keys, "FILE",
     "input events, one a line: key names, text:, wait:, mouse:, click:, disk:, hold:, tray:, disc:"},
    {"--screenshot", option_id::screenshot, "FILE.png", "the screen as the run ends"},
    {"--audio-out", option_id::audio_out, "FILE.wav", "the machine's sound, 16-bit stereo 44.1 kHz"},
};

// The lines of --help after the options themselves.
constexpr const char* HELP_TAIL[][2] = {
    {"--", "the DOS command line follows, even a PROGRAM starting with '-'"},
    {PCSIM_HELP_OPTION, "this text"},
};

// Stores one value in its field of `out`. A word that matches no choice breaks out of the switch
// to the shared "bad value" message. An empty value, as in "--keys=", is refused first, so an
// empty path in the record means the option was not given.
bool apply(option_id id, const std::string& name, const std::string& value, pcsim_options& out, std::string& error) {
    if (value.empty()) {
        error = "option " + name + " needs a value";
        return false;
    }
    switch (id) {
    case option_id::machine: out.machine_dir = value; return true;
    case option_id::keys: out.keys_file = value; return true;
    case option_id::screenshot: out.screenshot_file = value; return true;
    case option_id::audio_out: out.audio_out_file = value; return true;
    case option_id::clock:
        if (value == "fast") out.clock = clock_mode::fast;
        else if (value == "real") out.clock = clock_mode::real;
        else break;
        return true;
    case option_id::display:
        if (value == "none") out.display = display_kind::none;
        else if (value == "term") out.display = display_kind::term;
        else if (value == "sdl") out.display = display_kind::sdl;
        else break;
        return true;
    }
    error = "option " + name + ": bad value \"" + value + "\"";
    return false;
}

// "  OPTION  WHAT", WHAT in a column of its own, wrapped between words to
// fit a terminal of 80 columns.
void add_help_line(std::string& text, const std::string& option, const std::string& what) {
    constexpr size_t WHAT_COLUMN = 27;
    constexpr size_t LINE_MAX = 79;
    std::string line = "  " + option;
    // "--clock fast|real" makes a line of 19 characters and gets 8 spaces to reach column 27; an
    // option too long for the column still gets one space.
    line.append(line.size() < WHAT_COLUMN ? WHAT_COLUMN - line.size() : 1, ' ');
    size_t start = line.size(), at = 0;
    while (at < what.size()) {
        size_t end = what.find(' ', at);
        if (end == std::string::npos) end = what.size();
        std::string word = what.substr(at, end - at);
        // The 1 is the space before the word. A line that holds no word yet is never broken, so a
        // word wider than the column gets a line to itself and overruns it.
        if (line.size() > start && line.size() + 1 + word.size() > LINE_MAX) {
            text += line + "\n";
            line.assign(WHAT_COLUMN, ' ');
            start = line.size();
        }
        if (line.size() > start) line += ' ';
        line += word;
        at = end + 1;
    }
    text += line + "\n";
}

}  // namespace

std::string pcsim_help_text() {
    std::string text = std::string(PCSIM_USAGE) + "\n\n"
                       "Powers on the machine DIR describes, boots it, runs the DOS command line\n"
                       "PROGRAM ARGS (without one, boots only) and powers off.\n\n";
    for (const auto& o : OPTIONS) add_help_line(text, std::string(o.name) + " " + o.value, o.what);
    for (const auto& line : HELP_TAIL) add_help_line(text, line[0], line[1]);
    text += "\nExit code: the program's, or pcsim's own: 125 an input refused, 126 the run\n"
            "could not go on, 127 an internal failure, 128 + N signal N (SIGHUP, SIGINT,\n"
            "SIGTERM) powered the machine off.\n"
            "The rest (machine.ini, key scripts, displays): README.md and docs/pcsim.md.\n";
    return text;
}

clock_mode run_clock_mode(std::optional<clock_mode> option, std::optional<clock_mode> machine_ini,
                          display_kind display) {
    // An explicit choice wins even against the display: "--clock fast" stays fast in a window.
    if (option) return *option;
    if (machine_ini) return *machine_ini;
    // A person watching a display wants the machine at the speed of a real one.
    return display == display_kind::none ? clock_mode::fast : clock_mode::real;
}

bool parse_pcsim_options(const std::vector<std::string>& args, pcsim_options& out, std::string& error) {
    out = pcsim_options{};
    size_t i = 0;
    for (; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--") {
            ++i;
            break;
        }
        // Returns before the check for --machine, so --help works alone. A bad option ahead of it
        // is still reported first, and after PROGRAM it belongs to the DOS command line.
        if (a == PCSIM_HELP_OPTION) {
            out.help = true;
            return true;
        }
        // No DOS program name starts with '-': "-h" is a mistyped option, not a program.
        if (a.empty() || a[0] != '-') break;  // PROGRAM starts here
        std::string name = a, value;
        bool inline_value = false;
        // Splits at the first '=' only: "--keys=a=b" gives the value "a=b".
        if (size_t eq = a.find('='); eq != std::string::npos) {
            name = a.substr(0, eq);
            value = a.substr(eq + 1);
            inline_value = true;
        }
        const option_name* found = nullptr;
        for (const auto& o : OPTIONS)
            if (name == o.name) found = &o;
        if (!found) {
            error = "unknown option " + name;
            return false;
        }
        if (!inline_value) {
            if (i + 1 >= args.size()) {
                error = "option " + name + " needs a value";
                return false;
            }
            // The next argument is the value whatever it looks like: in "--keys --clock fast",
            // "--clock" becomes the key file and "fast" starts PROGRAM.
            value = args[++i];
        }
        if (!apply(found->id, name, value, out, error)) return false;
    }
    // `i` is now the first program word, or args.size() when there is none, which leaves the
    // program empty. With "--machine m -- -x", `i` stops at 2, steps over "--" to 3, and the
    // program is "-x".
    out.program.assign(args.begin() + long(i), args.end());
    if (out.machine_dir.empty()) {
        error = "option --machine DIR is required";
        return false;
    }
    return true;
}

}  // namespace pc
