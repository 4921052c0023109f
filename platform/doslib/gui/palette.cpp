/*
 * Gets the record first and the table second, raising count only once the table exists.
 */
#include "platform/doslib/gui/palette.h"

#include <new>

namespace gui {

std::unique_ptr<palette> make_palette(uint16_t colours) {
    std::unique_ptr<palette> p(new (std::nothrow) palette);
    if (!p || colours == 0) return p;
    p->entries.reset(new (std::nothrow) palette_entry[colours]);
    if (p->entries) p->count = colours;
    return p;
}

}  // namespace gui
