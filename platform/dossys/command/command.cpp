/*
 * Carries out DOS command lines and batch files. run_line takes a line apart, removes its
 * redirection and tries a built-in command, then a drive change, then a program found by
 * find_program. run_program_file chooses between platform programs, batch files and DOS programs.
 * run_batch_lines feeds expanded lines back into run_line, which hands a batch file named without
 * CALL back through batch_run instead of nesting it. Echo, error level, nesting depth and NUL
 * output are kept in one state per machine, created on first use and shared by nested lines.
 */
#include "platform/dossys/command/command.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <sstream>

#include "platform/core/machine.h"
#include "platform/dos/kernel.h"
#include "platform/dosrt/dos.h"
#include "platform/dossys/text.h"

namespace pc {

namespace {

constexpr int EXIT_OK = 0;
constexpr int EXIT_FAILED = 1;
// Counts batch files running inside one another, as with CALL; a hand-over without CALL stays at
// the same depth.
constexpr int MAX_BATCH_DEPTH = 8;
constexpr uint16_t COPY_CHUNK_BYTES = 0x8000;
constexpr size_t MAX_BATCH_LINE_BYTES = 4096;
constexpr uint16_t BATCH_READ_BYTES = 512;
// Finding a batch line on disk again (open, seek, read, close) takes about a
// millisecond on a disk of the period.
constexpr sim_ns BATCH_LINE_COST_NS = NS_PER_MS;
constexpr size_t MAX_MATCHES = 4096;  // files one wildcard may take in

// Commas, semicolons and equals signs part words just as blanks do, so "COPY A,B" has two
// parameters.
bool is_separator(char c) { return c == ' ' || c == '\t' || c == ',' || c == ';' || c == '='; }

// Console output of the command processor itself.
void say(machine& m, const std::string& text) {
    if (!command_processor_of(m).output_to_nul) console_say(m, text);
}

bool has_wildcard(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

// "C:\DIR\NAME.EXT" → "C:\DIR\" and "NAME.EXT".
void split_dir(const std::string& path, std::string& dir, std::string& name) {
    // A drive's colon ends the directory part too: "C:NAME" gives "C:" and "NAME".
    size_t cut = path.find_last_of("\\:");
    dir = cut == std::string::npos ? "" : path.substr(0, cut + 1);
    name = cut == std::string::npos ? path : path.substr(cut + 1);
}

std::string join(const std::string& dir, const std::string& name) {
    // Nothing is put after a colon: "C:" means the drive's current directory, and "C:\" would turn
    // it into the root.
    if (dir.empty() || dir.back() == '\\' || dir.back() == ':') return dir + name;
    return dir + "\\" + name;
}

bool is_directory(machine& m, const std::string& dos_path) {
    std::string p = dos_path;
    // "C:\DOS\" loses its last backslash for the lookup, while "C:\" keeps it because it names the
    // root.
    if (p.size() > 1 && p.back() == '\\' && p[p.size() - 2] != ':') p.pop_back();
    std::string host = dos_host_path(m, p.empty() ? "." : p);
    std::error_code ec;
    return !host.empty() && std::filesystem::is_directory(host, ec);
}

bool file_exists(machine& m, const std::string& dos_path) {
    std::string host = dos_host_path(m, dos_path);
    std::error_code ec;
    return !host.empty() && std::filesystem::is_regular_file(host, ec);
}

// The names of the files a pattern matches, each with its directory prefix.
std::vector<std::string> matching_files(const std::string& pattern) {
    std::vector<std::string> out;
    std::string dir, name;
    split_dir(pattern, dir, name);
    dos::ffblk f;
    // Attribute 0 finds ordinary files, not directories, hidden or system files. The names are all
    // gathered before the caller starts to copy or delete, so its changes cannot disturb the
    // search.
    for (int rc = dos::find_first(pattern.c_str(), 0, f); rc == 0 && out.size() < MAX_MATCHES; rc = dos::find_next(f))
        out.push_back(dir + f.name);
    return out;
}

// What copy_data answers besides 0 and a DOS error: the target's disk filled.
constexpr int COPY_DISK_FULL = -1;

// Copies from the handles' current positions until a read brings nothing. Joining files works
// because the target handle stays where the previous source ended.
int copy_data(int from, int to) {
    std::vector<uint8_t> buf(COPY_CHUNK_BYTES);
    for (;;) {
        uint16_t got = 0, written = 0;
        if (int rc = dos::read_file(from, buf.data(), COPY_CHUNK_BYTES, got)) return rc;
        if (got == 0) return 0;
        if (int rc = dos::write_file(to, buf.data(), got, written)) return rc;
        if (written != got) return COPY_DISK_FULL;
        dos::idle();
    }
}

// ---- built-in commands --------------------------------------------------------

struct command_call {
    machine& m;
    std::string name;                // upper-case
    // Starts with the character that ended the name; cmd_echo counts on it when it drops the first
    // one.
    std::string tail;                // everything after the name
    std::vector<std::string> words;  // the tail split into words
};

// Works in two ways. Into a directory, each source gets a target of its own; into a single file,
// `out` stays open from one source to the next and the contents are joined. Switches are ignored.
int cmd_copy(command_call& c) {
    std::vector<std::string> paths;
    // The splitting yields no empty words, so w[0] exists.
    for (const auto& w : c.words)
        if (w[0] != '/') paths.push_back(w);
    if (paths.empty() || paths.size() > 2) {
        say(c.m, paths.empty() ? "Required parameter missing\n" : "Too many parameters\n");
        return EXIT_FAILED;
    }
    std::string source = paths[0];
    if (is_directory(c.m, source)) source = join(source, "*.*");
    std::vector<std::string> sources = has_wildcard(source) ? matching_files(source)
                                       : file_exists(c.m, source) ? std::vector<std::string>{source}
                                                                  : std::vector<std::string>{};
    if (sources.empty()) {
        say(c.m, "File not found - " + upper_case(paths[0]) + "\n        0 file(s) copied\n");
        return EXIT_FAILED;
    }
    // Without a second path the target directory stays empty, and the files go to the current
    // directory under their own names.
    std::string target = paths.size() > 1 ? paths[1] : "";
    std::string target_dir, target_name;
    split_dir(target, target_dir, target_name);
    bool into_dir = target.empty() || is_directory(c.m, target) || target_name.empty() || target_name == "*.*";
    // "C:\DOS" was split into "C:\" and "DOS"; when DOS is a directory, the whole target is the
    // directory. For "C:\DOS\*.*" the part before the pattern is already right.
    if (into_dir && !target.empty() && target_name != "*.*" && !target_name.empty()) target_dir = target;
    if (!into_dir && has_wildcard(target_name)) {
        say(c.m, "Invalid parameter - " + upper_case(target) + "\n");
        return EXIT_FAILED;
    }

    int copied = 0;
    int out = -1;  // several files to one target are joined, as DOS does
    bool failed = false;
    for (const auto& src : sources) {
        std::string dir, name;
        split_dir(src, dir, name);
        std::string dst = into_dir ? join(target_dir, name) : target;
        // Host paths are compared, so one file named in two ways, such as with and without its
        // directory, is still recognised.
        std::string src_host = dos_host_path(c.m, src), dst_host = dos_host_path(c.m, dst);
        if (!dst_host.empty() && src_host == dst_host) {
            say(c.m, "File cannot be copied onto itself\n");
            failed = true;
            continue;
        }
        int in = -1;
        if (dos::open_file(src.c_str(), dos::O_READ, in)) {
            failed = true;
            continue;
        }
        uint16_t date = 0, time = 0;
        dos::get_file_time(in, date, time);
        // When joining, only the first source that opens creates the target; later ones find `out`
        // open and add to it.
        if (out < 0 && dos::create_file(dst.c_str(), 0, out)) {
            dos::close_file(in);
            say(c.m, "File creation error - " + upper_case(dst) + "\n");
            failed = true;
            out = -1;
            continue;
        }
        int rc = copy_data(in, out);
        dos::close_file(in);
        if (rc) {
            // A target that is not whole is not kept; a full disk ends the copy.
            dos::close_file(out);
            out = -1;
            dos::delete_file(dst.c_str());
            failed = true;
            if (rc == COPY_DISK_FULL) say(c.m, "Insufficient disk space\n");
            // A joined target is gone as a whole, so nothing counts as copied, and going on would
            // build a file without its beginning. In a directory, the earlier targets are whole
            // and still count.
            if (!into_dir) copied = 0;
            if (rc == COPY_DISK_FULL || !into_dir) break;
            continue;
        }
        // A joined file gets the date and time of the last source.
        if (into_dir || src == sources.back()) {
            dos::set_file_time(out, date, time);
            dos::close_file(out);
            out = -1;
        }
        ++copied;
        if (sources.size() > 1) say(c.m, upper_case(src) + "\n");
    }
    // Still open when the last source of a join was skipped and the block above did not close the
    // target.
    if (out >= 0) dos::close_file(out);
    // Joined sources make one file: three files into one report 1.
    say(c.m, "        " + std::to_string(into_dir ? copied : (copied ? 1 : 0)) + " file(s) copied\n");
    return failed || copied == 0 ? EXIT_FAILED : EXIT_OK;
}

int cmd_del(command_call& c) {
    std::vector<std::string> paths;
    for (const auto& w : c.words)
        if (w[0] != '/') paths.push_back(w);
    if (paths.size() != 1) {
        say(c.m, paths.empty() ? "Required parameter missing\n" : "Too many parameters\n");
        return EXIT_FAILED;
    }
    std::string pattern = paths[0];
    // A directory stands for all its files, and they are deleted without a question.
    if (is_directory(c.m, pattern)) pattern = join(pattern, "*.*");
    std::vector<std::string> files = matching_files(pattern);
    if (files.empty()) {
        say(c.m, "File not found\n");
        return EXIT_FAILED;
    }
    // A file that cannot be deleted is reported and the rest are still tried; the failure shows in
    // the exit code.
    bool failed = false;
    for (const auto& f : files)
        if (dos::delete_file(f.c_str())) {
            say(c.m, "Access denied - " + upper_case(f) + "\n");
            failed = true;
        }
    return failed ? EXIT_FAILED : EXIT_OK;
}

int cmd_echo(command_call& c) {
    command_processor_state& st = command_processor_of(c.m);
    std::string arg = trim_line(c.tail);
    std::string word = upper_case(arg);
    if (word == "ON" || word == "OFF") {
        st.echo = word == "ON";
        return EXIT_OK;
    }
    // Tests the untrimmed tail: "ECHO" alone shows the state, while "ECHO." has the tail "." and
    // prints an empty line.
    if (c.tail.empty()) {
        say(c.m, std::string("ECHO is ") + (st.echo ? "on" : "off") + "\n");
        return EXIT_OK;
    }
    // "ECHO." prints an empty line; otherwise the text after one separator.
    say(c.m, c.tail.substr(1) + "\n");
    return EXIT_OK;
}

int cmd_rem(command_call&) { return EXIT_OK; }

int cmd_set(command_call& c) {
    std::string arg = trim_line(c.tail);
    if (arg.empty()) {
        for (const auto& [name, value] : dos_of(c.m).master_env) say(c.m, name + "=" + value + "\n");
        return EXIT_OK;
    }
    size_t eq = arg.find('=');
    if (eq == std::string::npos || eq == 0) {
        say(c.m, "Syntax error\n");
        return EXIT_FAILED;
    }
    // The name is trimmed and put in upper case, but the value keeps its case and leading blanks:
    // "set a = x" stores " x" under "A".
    dos_set_master_env(c.m, upper_case(trim_line(arg.substr(0, eq))), arg.substr(eq + 1));
    return EXIT_OK;
}

int cmd_path(command_call& c) {
    std::string arg = trim_line(c.tail);
    // In "PATH=C:\DOS" the name ends at the "=", so the tail still begins with it.
    if (!arg.empty() && arg[0] == '=') arg = trim_line(arg.substr(1));
    if (arg.empty()) {
        std::string path = dos_get_master_env(c.m, "PATH");
        say(c.m, path.empty() ? "No Path\n" : "PATH=" + path + "\n");
        return EXIT_OK;
    }
    // A lone ";" clears the search path.
    dos_set_master_env(c.m, "PATH", arg == ";" ? "" : upper_case(arg));
    return EXIT_OK;
}

int cmd_cd(command_call& c) {
    std::string arg = trim_line(c.tail);
    if (arg.empty()) {
        char buf[80] = {};
        dos::get_cwd(0, buf, sizeof buf);
        say(c.m, std::string(1, char('A' + dos::get_drive())) + ":" + buf + "\n");
        return EXIT_OK;
    }
    if (dos::change_dir(arg.c_str())) {
        say(c.m, "Invalid directory\n");
        return EXIT_FAILED;
    }
    return EXIT_OK;
}

int cmd_call(command_call& c) {
    if (c.words.empty()) return EXIT_OK;
    std::string path = find_program(c.m, c.words[0]);
    // Anything but a batch file, built-in commands included, runs as an ordinary line. A batch
    // file is run from here, so control comes back to the calling file afterwards.
    if (path.empty() || upper_case(path).ends_with(".BAT") == false) return run_command_line(c.m, c.tail);
    std::vector<std::string> args(c.words.begin() + 1, c.words.end());
    return run_batch_file(c.m, path, args) ? EXIT_OK : EXIT_FAILED;
}

int cmd_loadhigh(command_call& c) {
    // LH [/L:...] [/S] program: the options place the program in upper memory.
    std::string rest = trim_line(c.tail);
    // Drops leading options one at a time; "/L:1 /S PROG X" leaves "PROG X", which then runs like
    // any other line.
    while (!rest.empty() && rest[0] == '/') {
        size_t end = rest.find_first_of(" \t");
        rest = end == std::string::npos ? "" : trim_line(rest.substr(end));
    }
    return rest.empty() ? EXIT_OK : run_command_line(c.m, rest);
}

using builtin_fn = int (*)(command_call&);

struct builtin {
    const char* name;
    builtin_fn run;
};

// The names must be upper-case, because find_builtin compares them exactly and its callers convert
// the typed name.
constexpr builtin BUILTINS[] = {
    {"COPY", cmd_copy}, {"DEL", cmd_del},   {"ERASE", cmd_del}, {"ECHO", cmd_echo},      {"REM", cmd_rem},
    {"SET", cmd_set},   {"PATH", cmd_path}, {"CD", cmd_cd},     {"CHDIR", cmd_cd},        {"CALL", cmd_call},
    {"LH", cmd_loadhigh}, {"LOADHIGH", cmd_loadhigh},
};

builtin_fn find_builtin(const std::string& name) {
    for (const auto& b : BUILTINS)
        if (name == b.name) return b.run;
    return nullptr;
}

// Splits "command > NUL" into the command and where its output goes.
// Returns false for a redirection this command processor cannot make.
bool take_redirection(std::string& line, bool& to_nul) {
    to_nul = false;
    size_t gt = line.find('>');
    if (gt == std::string::npos) return true;
    std::string target = trim_line(line.substr(gt + 1));
    // ">>" is treated like ">", since output to NUL has nothing to append to.
    if (!target.empty() && target[0] == '>') target = trim_line(target.substr(1));
    line = trim_line(line.substr(0, gt));
    std::string t = upper_case(target);
    // "NUL:" and "NUL" mean the same device.
    if (t.ends_with(":")) t.pop_back();
    to_nul = t == "NUL";
    return to_nul;
}

// Runs `fn` with the standard output handle pointing at NUL when asked.
template <typename F>
int with_output(machine& m, bool to_nul, F fn) {
    command_processor_state& st = command_processor_of(m);
    dos_kernel& k = dos_of(m);
    bool saved_nul = st.output_to_nul;
    // A nested line without a redirection of its own stays silent when an outer one sends its
    // output to NUL.
    st.output_to_nul = saved_nul || to_nul;
    dos_file_kind saved_kind = dos_file_kind::console;
    // Entry 1 is the standard output. Only its kind is changed, so a program started by `fn`
    // writes to the same handle and its output vanishes.
    bool swap = to_nul && k.files.size() > 1 && k.files[1].used;
    if (swap) {
        saved_kind = k.files[1].kind;
        k.files[1].kind = dos_file_kind::nul;
    }
    // Restoring in a destructor covers each way out of `fn`, an exception included.
    struct restore {
        command_processor_state& st;
        dos_kernel& k;
        bool saved_nul, swap;
        dos_file_kind saved_kind;
        ~restore() {
            st.output_to_nul = saved_nul;
            // The size is checked again because `fn` may have changed the file table.
            if (swap && k.files.size() > 1) k.files[1].kind = saved_kind;
        }
    } guard{st, k, saved_nul, swap, saved_kind};
    return fn();
}

}  // namespace

// Sends CR before each LF, so callers write plain "\n". It ignores output_to_nul; messages that
// should obey the redirection go through say.
void console_say(machine& m, const std::string& text) {
    dos_kernel& k = dos_of(m);
    for (char c : text) {
        if (c == '\n') dos_console_out(k, '\r');
        dos_console_out(k, uint8_t(c));
    }
}

command_processor_state& attach_command_processor(machine& m) {
    // A second call returns the existing state, so echo, error level and the log are not reset.
    if (m.shell) return *m.shell;
    m.shell = make_owned(new command_processor_state);
    platform_program unzip = [](machine& mm, const std::string&, const std::vector<std::string>& args) {
        return pkunzip(mm, args, command_processor_of(mm).output_to_nul);
    };
    // Keyed by file name without a directory, as run_program_file looks it up; both names lead to
    // the same function.
    m.shell->platform_programs["PKUNZIP.EXE"] = unzip;
    m.shell->platform_programs["PKUNZIP.COM"] = unzip;
    // Through this hook dos::system runs its command.
    dos_of(m).command_processor = [](machine& mm, const std::string& line) { return run_command_line(mm, line); };
    return *m.shell;
}

command_processor_state& command_processor_of(machine& m) {
    if (!m.shell) return attach_command_processor(m);
    return *m.shell;
}

namespace {

// A run of separators counts as one and gives no empty words: "a,,b" becomes "a" and "b" when
// commas separate.
std::vector<std::string> split_at(const std::string& s, bool (*separator)(char)) {
    std::vector<std::string> words;
    std::string w;
    for (char c : s) {
        if (separator(c)) {
            if (!w.empty()) words.push_back(w);
            w.clear();
        } else {
            w.push_back(c);
        }
    }
    if (!w.empty()) words.push_back(w);
    return words;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::vector<std::string> split_words(const std::string& s) { return split_at(s, is_separator); }

// Program arguments part at blanks alone, so "/X=1,2" reaches the program in one piece;
// split_words would make three words of it.
std::vector<std::string> split_arguments(const std::string& s) { return split_at(s, is_blank); }

// Goes through the line once and does not expand inserted text again. With argument 1 being "X",
// "%1 50%%" becomes "X 50%".
std::string expand_variables(machine& m, const std::string& line, const std::vector<std::string>& batch_args) {
    std::string out;
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (c != '%' || i + 1 >= line.size()) {
            out.push_back(c);
            continue;
        }
        char n = line[i + 1];
        if (n == '%') {
            out.push_back('%');
            ++i;
        } else if (n >= '0' && n <= '9') {
            size_t k = size_t(n - '0');
            // An argument that was not given expands to nothing; number 0 is the batch file's own
            // name.
            if (k < batch_args.size()) out += batch_args[k];
            ++i;
        } else if (size_t close = line.find('%', i + 1); close != std::string::npos) {
            out += dos_get_master_env(m, upper_case(line.substr(i + 1, close - i - 1)));
            // Continues behind the closing "%", so it is not taken for the start of another
            // variable.
            i = close;
        } else {
            // A "%" without a partner is kept as text.
            out.push_back(c);
        }
    }
    return out;
}

// Looks in the current directory first and then along PATH, trying .COM, .EXE and .BAT in one
// directory before going to the next. The result is upper-case, which the .BAT test in run_line
// relies on; it is empty when nothing is found or the name has a wildcard.
std::string find_program(machine& m, const std::string& name) {
    static const char* const EXTENSIONS[] = {".COM", ".EXE", ".BAT"};
    std::string dir, base;
    split_dir(name, dir, base);
    if (base.empty() || has_wildcard(base)) return {};
    bool has_ext = base.find('.') != std::string::npos;
    auto try_in = [&](const std::string& d) -> std::string {
        // A name with an extension is looked for just as it stands.
        if (has_ext) return file_exists(m, join(d, base)) ? upper_case(join(d, base)) : "";
        for (const char* ext : EXTENSIONS)
            if (file_exists(m, join(d, base + ext))) return upper_case(join(d, base + ext));
        return {};
    };
    // A name that gives a directory is not looked for along PATH.
    if (!dir.empty()) return try_in(dir);
    if (std::string found = try_in(""); !found.empty()) return found;
    std::stringstream path(dos_get_master_env(m, "PATH"));
    std::string entry;
    while (std::getline(path, entry, ';')) {
        entry = trim_line(entry);
        if (entry.empty()) continue;
        if (std::string found = try_in(entry); !found.empty()) return found;
    }
    return {};
}

bool run_program_file(machine& m, const std::string& dos_path, const std::vector<std::string>& args, int& exit_code) {
    command_processor_state& st = command_processor_of(m);
    std::string dir, name;
    split_dir(upper_case(dos_path), dir, name);
    // Platform programs go by name alone and come before any file of that name.
    if (auto it = st.platform_programs.find(name); it != st.platform_programs.end()) {
        exit_code = st.errorlevel = it->second(m, dos_path, args);
        return true;
    }
    if (name.ends_with(".BAT")) {
        // A finished batch file hands on the error level that stands after its last line.
        exit_code = run_batch_file(m, dos_path, args) ? st.errorlevel : EXIT_FAILED;
        return true;
    }
    exit_code = dos_run_program(m, dos_path, args);
    // A negative code means the program could not be started; the error level keeps its old value.
    if (exit_code < 0) return false;
    st.errorlevel = exit_code;
    return true;
}

bool is_builtin_command(const std::string& name) { return find_builtin(upper_case(name)) != nullptr; }

namespace {

// The batch file running and where it passes control to.
struct batch_run {
    std::string path;  // as named: %0
    std::vector<std::string> args;
    std::string next_path;  // a batch file its line named without CALL
    std::vector<std::string> next_args;
};

// One command line; a line of `batch` (null for others) that names another
// batch file passes control to it instead of running it.
int run_line(machine& m, const std::string& raw_line, batch_run* batch) {
    command_processor_state& st = command_processor_of(m);
    std::string line = trim_line(raw_line);
    if (!line.empty() && line[0] == '@') line = trim_line(line.substr(1));
    if (line.empty()) return EXIT_OK;
    // Drops the oldest entry so that the log does not grow beyond COMMAND_LOG_LINES.
    if (st.log.size() >= COMMAND_LOG_LINES) st.log.erase(st.log.begin());
    st.log.push_back(line);

    bool to_nul = false;
    if (!take_redirection(line, to_nul)) {
        say(m, "File creation error\n");
        return EXIT_FAILED;
    }
    // The command name ends at a separator, or before "." / "\" of "ECHO." and "CD\".
    size_t end = 0;
    while (end < line.size() && !is_separator(line[end]) && line[end] != '/') ++end;
    std::string name = line.substr(0, end);
    std::string upper_name = upper_case(name);
    // For "CD\DOS" the name is cut at the backslash, because "CD" is built in, leaving the tail
    // "\DOS". "PROG.EXE" stays whole, as "PROG" is not a built-in command.
    for (const char* cut : {".", "\\"}) {
        size_t at = upper_name.find(cut);
        if (at != std::string::npos && at > 0 && find_builtin(upper_name.substr(0, at))) {
            name = name.substr(0, at);
            upper_name = upper_name.substr(0, at);
            end = at;
        }
    }
    std::string tail = line.substr(end);
    command_call call{m, upper_name, tail, split_words(tail)};

    return with_output(m, to_nul, [&]() -> int {
        // Built-in commands come first, so a program file of the same name is not found by its
        // plain name.
        if (builtin_fn fn = find_builtin(upper_name)) return fn(call);
        if (upper_name.size() == 2 && upper_name[1] == ':' && std::isalpha(static_cast<unsigned char>(upper_name[0]))) {
            int drive = upper_name[0] - 'A';
            dos::set_drive(drive);
            // The drive is read back because a drive that cannot be selected leaves the old one
            // current.
            if (dos::get_drive() != drive) {
                say(m, "Invalid drive specification\n");
                return EXIT_FAILED;
            }
            return EXIT_OK;
        }
        std::string path = find_program(m, name);
        if (path.empty()) {
            say(m, "Bad command or file name\n");
            return EXIT_FAILED;
        }
        if (batch && path.ends_with(".BAT")) {  // without CALL: no return to this file
            batch->next_path = path;
            batch->next_args = split_arguments(tail);
            return EXIT_OK;
        }
        int code = EXIT_FAILED;
        if (!run_program_file(m, path, split_arguments(tail), code)) {
            std::string dir, file;
            split_dir(path, dir, file);
            say(m, "Cannot execute " + file + "\n");
            return EXIT_FAILED;
        }
        return code;
    });
}

// Reads the line of a batch file at `offset` as DOS's command processor does:
// the file is opened for each line, so a batch file of any length holds no
// more memory than MAX_BATCH_LINE_BYTES (the rest of a longer line is skipped).
// Lines end as next_line ends them. False at the end of the file, at ^Z, or
// when the file cannot be read.
bool read_batch_line(const std::string& path, uint32_t& offset, std::string& line) {
    line.clear();
    int handle = -1;
    // The seek takes a signed 32-bit position, so an offset beyond that ends the batch file.
    if (offset > uint32_t(INT32_MAX) || dos::open_file(path.c_str(), 0, handle)) return false;
    // The bytes from `offset` to the line's end, and the byte after a CR that
    // tells CR LF from a CR alone; the middle of a longer line is dropped.
    std::string text;
    uint32_t dropped = 0, at = 0;
    if (!dos::seek_file(handle, int32_t(offset), dos::SEEK_FROM_START, at)) {
        char buf[BATCH_READ_BYTES];
        uint16_t got = 0;
        for (;;) {
            size_t end = text.find_first_of("\r\n\x1A");
            // A CR as the last byte read so far does not end the search; one more read shows
            // whether an LF belongs to it.
            if (end != std::string::npos && (text[end] != '\r' || end + 1 < text.size())) break;
            if (dos::read_file(handle, buf, sizeof buf, got) || got == 0) break;
            if (end == std::string::npos && text.size() > MAX_BATCH_LINE_BYTES) {
                // The dropped bytes are counted so the offset still passes the whole line. A
                // 5000-byte line with CR LF drops 512 bytes and uses 4490 of the text, and the
                // offset moves by 5002.
                dropped += uint32_t(text.size() - MAX_BATCH_LINE_BYTES);
                text.resize(MAX_BATCH_LINE_BYTES);
            }
            text.append(buf, got);
        }
    }
    dos::close_file(handle);
    if (size_t eof = text.find('\x1A'); eof != std::string::npos) text.resize(eof);
    size_t used = 0;
    if (!next_line(text, used, line)) return false;
    if (line.size() > MAX_BATCH_LINE_BYTES) line.resize(MAX_BATCH_LINE_BYTES);
    offset += dropped + uint32_t(used);
    return true;
}

void run_batch_lines(machine& m, batch_run& batch) {
    command_processor_state& st = command_processor_of(m);
    // The file's name comes first, so the index in this list is the digit after "%".
    std::vector<std::string> batch_args{batch.path};
    batch_args.insert(batch_args.end(), batch.args.begin(), batch.args.end());
    // The file is found again for every line, wherever its lines move to.
    char full[128] = {};
    // The full path is fixed at the start, since the batch file may change the drive or directory
    // before its next line is read. If it cannot be formed, the name is used as given.
    std::string path = dos::full_path(batch.path.c_str(), full, sizeof full) ? batch.path : std::string(full);
    uint32_t offset = 0;
    std::string raw;
    // Ends at the end of the file, or as soon as a line has named another batch file. Just the
    // offset is kept between lines, so a file changed while it runs is read in its new form from
    // there.
    while (batch.next_path.empty() && read_batch_line(path, offset, raw)) {
        // Charges the machine the time that reading a line from disk takes.
        platform_call(m, BATCH_LINE_COST_NS);
        std::string line = trim_line(raw);
        // Labels are passed over before expansion, so a variable whose value starts with ":" does
        // not turn its line into one.
        if (line.empty() || line[0] == ':') continue;
        bool quiet = line[0] == '@';
        if (quiet) line = trim_line(line.substr(1));
        // Expanded before the echo, so the prompt shows the values rather than the variable names.
        line = expand_variables(m, line, batch_args);
        if (st.echo && !quiet) {
            char cwd[80] = {};
            dos::get_cwd(0, cwd, sizeof cwd);
            std::string prompt(1, '\n');
            prompt += char('A' + dos::get_drive());
            prompt.append(":").append(cwd).append(">").append(line).append("\n");
            say(m, prompt);
        }
        // The result is ignored: a failing command does not stop the batch file.
        run_line(m, line, &batch);
    }
}

bool batch_file_readable(const std::string& path) {
    int handle = -1;
    if (dos::open_file(path.c_str(), 0, handle)) return false;
    dos::close_file(handle);
    return true;
}

}  // namespace

int run_command_line(machine& m, const std::string& raw_line) { return run_line(m, raw_line, nullptr); }

// False means the file could not be opened or the nesting limit was reached; commands that fail
// inside it do not change the result.
bool run_batch_file(machine& m, const std::string& dos_path, const std::vector<std::string>& args) {
    command_processor_state& st = command_processor_of(m);
    if (!batch_file_readable(dos_path)) return false;
    if (st.batch_depth >= MAX_BATCH_DEPTH) {
        say(m, "Batch files nested too deeply\n");
        return false;
    }
    ++st.batch_depth;
    // Takes the level off again on each way out, also when an exception ends the program that a
    // line started.
    struct depth_guard {
        int& depth;
        ~depth_guard() { --depth; }
    } guard{st.batch_depth};

    // A batch file that names another without CALL hands over to it at the
    // same depth, so one that starts itself again runs on, as long as the machine does.
    batch_run batch{dos_path, args, {}, {}};
    for (;;) {
        run_batch_lines(m, batch);
        // If the batch file handed over to can no longer be opened, the run ends quietly and still
        // counts as done.
        if (batch.next_path.empty() || !batch_file_readable(batch.next_path)) return true;
        batch.path = std::move(batch.next_path);
        batch.args = std::move(batch.next_args);
        // run_batch_lines stops while next_path is set, and a moved-from string need not be empty,
        // so it is cleared explicitly.
        batch.next_path.clear();
        batch.next_args.clear();
    }
}

}  // namespace pc
