#include "platform/pcsim/options.h"

namespace pc {

namespace {

enum class option_id { machine, clock, display, keys, screenshot, audio_out };

struct option_name {
    const char* name;
    option_id id;
};

constexpr option_name OPTIONS[] = {
    {"--machine", option_id::machine},       {"--clock", option_id::clock},
    {"--display", option_id::display},       {"--keys", option_id::keys},
    {"--screenshot", option_id::screenshot}, {"--audio-out", option_id::audio_out},
};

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

}  // namespace

bool parse_pcsim_options(const std::vector<std::string>& args, pcsim_options& out, std::string& error) {
    out = pcsim_options{};
    size_t i = 0;
    for (; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--") {
            ++i;
            break;
        }
        if (a == PCSIM_HELP_OPTION) {
            out.help = true;
            return true;
        }
        // No DOS program name starts with '-': "-h" is a mistyped option, not a program.
        if (a.empty() || a[0] != '-') break;  // PROGRAM starts here
        std::string name = a, value;
        bool inline_value = false;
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
            value = args[++i];
        }
        if (!apply(found->id, name, value, out, error)) return false;
    }
    out.program.assign(args.begin() + long(i), args.end());
    if (out.machine_dir.empty()) {
        error = "option --machine DIR is required";
        return false;
    }
    return true;
}

}  // namespace pc
