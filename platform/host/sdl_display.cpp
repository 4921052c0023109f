#include "platform/host/sdl_display.h"

#include <SDL2/SDL.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/audio/mixer.h"
#include "platform/bios/mouse.h"
#include "platform/bios/video.h"
#include "platform/host/host_signals.h"
#include "platform/host/key_maps.h"
#include "platform/host/screenshot.h"
#include "platform/vga/vga.h"

namespace host {

namespace {

constexpr int WINDOW_WIDTH = 640;
constexpr int WINDOW_HEIGHT = 480;
constexpr int WINDOW_SCALE = 2;             // when the host's screen has room
constexpr int AUDIO_CHANNELS = 2;
constexpr int AUDIO_DEVICE_FRAMES = 1024;
constexpr int AUDIO_BYTES_PER_FRAME = AUDIO_CHANNELS * 2;
// The device starts (and restarts after running dry) with this much queued, so
// that the machine's uneven delivery does not click; more than the limit is
// the machine running ahead of real time (the fast clock). Sound beyond it
// waits for the device to play it; silence beyond it is dropped, so that a
// program idling under the fast clock is not held back to real time.
constexpr uint32_t AUDIO_START_BYTES = pc::MIXER_RATE_HZ / 1000 * 60 * AUDIO_BYTES_PER_FRAME;
constexpr uint32_t AUDIO_LIMIT_BYTES = pc::MIXER_RATE_HZ / 1000 * 250 * AUDIO_BYTES_PER_FRAME;
constexpr int AUDIO_WAIT_STEP_MS = 2;
constexpr int AUDIO_STALL_MS = 2000;
constexpr uint8_t CURSOR_HIDDEN_BIT = 0x20;  // in the cursor's start line
constexpr int CURSOR_FIRST_LINE = 14;        // of a 16-line cell

// The hardware cursor as an underline, inverted so that it shows on any colour.
void draw_text_cursor(const pc::machine& m, rgb_image& img) {
    uint16_t shape = m.mem.rd16(pc::BDA_CURSOR_SHAPE);
    if ((shape >> 8) & CURSOR_HIDDEN_BIT) return;
    uint16_t pos = m.mem.rd16(pc::BDA_CURSOR_POS);
    int x0 = (pos & 0xFF) * GLYPH_WIDTH, y0 = (pos >> 8) * GLYPH_HEIGHT;
    if (x0 + GLYPH_WIDTH > img.width || y0 + GLYPH_HEIGHT > img.height) return;
    for (int y = y0 + CURSOR_FIRST_LINE; y < y0 + GLYPH_HEIGHT; ++y)
        for (int byte = 0; byte < GLYPH_WIDTH * 3; ++byte) {
            size_t at = (size_t(y) * size_t(img.width) + size_t(x0)) * 3 + size_t(byte);
            img.pixels[at] = uint8_t(~img.pixels[at]);
        }
}

}  // namespace

struct sdl_display {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    int image_width = 0, image_height = 0;
    bool graphics = false;
    std::vector<uint8_t> shown;  // the pixels last drawn
    SDL_AudioDeviceID audio = 0;
    bool audio_playing = false;
    bool video_started = false;

