/*
 * Applies a waiting hand-off file to the configuration data and deletes the file once the new
 * block is written. escd_update_main checks the file, reads the block, loads the card's record
 * into board, overlays the proposed resources on it, then reads the block again and writes the
 * rebuilt one. board carries the changes from the first read to the second. Both service calls go
 * through call_service, which shares the entry address in service_entry.
 */
#include "escdfix/escdfix.h"

#include <memory>

#include "platform/dosrt/dos.h"

namespace escdfix {

namespace {

constexpr uint16_t ESCD_LOOKUP_ID = 0x304C;
constexpr uint16_t ESCD_READ = 0x17;
constexpr uint16_t ESCD_WRITE = 0x18;
constexpr int DOS_FILE_NOT_FOUND = 2, DOS_PATH_NOT_FOUND = 3;
constexpr int READ_FAILED = 1;  // the exit code

pc::far_addr service_entry = 0;

// Returns the service's AX, or -1 when there is no entry or no far memory. size may be at most
// ESCD_BUFFER_BYTES, the room in the far buffer.
int call_service(uint16_t function, const uint8_t* out, uint8_t* in, size_t size) {
    // A zero entry means not looked up or not found, so a failed look-up is tried again at the
    // next call.
    if (service_entry == 0) get_escd_service_entry();
    if (service_entry == 0) return -1;
    pc::far_addr buf = dos::far_malloc(ESCD_BUFFER_BYTES);
    if (buf == 0) return -1;
    // A read starts from a zeroed buffer, so bytes the service leaves alone come back as 0.
    if (out) dos::far_write(buf, out, size);
    else dos::far_fill(buf, 0, ESCD_BUFFER_BYTES);
    dos::regs r;
    r.ax = function;
    r.es = dos::FP_SEG(buf);
    r.di = dos::FP_OFF(buf);
    dos::far_call(service_entry, r);
    if (in) dos::far_read(buf, in, size);
    dos::far_free(buf);
    return r.ax;
}

void show_power_down_notice() {
    dos::printf("\nYour system sound card's PNP configuration has been updated.\n");
    dos::printf("The change for your Sound card's PNP resource will not be effective\n");
    dos::printf("until the system is shut down and rebooted.");
    dos::printf("\n\nYou must POWER DOWN your system now.\n");
    dos::getch();
}

}  // namespace

pc::far_addr get_escd_service_entry() {
    dos::regs r;
    r.ax = 0x1684;
    r.bx = ESCD_LOOKUP_ID;
    // ES:DI starts as 0:0, so a call that nobody answers yields the zero that call_service takes
    // as no entry.
    r.es = 0;
    r.di = 0;
    dos::int86(0x2F, r);
    service_entry = dos::MK_FP(r.es, r.di);
    return service_entry;
}

int read_escd(escd_buffer& buffer) { return call_service(ESCD_READ, nullptr, buffer.data(), buffer.size()); }

int write_escd(const escd_buffer& buffer, size_t size) {
    return call_service(ESCD_WRITE, buffer.data(), nullptr, size);
}

int escd_update_main() {
    int handle = -1;
    int error = dos::open_file(HANDOFF_PATH, dos::O_READ, handle);
    if (error == DOS_FILE_NOT_FOUND || error == DOS_PATH_NOT_FOUND) return 0;
    uint8_t bytes[HANDOFF_BYTES] = {};
    uint16_t got = 0;
    if (error == 0) {
        error = dos::read_file(handle, bytes, HANDOFF_BYTES, got);
        if (error != 0) dos::close_file(handle);
    }
    // A file that is there but cannot be read is no missing one: the update did not happen.
    if (error != 0) {
        dos::printf("\nFAILED to read %s: Sound card's PNP information not updated.\n", HANDOFF_PATH);
        return READ_FAILED;
    }
    handoff_record record;
    bool usable = parse_handoff(bytes, got, record) && handoff_is_update(record);
    if (!usable) {
        dos::close_file(handle);
        return 0;
    }
    // The block is read once to load the card's record and again to rebuild it.
    struct run_buffers {
        escd_buffer input{}, output{};
        board_state board;
    };
    auto buffers = std::make_unique<run_buffers>();
    escd_buffer& input = buffers->input;
    board_state& board = buffers->board;
    service_entry = 0;
    read_escd(input);
    if (parse_board_functions(input, record.card_id, board) != LOAD_FOUND) {
        dos::close_file(handle);
        return 0;
    }
    prepare_update(board);
    apply_handoff_resources(record, board);

    input.fill(0);
    read_escd(input);
    size_t size = rebuild_block(input, record.card_id, board, buffers->output);
    // A refused or failed write keeps the file, so that the update can be run again.
    if (size == 0 || write_escd(buffers->output, size) != 0) {
        dos::close_file(handle);
        return 0;
    }
    dos::close_file(handle);
    // Deleted only after a good write, so the next start finds no file and ends at once.
    dos::delete_file(HANDOFF_PATH);
    show_power_down_notice();
    return 0;
}

}  // namespace escdfix
