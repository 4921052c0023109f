/*
 * Puts a simulated machine into the state the installation and CD-ROM screens start from, runs one
 * screen at a time and reads back what it shows. SetUp resets the shared set-up state before it
 * fills in the directories, and INSTALL.DAT has to be on C: before it is indexed. run_from queues
 * the input first and then enters the screen loop.
 */
#include "tests/setup/screens/install/screens_machine.h"

#include <fstream>
#include <sstream>

#include "platform/dossys/command/command.h"
#include "platform/vga/vga.h"
#include "setup/run_state.h"
#include "setup/screens/cdrom_screens.h"
#include "setup/screens/install_screens.h"

namespace inst_test {

kit_test::machine_options screens_options() {
    kit_test::machine_options o;
    o.a.present = true;
    return o;
}

std::string kit_file(const std::string& name) {
    std::ifstream in(std::string(KIT_SOURCE_DIR) + "/kitdata/" + name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Each LF gets a CR whatever stands before it, so text that already has CR LF would come out as CR
// CR LF.
std::string crlf(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

void screens_machine::SetUp() {
    pc::attach_command_processor(tm.m);
    pc::attach_mouse(tm.m);
    setup::reset_run_state();
    setup::reset_framework();
    setup::reset_install_screens();
    setup::reset_cdrom_screens();
    setup::run.screen_centre = {320, 240};
    setup::run.dialog_type = 3;
    tm.write("C:\\KEX16\\INSTALL.DAT", kit_file("INSTALL.DAT"));
    std::snprintf(setup::run.source_dir, sizeof setup::run.source_dir, "C:\\KEX16");
    std::snprintf(setup::run.home_dir, sizeof setup::run.home_dir, "C:\\KEX16");
    ASSERT_EQ(setup::index_install_dat(setup::run.pages, setup::run.source_dir), 0);
    setup::allocate_line_buffers();
    ASSERT_TRUE(d.start());
}

void screens_machine::TearDown() {
    setup::reset_install_screens();
    setup::reset_cdrom_screens();
    setup::reset_framework();
    d.stop();
}

int screens_machine::run_from(int first, script input) {
    kit_test::script_input(tm.m, std::move(input));
    // The one screen under test: the state it leaves for ends the loop.
    setup::screen_table one{};
    if (first > 0 && first < setup::SCREEN_STATE_SLOTS) one[size_t(first)] = table[size_t(first)];
    return setup::run_screen_loop(d, one, first);
}

std::vector<std::string> screens_machine::labels() {
    std::vector<std::string> out;
    if (!setup::screens.current_window) return out;
    for (gui::object* o : setup::screens.current_window->children())
        if (o->kind == gui::KIND_LABEL) out.push_back(static_cast<gui::label*>(o)->text);
    return out;
}

bool screens_machine::shows(const std::string& text) {
    for (const std::string& l : labels())
        if (l == text) return true;
    return false;
}

// Kit rows count up from the bottom of the 480: kit y 0 is VGA row 479.
int screens_machine::pixel(int x, int y) const { return pc::vga_pixel_value(*tm.m.vga, x, 479 - y); }

void screens_machine::type(script& input, const std::string& text) {
    // The cast through uint8_t stops sign extension: character 0x84 becomes key 0x0084, not
    // 0xFF84.
    for (char c : text) input.push_back(key(uint16_t(uint8_t(c))));
}

}  // namespace inst_test