    ~sdl_display() {
        if (audio) SDL_CloseAudioDevice(audio);
        if (texture) SDL_DestroyTexture(texture);
        if (renderer) SDL_DestroyRenderer(renderer);
        if (window) SDL_DestroyWindow(window);
        if (audio) SDL_QuitSubSystem(SDL_INIT_AUDIO);
        if (video_started) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
};

namespace {

// SDL's back ends that find no display or no sound device say so on standard
// error, each in its own words (the sound library in several lines); pcsim
// says it once. Standard error goes nowhere while one starts.
class quiet_stderr {
public:
    quiet_stderr() {
        std::fflush(stderr);
        // Kept from any process the audio start may start.
        saved_ = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
        null_ = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ >= 0 && null_ >= 0) ::dup2(null_, STDERR_FILENO);
    }
    ~quiet_stderr() {
        std::fflush(stderr);
        if (saved_ >= 0 && null_ >= 0) ::dup2(saved_, STDERR_FILENO);
        if (null_ >= 0) ::close(null_);
        if (saved_ >= 0) ::close(saved_);
    }
    quiet_stderr(const quiet_stderr&) = delete;
    quiet_stderr& operator=(const quiet_stderr&) = delete;

private:
    int saved_ = -1;
    int null_ = -1;
};

bool init_video_quietly() {
    quiet_stderr quiet;
    return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
}

// The device, or 0 with SDL's reason in `error`.
SDL_AudioDeviceID open_audio_quietly(std::string& error) {
    quiet_stderr quiet;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = SDL_GetError();
        return 0;
    }
    SDL_AudioSpec want{};
    want.freq = pc::MIXER_RATE_HZ;
    want.format = AUDIO_S16SYS;
    want.channels = AUDIO_CHANNELS;
    want.samples = AUDIO_DEVICE_FRAMES;
    SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    if (!device) {
        error = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    return device;
}

void open_audio(sdl_display& d) {
    std::string error;
    d.audio = open_audio_quietly(error);
    if (!d.audio) std::fprintf(stderr, "pcsim: no sound: %s\n", error.c_str());
}

// The frames up to and including the block's last one that is not silent.
int sounding_frames(const int16_t* stereo, int frames) {
    for (int f = frames; f > 0; --f)
        if (stereo[2 * (f - 1)] != 0 || stereo[2 * (f - 1) + 1] != 0) return f;
    return 0;
}

int window_scale() {
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) return 1;
    return usable.w >= WINDOW_WIDTH * WINDOW_SCALE && usable.h >= WINDOW_HEIGHT * WINDOW_SCALE ? WINDOW_SCALE : 1;
}

// The texture and the renderer's logical size follow the screen's size.
bool fit_texture(sdl_display& d, int width, int height) {
    if (d.texture && width == d.image_width && height == d.image_height) return true;
    if (d.texture) SDL_DestroyTexture(d.texture);
    d.texture = SDL_CreateTexture(d.renderer, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING, width, height);
    if (!d.texture) return false;
    SDL_RenderSetLogicalSize(d.renderer, width, height);
    d.image_width = width;
    d.image_height = height;
    d.shown.clear();
    return true;
}

}  // namespace

pc::owned<sdl_display> sdl_open(std::string& error) {
    auto d = pc::make_owned(new sdl_display);
    // The run takes SIGINT and SIGTERM (host_signals); SDL would make them a
    // close of the window, with no word of the signal.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (!init_video_quietly()) {
        error = std::string("cannot open a window: ") + SDL_GetError();
        return nullptr;
    }
    d->video_started = true;
    // Without a screen SDL falls back to drivers that show nothing: a window
    // there could never be seen or closed. The user may still ask for one.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* chosen = std::getenv("SDL_VIDEODRIVER");
    std::string_view name = driver ? driver : "";
    if ((name == "offscreen" || name == "dummy" || name.empty()) && !(chosen && *chosen)) {
        error = "no display to open a window on (SDL_VIDEODRIVER names one of SDL's video drivers)";
        return nullptr;
    }
    int scale = window_scale();
    d->window = SDL_CreateWindow("pcsim", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, WINDOW_WIDTH * scale,
                                 WINDOW_HEIGHT * scale, SDL_WINDOW_RESIZABLE);
    if (d->window) d->renderer = SDL_CreateRenderer(d->window, -1, 0);
    if (!d->renderer) {
        error = std::string("cannot open a window: ") + SDL_GetError();
        return nullptr;
    }
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    SDL_StartTextInput();
    open_audio(*d);
    return d;
}

void sdl_invalidate(sdl_display& d) { d.shown.clear(); }

void sdl_set_title(sdl_display& d, const std::string& title) { SDL_SetWindowTitle(d.window, title.c_str()); }

void sdl_draw(sdl_display& d, const pc::machine& m) {
    rgb_image img = render_screen(m);
    d.graphics = m.vga && m.vga->graphics;
    if (!d.graphics) draw_text_cursor(m, img);
    if (!fit_texture(d, img.width, img.height)) return;
    if (img.pixels == d.shown) return;
    SDL_UpdateTexture(d.texture, nullptr, img.pixels.data(), img.width * 3);
    SDL_RenderClear(d.renderer);
    SDL_RenderCopy(d.renderer, d.texture, nullptr, nullptr);
    SDL_RenderPresent(d.renderer);
    d.shown = std::move(img.pixels);
}

