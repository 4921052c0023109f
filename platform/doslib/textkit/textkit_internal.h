// What the kit's dialog code needs of its screen, keyboard and mouse.
#pragma once
#include <cstdint>

#include "platform/doslib/textkit/textkit.h"

namespace textkit {

bool on_screen(int col, int row);
void put_cell(int col, int row, char ch, uint8_t attr);
uint16_t get_cell(int col, int row);
void set_cell_attr(int col, int row, uint8_t attr);
// Writes s cut or blank-padded to width.
void put_text(int col, int row, const char* s, int width, uint8_t attr);
void show_edit_cursor(int col, int row);
void hide_edit_cursor();

bool key_waiting();
uint16_t read_key();        // waits; scan code high, character low
bool key_arrived();         // the INT 09h hook saw a key since the last read
bool mouse_click(int& col, int& row);  // a left press since the last look, in cells

}  // namespace textkit
