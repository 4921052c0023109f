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

}  // namespace host