void sdl_read_input(sdl_display& d, int wait_ms, display_inputs& out) {
    auto move_to = [&](int x, int y) {
        mouse_point p = mouse_point_of(x, y, d.image_width, d.image_height, d.graphics);
        display_input in{display_input_kind::mouse_move};
        in.x = p.x;
        in.y = p.y;
        out.push_back(in);
    };
    if (int caught = caught_power_off_signal()) {
        display_input off{display_input_kind::power_off};
        off.signal = caught;
        out.push_back(off);
        return;
    }
    SDL_Event e;
    if (!SDL_WaitEventTimeout(&e, wait_ms)) return;
    do {
        uint16_t word = 0;
        switch (e.type) {
        case SDL_QUIT: out.push_back({display_input_kind::power_off}); break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_CLOSE) out.push_back({display_input_kind::power_off});
            else if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                sdl_invalidate(d);
            break;
        case SDL_KEYDOWN:
            if (window_key_word(e.key.keysym.sym, e.key.keysym.mod, word)) out.push_back({display_input_kind::key, word});
            break;
        case SDL_TEXTINPUT:
            // With Ctrl or Alt held the key came as a key above.
            if (SDL_GetModState() & (KMOD_CTRL | KMOD_ALT)) break;
            for (const char* c = e.text.text; *c; ++c)
                if (text_key_word(*c, word)) out.push_back({display_input_kind::key, word});
            break;
        case SDL_MOUSEMOTION: move_to(e.motion.x, e.motion.y); break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            int button = e.button.button == SDL_BUTTON_LEFT    ? pc::MOUSE_BUTTON_LEFT
                         : e.button.button == SDL_BUTTON_RIGHT ? pc::MOUSE_BUTTON_RIGHT
                                                               : -1;
            if (button < 0) break;
            move_to(e.button.x, e.button.y);
            display_input in{display_input_kind::mouse_button};
            in.button = button;
            in.down = e.type == SDL_MOUSEBUTTONDOWN;
            out.push_back(in);
            break;
        }
        default: break;
        }
    } while (SDL_PollEvent(&e));
}

bool sdl_has_audio(const sdl_display& d) { return d.audio != 0; }

void sdl_queue_audio(sdl_display& d, const int16_t* stereo, int frames) {
    if (!d.audio || frames <= 0) return;
    uint32_t queued = SDL_GetQueuedAudioSize(d.audio);
    if (queued == 0 && d.audio_playing) {  // ran dry: gather a start's worth again
        SDL_PauseAudioDevice(d.audio, 1);
        d.audio_playing = false;
    }
    int sounding = sounding_frames(stereo, frames);
    if (sounding > 0 && queued > AUDIO_LIMIT_BYTES) {
        if (!d.audio_playing) {
            SDL_PauseAudioDevice(d.audio, 0);
            d.audio_playing = true;
        }
        // A device that stops taking samples must not hang the machine.
        for (int waited = 0; queued > AUDIO_LIMIT_BYTES && waited < AUDIO_STALL_MS; waited += AUDIO_WAIT_STEP_MS) {
            SDL_Delay(AUDIO_WAIT_STEP_MS);
            queued = SDL_GetQueuedAudioSize(d.audio);
        }
    }
    // The silence after the last sound fills the queue up to the limit at most.
    uint32_t sound_bytes = uint32_t(sounding) * AUDIO_BYTES_PER_FRAME;
    uint32_t ahead = queued + sound_bytes;
    uint32_t room_frames = ahead < AUDIO_LIMIT_BYTES ? (AUDIO_LIMIT_BYTES - ahead) / AUDIO_BYTES_PER_FRAME : 0;
    uint32_t bytes = sound_bytes + std::min(uint32_t(frames - sounding), room_frames) * AUDIO_BYTES_PER_FRAME;
    if (bytes == 0) return;
    SDL_QueueAudio(d.audio, stereo, bytes);
    if (!d.audio_playing && queued + bytes >= AUDIO_START_BYTES) {
        SDL_PauseAudioDevice(d.audio, 0);
        d.audio_playing = true;
    }
}

}  // namespace host
