// --keys FILE: the input events a run feeds to programs that wait for input.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/clock.h"

namespace pc {

struct machine;

enum class key_event_kind { key, wait, mouse_move, click, diskette, held_key, tray, disc };

struct key_event {
    key_event_kind kind = key_event_kind::key;
    uint16_t key_word = 0;  // BIOS key word: scan code high, character low
    sim_ns wait_ns = 0;
    int x = 0, y = 0;
    bool right = false;
    char drive = 0;      // diskette: 'A' or 'B'
    std::string folder;  // diskette: host folder relative to the machine directory; empty = none in the drive
    int count = 0;       // held_key: how many of key_word wait in the buffer at once
    int channel = 0, position = 0;  // tray, disc: the CD-ROM drive (0 = primary, 0 = master)
    bool open = false;   // tray: open, else close
    std::string image;   // disc: the image, relative to the machine directory; empty = take the disc out
    int line = 0;        // in the script file
};

// Keys the BIOS buffer holds at once (16 words, one always free).
constexpr int HELD_KEYS_MAX = 15;

// Looks up a key name ("Enter", "F3", "Alt+R", "Y"); false when unknown.
using key_name_lookup = std::function<bool(const std::string& name, uint16_t& key_word)>;

// One event a line: a key name, "text:SOME WORDS" (one key event per
// character), "wait:SECONDS" (decimal fraction allowed), "mouse:X,Y",
// "click:X,Y[,right]", "disk:A,FOLDER" (the diskette in A: or B: becomes the
// machine directory's FOLDER; "disk:A" leaves the drive empty), "hold:KEY,COUNT"
// (the key held down: COUNT of it waiting in the buffer at once),
// "tray:POSITION,open|close" and "disc:POSITION,IMAGE|none" (the CD-ROM drive at
// an IDE position such as secondary_master). Blank lines and lines starting
// with ';' or '#' are skipped.
bool parse_key_script(const std::string& text, const std::string& file, const key_name_lookup& lookup,
                      std::vector<key_event>& out, std::string& error);

// Feeds a parsed script to a machine through m.input_starved.
struct key_feeder {
    std::vector<key_event> events;
    size_t next = 0;
    sim_ns not_before = 0;            // the end of the last wait: entry
    std::function<void(uint16_t)> push_key;  // into the BIOS keyboard buffer
    std::vector<key_event> mouse_events;     // kept when no mouse_event is set
    std::function<void(const key_event&)> mouse_event;  // to the mouse, as it comes due
    std::function<void(const key_event&)> diskette_event;  // a diskette change, as it comes due
    std::function<void(uint16_t, int)> hold_key;            // puts COUNT of a key in the BIOS buffer
    std::function<void(const key_event&)> drive_event;     // a tray or disc event, at its time
    std::function<void(sim_ns)> wake_at;                    // calls feed_timed_events then
    bool used_up_while_waiting = false;      // a program waited for a key past the last one
    // Looks in a row that found nothing once the script held nothing further.
    int idle_looks = 0;
    sim_ns idle_since = 0;
};

// A program that keeps looking for input this long, this often, after the
// script has nothing further is waiting for a key that will not come.
constexpr int IDLE_LOOKS_WAITING = 64;
constexpr sim_ns IDLE_SPAN_WAITING_NS = 30 * NS_PER_S;

// Called when a program finds no key. Gives it the next key, or the next mouse
// event, once any wait has run out; a blocking caller lets the wait pass in
// simulated time; a break key that comes due meanwhile is the key it gets.
// Waits in a row add up. False when the script holds nothing further (or, for
// a look, nothing is due yet); the script is used up only once
// its last wait has passed. A program that only looks, with the script used
// up, for IDLE_SPAN_WAITING_NS is taken as waiting: the run stops
// (machine_stop) with used_up_while_waiting set.
bool feed_next_key(machine& m, key_feeder& f, bool blocking);

// What a user does to a CD-ROM drive, and Ctrl+Break and Ctrl+C, happen at
// their time, whether or not a program looks for input then: applies the tray,
// disc and break-key events that are next in the script and due, and asks
// wake_at for the time of the next one.
void feed_timed_events(machine& m, key_feeder& f);

}  // namespace pc
