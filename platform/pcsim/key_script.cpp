/*
 * Turns a key script into a list of events and deals them out to a running machine. Parsing stops
 * at the first bad line with its file and line number. Two feeders then share one position in the
 * list and one end-of-wait time: the first runs when a program looks for input, the second applies
 * drive events and break keys by the clock alone. The first calls the second after delivering an
 * event, and simulated time passed inside the first may also bring the second in, so the position
 * can move under it.
 */
#include "platform/pcsim/key_script.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <sstream>

#include "platform/bios/keyboard.h"
#include "platform/core/machine.h"

namespace pc {

namespace {

constexpr double MAX_WAIT_SECONDS = 24.0 * 3600.0;
constexpr uint16_t CHAR_CTRL_C = 0x03;

std::string trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

// At most five digits, so the largest value is 99999 and the conversion cannot overflow. A sign
// fails the digit test, and on failure the output keeps its old value.
bool parse_int(const std::string& s, int& out) {
    std::string t = trim(s);
    if (t.empty() || t.size() > 5) return false;
    for (char c : t)
        if (c < '0' || c > '9') return false;
    out = std::stoi(t);
    return true;
}

// Takes digits with at most one dot: "1.5" becomes one and a half times NS_PER_S, and ".5" half of
// it. Signs and exponents are refused by the character test, and more than a day by the range
// test.
bool parse_seconds(const std::string& s, sim_ns& out) {
    std::string t = trim(s);
    if (t.empty() || t.size() > 12) return false;
    int dots = 0;
    for (char c : t) {
        if (c == '.') ++dots;
        else if (c < '0' || c > '9') return false;
    }
    // A lone dot has no digits, and the conversion below would throw on it.
    if (dots > 1 || t == ".") return false;
    double v = std::stod(t);
    if (!(v >= 0 && v <= MAX_WAIT_SECONDS)) return false;
    out = sim_ns(std::llround(v * double(NS_PER_S)));
    return true;
}

// "X,Y" or "X,Y,right"
bool parse_point(const std::string& s, key_event& e, bool allow_button) {
    std::vector<std::string> parts;
    std::stringstream in(s);
    std::string part;
    while (std::getline(in, part, ',')) parts.push_back(trim(part));
    // Only a click may have a third part: "320,100,right" gives x 320, y 100 and the right button,
    // while a mouse position with three parts is refused.
    if (parts.size() < 2 || parts.size() > (allow_button ? 3u : 2u)) return false;
    if (!parse_int(parts[0], e.x) || !parse_int(parts[1], e.y)) return false;
    if (parts.size() == 3) {
        if (parts[2] != "right" && parts[2] != "left") return false;
        e.right = parts[2] == "right";
    }
    return true;
}

bool is_drive_event(const key_event& e) { return e.kind == key_event_kind::tray || e.kind == key_event_kind::disc; }

// Ctrl+Break and Ctrl+C stop a program whether or not it reads the keyboard:
// the BIOS and DOS act on them.
bool is_break_key(const key_event& e) {
    // Ctrl+C is known by its character byte alone, whatever the scan code in the high byte.
    // Ctrl+Break must match as a whole word.
    return e.kind == key_event_kind::key && (e.key_word == KEY_WORD_CTRL_BREAK || (e.key_word & 0xFF) == CHAR_CTRL_C);
}

bool is_timed_event(const key_event& e) { return is_drive_event(e) || is_break_key(e); }

// Whether feed_timed_events fed a break key since the script stood at `from`.
bool break_key_fed(const key_feeder& f, size_t from) {
    for (size_t i = from; i < f.next; ++i)
        if (is_break_key(f.events[i])) return true;
    return false;
}

// "secondary_master" and the like, as machine.ini names the positions.
bool parse_position(const std::string& s, key_event& e) {
    static const char* const CHANNELS[] = {"primary", "secondary", "tertiary", "quaternary"};
    std::string t = trim(s);
    // Channels count from 0 and the slave is position 1, so "secondary_master" gives channel 1,
    // position 0. The match is case-sensitive.
    for (int ch = 0; ch < 4; ++ch)
        for (int pos = 0; pos < 2; ++pos)
            if (t == std::string(CHANNELS[ch]) + (pos ? "_slave" : "_master")) {
                e.channel = ch;
                e.position = pos;
                return true;
            }
    return false;
}

}  // namespace

// Appends to the output list, so events from the lines before a bad one are still in it when this
// returns false.
bool parse_key_script(const std::string& text, const std::string& file, const key_name_lookup& lookup,
                      std::vector<key_event>& out, std::string& error) {
    std::istringstream in(text);
    std::string raw;
    int line_no = 0;
    auto fail = [&](const std::string& why) {
        error = file + ":" + std::to_string(line_no) + ": " + why;
        return false;
    };
    while (std::getline(in, raw)) {
        ++line_no;
        // Only the carriage return goes from the raw line, because a text entry is read from it
        // with its trailing blanks.
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        std::string line = trim(raw);
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        key_event e;
        e.line = line_no;
        // A tag is recognised only by its exact spelling. Anything else falls through to the key
        // lookup as a whole line, so a line holding just ":" can name the colon key.
        size_t colon = line.find(':');
        std::string tag = colon == std::string::npos ? "" : line.substr(0, colon);
        if (tag == "text") {
            // Everything after "text:", blanks included.
            std::string words = raw.substr(raw.find(':') + 1);
            // "text:Hi " adds three events, H, i and Space, all with this line's number. An entry
            // with nothing after the colon adds none.
            for (char c : words) {
                std::string name(1, c);
                if (c == ' ') name = "Space";
                if (!lookup(name, e.key_word)) return fail("no key types \"" + name + "\"");
                out.push_back(e);
            }
            continue;
        }
        if (tag == "wait") {
            e.kind = key_event_kind::wait;
            if (!parse_seconds(line.substr(colon + 1), e.wait_ns)) return fail("bad wait \"" + line + "\"");
        } else if (tag == "mouse") {
            e.kind = key_event_kind::mouse_move;
            if (!parse_point(line.substr(colon + 1), e, false)) return fail("bad mouse position \"" + line + "\"");
        } else if (tag == "disk") {
            e.kind = key_event_kind::diskette;
            std::string arg = trim(line.substr(colon + 1));
            size_t comma = arg.find(',');
            std::string letter = trim(arg.substr(0, comma));
            if (letter.size() != 1 || (std::toupper(static_cast<unsigned char>(letter[0])) != 'A' &&
                                       std::toupper(static_cast<unsigned char>(letter[0])) != 'B'))
                return fail("bad diskette drive \"" + line + "\"");
            e.drive = char(std::toupper(static_cast<unsigned char>(letter[0])));
            // Without a comma the folder stays empty, which means no diskette in the drive. A
            // comma with nothing after it is an error, so a forgotten folder name does not empty
            // the drive.
            if (comma != std::string::npos) {
                e.folder = trim(arg.substr(comma + 1));
                if (e.folder.empty()) return fail("bad diskette folder \"" + line + "\"");
            }
        } else if (tag == "hold") {
            e.kind = key_event_kind::held_key;
            std::string arg = line.substr(colon + 1);
            // Split at the last comma, so the comma key itself can be held: "hold:,,3" is three
            // commas.
            size_t comma = arg.rfind(',');
            if (comma == std::string::npos || !parse_int(arg.substr(comma + 1), e.count) || e.count < 1 ||
                e.count > HELD_KEYS_MAX)
                return fail("bad held key \"" + line + "\" (hold:KEY,COUNT with COUNT 1-15)");
            if (!lookup(trim(arg.substr(0, comma)), e.key_word)) return fail("unknown key \"" + line + "\"");
        } else if (tag == "tray" || tag == "disc") {
            e.kind = tag == "tray" ? key_event_kind::tray : key_event_kind::disc;
            std::string arg = line.substr(colon + 1);
            // Split at the first comma, since a position has none and an image name may:
            // "disc:secondary_master,a,b.iso" asks for "a,b.iso".
            size_t comma = arg.find(',');
            if (comma == std::string::npos || !parse_position(arg.substr(0, comma), e))
                return fail("bad drive position \"" + line + "\"");
            std::string what = trim(arg.substr(comma + 1));
            if (e.kind == key_event_kind::tray) {
                if (what != "open" && what != "close") return fail("bad tray event \"" + line + "\" (open or close)");
                e.open = what == "open";
            } else {
                if (what.empty()) return fail("bad disc event \"" + line + "\" (an image or none)");
                if (what != "none") e.image = what;
            }
        } else if (tag == "click") {
            e.kind = key_event_kind::click;
            if (!parse_point(line.substr(colon + 1), e, true)) return fail("bad click \"" + line + "\"");
        } else if (!lookup(line, e.key_word)) {
            return fail("unknown key \"" + line + "\"");
        }
        out.push_back(e);
    }
    return true;
}

bool feed_next_key(machine& m, key_feeder& f, bool blocking) {
    // A wait still running after the last event keeps the script from being used up.
    while (f.next < f.events.size() || m.clock.now < f.not_before) {
        if (f.next < f.events.size() && f.events[f.next].kind == key_event_kind::wait) {
            // A wait starts at the later of now and the end of the one before. At 10 s, "wait:2"
            // then "wait:3" give 12 s and then 15 s, because the loop takes both before it lets
            // time pass.
            f.not_before = std::max(f.not_before, m.clock.now) + f.events[f.next].wait_ns;
            ++f.next;
            continue;
        }
        if (m.clock.now < f.not_before) {
            if (!blocking) {
                // A look during a wait is not an idle look, since the script still has something
                // to come.
                f.idle_looks = 0;
                return false;
            }
            // While time runs, a wake-up may call feed_timed_events and advance the position, so
            // the starting point is kept to see what was fed.
            size_t before = f.next;
            run_for(m, f.not_before - m.clock.now);
            // A break key that came due meanwhile is the key this read waits
            // for, though the script may hold nothing after it.
            if (break_key_fed(f, before)) return true;
            continue;  // other timed events may have come due and been taken meanwhile
        }
        const key_event& e = f.events[f.next];
        // The position moves on before a callback runs, so the feed_timed_events call after it
        // starts at the following event.
        ++f.next;
        f.idle_looks = 0;
        if (e.kind == key_event_kind::key) {
            if (f.push_key) f.push_key(e.key_word);
            feed_timed_events(m, f);
            return true;
        }
        // A diskette change gives the program nothing to read, so the loop goes on to find it a
        // key. Tray and disc events below do the same.
        if (e.kind == key_event_kind::diskette) {
            if (f.diskette_event) f.diskette_event(e);
            feed_timed_events(m, f);
            continue;
        }
        if (is_drive_event(e)) {
            if (f.drive_event) f.drive_event(e);
            feed_timed_events(m, f);
            continue;
        }
        if (e.kind == key_event_kind::held_key) {
            if (f.hold_key) f.hold_key(e.key_word, e.count);
            feed_timed_events(m, f);
            return true;
        }
        if (f.mouse_event) f.mouse_event(e);
        else f.mouse_events.push_back(e);
        feed_timed_events(m, f);
        // One mouse event a look, so that two clicks in a row reach the program
        // as two presses rather than one count of two.
        return true;
    }
    if (blocking) {
        f.used_up_while_waiting = true;
        return false;
    }
    // Both limits must be met. A program looking once a millisecond is stopped after 30 simulated
    // seconds, and one looking once a second only at its 64th look, 63 seconds after the first.
    if (f.idle_looks++ == 0) f.idle_since = m.clock.now;
    if (f.idle_looks >= IDLE_LOOKS_WAITING && m.clock.now - f.idle_since >= IDLE_SPAN_WAITING_NS) {
        f.used_up_while_waiting = true;
        throw machine_stop{"a program polls for input that will not come"};
    }
    return false;
}

void feed_timed_events(machine& m, key_feeder& f) {
    while (f.next < f.events.size()) {
        // Waits count here only when they lead to a timed event: before other
        // events they run from the look that finds them.
        size_t at = f.next;
        sim_ns not_before = f.not_before;
        for (; at < f.events.size() && f.events[at].kind == key_event_kind::wait; ++at)
            not_before = std::max(not_before, m.clock.now) + f.events[at].wait_ns;
        // So far only local values have changed. If the waits lead to an ordinary key or to
        // nothing, the script is left as it was for feed_next_key.
        if (at == f.events.size() || !is_timed_event(f.events[at])) return;
        // The waits are now consumed and their end stored, so a later call does not add them a
        // second time.
        f.next = at;
        f.not_before = not_before;
        if (m.clock.now < f.not_before) {
            if (f.wake_at) f.wake_at(f.not_before);
            return;
        }
        ++f.next;
        // A timed event breaks the run of empty looks, and the idle count starts over.
        f.idle_looks = 0;
        const key_event& e = f.events[at];
        if (e.kind == key_event_kind::key) {
            if (f.push_key) f.push_key(e.key_word);
        } else if (f.drive_event) {
            f.drive_event(e);
        }
    }
}

}  // namespace pc
