/*
 * Plays a WAV file by DMA while the main loop reads ahead from disk. play_wav_file checks the
 * header, gets two buffer halves, applies the card's resources and refills each half that has been
 * played; the interrupt marks a half played and starts the other if it is filled. The two sides
 * meet in `play`, where half_played says who owns a half and restart_needed asks the loop to start
 * the output again. After a successful open_wave_file, stop_wave must run to undo the hook and
 * free the buffer. fm_test stands apart and only writes FM registers.
 */
#include "setup/playback.h"

#include <cstring>

#include "platform/dosrt/dma.h"
#include "platform/dosrt/dos.h"
#include "setup/card.h"
#include "setup/chip.h"

namespace setup {

namespace {

constexpr uint32_t STALL_CHECK_PASSES = 3000000;
constexpr int STALL_SECONDS = 3;
constexpr uint16_t BUFFER_PARAGRAPHS = 0x800;   // two halves of 16 KB
constexpr uint16_t HALF_PARAGRAPHS = 0x400;
constexpr uint16_t PAGE_PARAGRAPHS = 0x1000;    // 64 KB physical page
constexpr uint16_t FORMAT_CHUNK_BYTES = 16;
constexpr uint16_t FORMAT_TAG_PCM = 1;

constexpr uint16_t DSP_STATUS = 0xE;
constexpr uint8_t DSP_DMA_8BIT_OUT = 0x14, DSP_TIME_CONSTANT = 0x40, DSP_SPEAKER_ON = 0xD1;

constexpr uint32_t FM_DELAY_READS = 2 * 65535;
constexpr uint32_t FM_MODE_PASSES = 32768;
constexpr uint16_t FM_BANK1_INDEX = 0x38A;
// The two values differ only in bit 20h, the key-on bit of an OPL B0h register; block and high
// frequency bits stay the same.
constexpr uint8_t FM_KEY_OFF = 0x0A, FM_KEY_ON = 0x2A;

struct fm_pair {
    uint8_t index, data;
};
constexpr fm_pair FM_TEST_TABLE[] = {
    {0x20, 0x61}, {0x23, 0x61}, {0xC0, 0x38}, {0xE0, 0x02}, {0xE3, 0x00}, {0x40, 0x50}, {0x43, 0x00},
    {0x60, 0xF5}, {0x63, 0xF2}, {0x80, 0x84}, {0x83, 0x44}, {0xA0, 0x05}, {0xB0, 0x2A},
};
constexpr uint8_t SECOND_NOTE_FNUM = 0x44, THIRD_NOTE_FNUM = 0xB2;

struct half_buffer {
    uint16_t segment = 0;
    uint8_t page = 0;
    uint16_t address = 0;
};

// Shared with wave_dma_isr.
struct playback_state {
    uint16_t block_segment = 0;  // the DOS block to free
    half_buffer half[2];
    // 1 means the half may be refilled, 0 that it is filled and waiting or sounding. Both start at
    // 1 because nothing has been read yet.
    volatile uint8_t half_played[2] = {1, 1};
    volatile uint8_t fill_half = 0;
    volatile uint8_t play_half = 0;
    // Bytes minus one for each half, the form the DMA controller counts in.
    volatile uint16_t block_length[2] = {0, 0};
    // Sample frames minus one, for the DSP or codec. A full half of 16-bit stereo is 16383 for the
    // DMA controller but 4095 here.
    volatile uint16_t device_count = 0;
    volatile uint8_t eof_reached = 0;
    // Starts at 1 so that the first half filled also starts the output.
    volatile uint8_t restart_needed = 1;
    uint32_t data_left = 0;  // bytes of the data chunk not yet read
    // The shift from bytes to sample frames: 0 for 8-bit mono, 1 for 16-bit mono or 8-bit stereo,
    // 2 for 16-bit stereo.
    uint8_t sample_shift = 0;
    uint8_t playback_path = 0;
    int file = -1;
};

playback_state play;
uint8_t block_bytes[WAV_HALF_BYTES];

// A short read counts as a failure, so a header cut off by the file's end is refused.
bool read_exact(int handle, void* buf, uint16_t n) {
    uint16_t got = 0;
    return dos::read_file(handle, buf, n, got) == 0 && got == n;
}

// `n` may be at most 8, the size of the local buffer; "WAVEfmt " fills it exactly.
bool read_tag(int handle, const char* tag, size_t n) {
    char buf[8] = {};
    return read_exact(handle, buf, uint16_t(n)) && std::memcmp(buf, tag, n) == 0;
}

bool read_u16(int handle, uint16_t& v) {
    uint8_t b[2];
    if (!read_exact(handle, b, 2)) return false;
    v = uint16_t(b[0] | (b[1] << 8));
    return true;
}

bool read_u32(int handle, uint32_t& v) {
    uint8_t b[4];
    if (!read_exact(handle, b, 4)) return false;
    v = uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
    return true;
}

// The 32 KB in one 64 KB physical page; its two halves zero-filled. -4 when DOS has no room.
int allocate_dma_buffer() {
    uint16_t seg = 0;
    if (dos::alloc_mem(BUFFER_PARAGRAPHS, seg) != 0) return -4;
    uint16_t start = seg;
    // The DMA page register does not advance during a transfer, so the buffer may not cross a 64
    // KB boundary. A start in the lower half of a page leaves room for all 32 KB.
    if ((seg & (PAGE_PARAGRAPHS - 1)) >= BUFFER_PARAGRAPHS) {
        // Given back first, so that the larger request can use the same memory.
        dos::free_mem(seg);
        uint32_t aligned = (uint32_t(seg) | (BUFFER_PARAGRAPHS - 1)) + 1;
        // The request covers the gap up to the boundary as well: a start of 2900h gives aligned
        // 3000h and wanted 700h + 800h = F00h paragraphs.
        uint32_t wanted = aligned - seg + BUFFER_PARAGRAPHS;
        if (aligned > 0xFFFF || wanted > 0xFFFF || dos::alloc_mem(uint16_t(wanted), seg) != 0) return -4;
        // DOS need not hand back the same start: the aligned 32 KB must still lie inside.
        if (aligned < seg || aligned + BUFFER_PARAGRAPHS > uint32_t(seg) + wanted) {
            dos::free_mem(seg);
            return -4;
        }
        start = uint16_t(aligned);
    }
    // The block's own segment is kept apart from `start`, since DOS frees a block only by the
    // segment it handed out.
    play.block_segment = seg;
    for (int h = 0; h < 2; ++h) {
        half_buffer& b = play.half[h];
        b.segment = uint16_t(start + h * HALF_PARAGRAPHS);
        // Splits the physical address for the controller: segment 3400h is address 34000h, so page
        // 3 and address 4000h.
        b.page = uint8_t(b.segment >> 12);
        b.address = uint16_t(b.segment << 4);
        dos::far_fill(dos::MK_FP(b.segment, 0), 0, WAV_HALF_BYTES);
    }
    return 0;
}

void free_dma_buffer() {
    if (play.block_segment) dos::free_mem(play.block_segment);
    // Zero means no block is held, so a second call does nothing.
    play.block_segment = 0;
}

void start_wave_dma(int half, uint16_t count) {
    // This runs inside the interrupt as well as from the main loop. Restoring the former state
    // keeps interrupts off in the first case and on in the second.
    bool was_enabled = dos::interrupts_enabled();
    dos::disable();
    // The channel stays masked while its registers change, so no transfer can run on a
    // half-written address or count. Clearing the flip-flop makes the next byte count as the low
    // one.
    dos::outp(dos::DMA_SINGLE_MASK, chip.dma_mask_value);
    dos::outp(dos::DMA_CLEAR_FLIP_FLOP, 0);
    dos::outp(dos::DMA_MODE, chip.dma_play_mode);
    dos::outp(chip.dma_address_port, uint8_t(play.half[half].address));
    dos::outp(chip.dma_address_port, uint8_t(play.half[half].address >> 8));
    dos::outp(uint16_t(chip.dma_address_port + 1), uint8_t(count));
    dos::outp(uint16_t(chip.dma_address_port + 1), uint8_t(count >> 8));
    dos::outp(chip.dma_page_port, play.half[half].page);
    dos::outp(dos::DMA_SINGLE_MASK, chip.active_dma);
    if (was_enabled) dos::enable();
}

void start_playback(uint8_t path) {
    uint16_t count = play.device_count;
    if (path == PLAY_SOUND_BLASTER) {
        write_dsp(DSP_DMA_8BIT_OUT);
        write_dsp(uint8_t(count));
        write_dsp(uint8_t(count >> 8));
        return;
    }
    // Both count bytes go in before the enable bit, so playback starts with a whole count.
    write_codec_register(uint8_t(count), CI_LOWER_COUNT);
    write_codec_register(uint8_t(count >> 8), CI_UPPER_COUNT);
    write_codec_register(CODEC_PLAYBACK_ENABLE, CI_INTERFACE);
    write_codec_register(chip.pin_control, CI_PIN_CONTROL);
}

// The read itself clears the DSP's interrupt; the value is of no use.
void acknowledge_sound_blaster() { card_in(uint16_t(chip.resources.sb_port + DSP_STATUS)); }

// The codec's interrupt: playback off, then the status write that clears it.
void acknowledge_codec() {
    write_codec_register(0x00, CI_INTERFACE);
    card_out(chip.codec_status_port, 0x00);
}

void wave_dma_isr(dos::regs&) {
    dos::disable();
    if (play.playback_path == PLAY_SOUND_BLASTER)
        acknowledge_sound_blaster();
    else
        acknowledge_codec();
    play.half_played[play.play_half] = 1;
    play.play_half = uint8_t(play.play_half ^ 1);
    // The next half starts only if the main loop has filled it; old data is never played twice.
    if (play.half_played[play.play_half] == 0) {
        start_wave_dma(play.play_half, play.block_length[play.play_half]);
        start_playback(play.playback_path);
    } else if (!play.eof_reached) {
        // The disk fell behind: the output stops here and fill_next_half starts it again. After
        // the file's end no block will follow, so nothing is asked for.
        play.restart_needed = 1;
    }
    send_eoi();
    dos::enable();
}

// Reads the next block into the fill half. An empty block (or one shorter than
// a sample frame) is not played: the file has ended.
void fill_next_half() {
    uint8_t h = play.fill_half;
    uint16_t got = 0;
    dos::disable();
    // Never reads past the data chunk: with 20000 bytes left, one pass takes 16384 and the next
    // 3616.
    uint16_t want = play.data_left < WAV_HALF_BYTES ? uint16_t(play.data_left) : WAV_HALF_BYTES;
    if (want == 0 || dos::read_file(play.file, block_bytes, want, got) != 0) got = 0;
    play.data_left -= got;
    if (got) dos::far_write(dos::MK_FP(play.half[h].segment, 0), block_bytes, got);
    dos::enable();
    if (got < WAV_HALF_BYTES) {
        play.eof_reached = 1;
        // Three bytes of 16-bit stereo are 3 >> 2 = 0 frames, and a count of 0 - 1 would wrap to
        // 65535. Returning here leaves the half marked as played, so the final wait does not hang
        // on it.
        if ((got >> play.sample_shift) == 0) return;
        // The other half has already been started with the full count by now, so the shorter one
        // applies only to this last block.
        play.device_count = uint16_t((got >> play.sample_shift) - 1);
    }
    play.half_played[h] = 0;
    play.block_length[h] = uint16_t(got - 1);
    // With the output stopped no interrupt is coming to start this half, so it is started from
    // here.
    if (play.restart_needed) {
        start_wave_dma(play.play_half, play.block_length[play.play_half]);
        start_playback(play.playback_path);
        play.restart_needed = 0;
    }
    play.fill_half = uint8_t(h ^ 1);
}

// -3 when the file cannot be opened. The sound starts past the skipped bytes
// and ends with the data chunk.
int open_wave_file(uint8_t path_kind, uint16_t device_count, uint8_t channel_choice, const char* path,
                   uint32_t data_bytes) {
    // A length near 4 GB ("unknown", left by a writer that could not seek
    // back) plays what the file holds, as any length past the file's end does.
    const uint32_t data_end =
        data_bytes > UINT32_MAX - WAV_HEADER_BYTES ? UINT32_MAX : uint32_t(WAV_HEADER_BYTES + data_bytes);
    // data_end is an offset in the file: 1000 data bytes end at 1044, and 1044 - 496 skipped
    // leaves 548 to play. A chunk that ends inside the skipped part leaves 0.
    play.data_left = data_end > WAV_SKIP_BYTES ? data_end - WAV_SKIP_BYTES : 0;
    play.playback_path = path_kind;
    play.device_count = device_count;
    if (dos::open_file(path, dos::O_READ, play.file) != 0) {
        play.file = -1;
        return -3;
    }
    uint16_t skipped = 0;
    // After a failed read the play loop is passed over, but the caller still goes through
    // stop_wave.
    if (dos::read_file(play.file, block_bytes, WAV_SKIP_BYTES, skipped) != 0) play.eof_reached = 1;
    uint8_t left = channel_choice == 1 ? CODEC_DAC_MUTED : chip.dac_left;
    uint8_t right = channel_choice == 0 ? CODEC_DAC_MUTED : chip.dac_right;
    write_config_register(CFG4_CODEC_OPEN, CFG_REG4);
    write_codec_register(left, CI_LEFT_DAC);
    write_codec_register(right, CI_RIGHT_DAC);
    write_config_register(CFG4_CODEC_CLOSED, CFG_REG4);
    // Hooked last: the interrupt reads the path and count set above, and the failure return leaves
    // no hook behind.
    hook_irq(&wave_dma_isr);
    return 0;
}

void stop_wave() {
    dos::disable();
    if (chip.resources.mode == 0)
        acknowledge_sound_blaster();
    else
        card_out(chip.codec_status_port, 0x00);
    send_eoi();
    write_config_register(CFG4_CODEC_OPEN, CFG_REG4);
    write_codec_register(0x00, CI_INTERFACE);
    write_config_register(CFG4_CODEC_CLOSED, CFG_REG4);
    // The channel is masked and the interrupt unhooked before the buffer goes back to DOS, or a
    // transfer could still read memory that no longer belongs to the program.
    dos::outp(dos::DMA_SINGLE_MASK, chip.dma_mask_value);
    unhook_irq();
    dos::close_file(play.file);
    play.file = -1;
    free_dma_buffer();
    dos::enable();
}

// Counts passes; every 3,000,000 looks at the clock. True when stalled.
bool stalled(uint32_t& passes, long start) {
    if (++passes <= STALL_CHECK_PASSES) {
        wait_passes(1);
        return false;
    }
    passes = 0;
    return wav_timeout_elapsed(start, STALL_SECONDS);
}

void fm_delay() {
    // The delay is counted in port reads, so its length depends on the speed of the bus.
    for (uint32_t i = 0; i < FM_DELAY_READS; ++i) card_in(chip.fm_data_port);
}

void fm_register(uint8_t index, uint8_t data) {
    write_fm_index(chip.fm_index_port, index);
    write_fm_data(data);
}

}  // namespace

// The reads walk the file from front to back and stop at the first mismatch. The file is closed
// either way, and the caller's variables change only when every check has passed.
int read_wav_header(const char* path, uint16_t& bits, uint32_t& rate, uint16_t& channels, uint32_t* data_bytes) {
    int handle = -1;
    if (dos::open_file(path, dos::O_READ, handle) != 0) return -1;
    uint32_t ignored32 = 0, chunk = 0, r = 0, data = 0;
    uint16_t ignored16 = 0, tag = 0, ch = 0, b = 0;
    // Samples in any other coding (mu-law, float) would sound as noise.
    bool ok = read_tag(handle, "RIFF", 4) && read_u32(handle, ignored32) && read_tag(handle, "WAVEfmt ", 8) &&
              read_u32(handle, chunk) && chunk == FORMAT_CHUNK_BYTES && read_u16(handle, tag) &&
              tag == FORMAT_TAG_PCM && read_u16(handle, ch) && read_u32(handle, r) && read_u32(handle, ignored32) &&
              read_u16(handle, ignored16) && read_u16(handle, b) && read_tag(handle, "data", 4) &&
              read_u32(handle, data);
    dos::close_file(handle);
    if (!ok) return -2;
    bits = b;
    rate = r;
    channels = ch;
    if (data_bytes) *data_bytes = data;
    return 0;
}

// The three properties are ORed together: 16-bit stereo at 22050 Hz gives 40h | 07h | 10h = 57h.
// `format` is left alone on failure.
bool wav_format_byte(uint16_t bits, uint32_t rate, uint16_t channels, uint8_t& format) {
    uint8_t f = 0;
    if (bits == 16)
        f = 0x40;
    else if (bits != 8)
        return false;
    if (rate == 11025)
        f |= 0x03;
    else if (rate == 22050)
        f |= 0x07;
    else if (rate == 44100)
        f |= 0x0B;
    else
        return false;
    if (channels == 2)
        f |= 0x10;
    else if (channels != 1)
        return false;
    format = f;
    return true;
}

void set_playback_format(uint8_t format, uint32_t rate_hz) {
    if (play.playback_path == PLAY_SOUND_BLASTER) {
        write_dsp(DSP_TIME_CONSTANT);
        // The DSP takes 256 minus the sample period in microseconds: 22050 Hz gives 45 and so 211,
        // 11025 Hz gives 90 and so 166. The rate must not be 0.
        write_dsp(uint8_t(256 - 1000000 / rate_hz));
        write_dsp(DSP_SPEAKER_ON);
        return;
    }
    set_codec_format(format);
}

bool wav_timeout_elapsed(long start_time, int seconds) { return dos::clock() - start_time >= long(seconds) * 1000; }

int play_wav_file(uint8_t path_kind, uint16_t port, uint16_t irq, uint16_t dma, uint16_t capture_dma,
                  uint8_t channel_choice, const char* path, card_resource_step apply) {
    uint16_t bits = 0, channels = 0;
    uint32_t rate = 0, data_bytes = 0;
    int header = read_wav_header(path, bits, rate, channels, &data_bytes);
    // Translated because -1 from this function means a stall.
    if (header == -1) return -3;
    if (header != 0) return -2;
    uint8_t format = 0;
    if (!wav_format_byte(bits, rate, channels, format)) return -2;
    // The DSP is started for 8-bit mono output; other samples would play as noise.
    if (path_kind == PLAY_SOUND_BLASTER && (bits != 8 || channels != 1)) return -2;
    play.sample_shift = uint8_t((bits == 16 ? 1 : 0) + (channels == 2 ? 1 : 0));
    uint16_t device_count = uint16_t((WAV_HALF_BYTES >> play.sample_shift) - 1);

    // Comes before `apply`, so running out of memory leaves the card's resources as they were.
    if (allocate_dma_buffer() != 0) return -4;
    // The resources under test, the rest as last stored.
    card_resources r = card.resources;
    if (path_kind == PLAY_SOUND_BLASTER) {
        r.mode = 0;
        r.sb_port = port;
        r.sb_irq = irq;
        r.sb_dma = dma;
    } else {
        r.mode = 1;
        r.wss_port = port;
        r.wss_irq = irq;
        r.wss_play_dma = dma;
        r.wss_capture_dma = capture_dma;
    }
    apply(r);

    // `play` outlives the call, so what an earlier sound left must be reset before the interrupt
    // is hooked.
    play.half_played[0] = 1;
    play.half_played[1] = 1;
    play.fill_half = 0;
    play.play_half = 0;
    play.eof_reached = 0;
    play.restart_needed = 1;
    if (open_wave_file(path_kind, device_count, channel_choice, path, data_bytes) != 0) {
        // The hook is not in place yet, so the buffer is all there is to undo.
        free_dma_buffer();
        return -3;
    }
    // Must follow open_wave_file, which sets the path this call looks at.
    set_playback_format(format, rate);

    bool timed_out = false;
    uint32_t passes = 0;
    long start = dos::clock();
    while (!play.eof_reached && !timed_out) {
        if (play.half_played[play.fill_half] == 1) {
            passes = 0;
            fill_next_half();
            // The limit starts anew after each fill, so it applies to one half and not to the
            // whole sound.
            start = dos::clock();
            continue;
        }
        timed_out = stalled(passes, start);
    }
    // The file has been read, but up to two halves may still be sounding. At 11025 bytes a second,
    // 32768 bytes last 2.97 seconds, against one limit of three seconds for both.
    start = dos::clock();
    passes = 0;
    while (!timed_out && !(play.half_played[0] && play.half_played[1])) timed_out = stalled(passes, start);
    stop_wave();
    return timed_out ? -1 : 0;
}

void fm_test() {
    if (!card.mixer_levels_set)
        set_mixer_levels(card.default_master_left, card.default_master_right, card.default_voice_left,
                         card.default_voice_right, card.default_music_left, card.default_music_right,
                         card.default_cd_left, card.default_cd_right, card.default_record_gain, card.default_maximum);
    fm_register(0x08, 0x40);
    wait_passes(FM_MODE_PASSES);
    write_fm_index(FM_BANK1_INDEX, 0x05);
    write_fm_data(0x01);
    for (const auto& p : FM_TEST_TABLE) fm_register(p.index, p.data);
    fm_delay();
    // The table ends with register B0h, whose index is still selected, so the data byte alone
    // releases the key.
    write_fm_data(FM_KEY_OFF);
    fm_delay();
    for (uint8_t fnum : {SECOND_NOTE_FNUM, THIRD_NOTE_FNUM}) {
        fm_register(0xA0, fnum);
        fm_register(0xB0, FM_KEY_ON);
        fm_delay();
        write_fm_data(FM_KEY_OFF);
        fm_delay();
    }
    // Writes 0 to the register that was set to 1 before the notes, so the mode does not outlast
    // the test.
    write_fm_index(FM_BANK1_INDEX, 0x05);
    wait_passes(FM_MODE_PASSES);
    write_fm_data(0x00);
    fm_delay();
}

}  // namespace setup
