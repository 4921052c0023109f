#include "platform/host/term_caps.h"

#include <unistd.h>

// Apart from the drawing code: term.h names every capability as a macro.
#include <curses.h>
#include <term.h>

namespace host {

bool term_can_draw(std::string& error) {
    int status = 0;
    if (setupterm(nullptr, STDOUT_FILENO, &status) != OK) {
        error = "the terminal (TERM) is not one curses knows";
        return false;
    }
    const char* cup = tigetstr("cup");
    bool addressing = cup && cup != reinterpret_cast<const char*>(-1);
    del_curterm(cur_term);
    if (!addressing) error = "the terminal (TERM) cannot place its cursor";
    return addressing;
}

void term_keep_keypad_mode() {
    // Curses reads the capabilities from its own copy of the table, which
    // shares the strings: emptied in place, they are empty for curses too.
    // An empty one is left unwritten: it needs nothing and may be read-only.
    for (const char* name : {"smkx", "rmkx"}) {
        char* text = tigetstr(name);
        if (text && text != reinterpret_cast<char*>(-1) && text[0] != '\0') text[0] = '\0';
    }
}

}  // namespace host
