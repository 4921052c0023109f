// The interactive displays on a machine: the window under SDL's dummy drivers
// (no screen or sound device needed), and pcsim's refusal of a display it
// cannot open.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "platform/bios/mouse.h"
#include "platform/core/machine.h"
#include "platform/dosrt/dos.h"
#include "platform/host/sdl_display.h"
#include "platform/bios/keyboard.h"
#include "platform/pcsim/interactive.h"
#include "platform/pcsim/key_script.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/pcsim_machine.h"

namespace {

class WindowDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("SDL_VIDEODRIVER", "dummy", 1);
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        std::string error;
        script.push_key = [this](uint16_t word) { pc::keyboard_push_key(tm.m, word); };
        ASSERT_TRUE(pc::open_interactive_display(display, pc::display_kind::sdl, &script, error)) << error;
        pc::connect_interactive_display(display, tm.m);
    }

    static void type_text(const char* text) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        std::strncpy(e.text.text, text, sizeof e.text.text - 1);
        SDL_PushEvent(&e);
    }

    static void push(uint32_t type) {
        SDL_Event e{};
        e.type = type;
        SDL_PushEvent(&e);
    }

    kit_test::test_machine tm;
    pc::key_feeder script;
    pc::interactive_display display;
};

TEST_F(WindowDisplay, ScriptKeysComeFirstThenTheUsers) {
    pc::key_event wait;
    wait.kind = pc::key_event_kind::wait;
    wait.wait_ns = pc::NS_PER_S;
    pc::key_event a;
    a.key_word = 0x1E61;
    script.events = {wait, a};
    type_text("b");
    EXPECT_FALSE(dos::kbhit());  // the user's key waits behind the script's
    EXPECT_EQ(dos::getch(), 'a');
    EXPECT_EQ(dos::getch(), 'b');
}

TEST_F(WindowDisplay, AWaitingProgramWaitsForTheUserAndClosingPowersOff) {
    SDL_Event f1{};
    f1.type = SDL_KEYDOWN;
    f1.key.keysym.sym = SDLK_F1;
    SDL_PushEvent(&f1);
    EXPECT_EQ(dos::getch(), 0);
    EXPECT_EQ(dos::getch(), 0x3B);
    push(SDL_QUIT);
    EXPECT_THROW(dos::getch(), pc::machine_stop);
    EXPECT_TRUE(display.powered_off);
}

TEST_F(WindowDisplay, MouseFollowsThePointerInTheDriversCoordinates) {
    pc::attach_mouse(tm.m);
    pc::poll(tm.m);  // draws the text screen: 640x400
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_RIGHT;
    e.button.x = 320;
    e.button.y = 200;
    SDL_PushEvent(&e);
    type_text("x");
    EXPECT_EQ(dos::getch(), 'x');
    EXPECT_EQ(tm.m.mouse->x, 320);
    EXPECT_EQ(tm.m.mouse->y, 100);
    EXPECT_TRUE(tm.m.mouse->buttons[pc::MOUSE_BUTTON_RIGHT].down);
}

TEST(DisplayRefused, PcsimSaysWhyAndExitsWithItsInputCode) {
    struct refusal {
        const char* display;
        const char* video_driver;
        const char* message;
    };
    const refusal cases[] = {
        {"term", "dummy", "pcsim: --display term: standard input and output are not a terminal\n"},
        {"sdl", "no-such-driver", "pcsim: --display sdl: cannot open a window: "},
    };
    for (const refusal& c : cases) {
        kit_test::pcsim_machine dir("display");
        dir.ini("");
        ::setenv("SDL_VIDEODRIVER", c.video_driver, 1);
        kit_test::pcsim_result r = dir.run(std::string("--display ") + c.display);
        EXPECT_EQ(r.exit_code, 125) << c.display;
        EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << c.display << ": " << r.err;
        EXPECT_EQ(r.out, "") << c.display;
    }
}

}  // namespace
