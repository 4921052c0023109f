// Inside the drive function interface: the task-file registers, the ATAPI packet
// protocol and its data-phase rules, shared by the interface and the functions.
#pragma once
#include <cstdint>

#include "cddriver/driver.h"
#include "platform/dosrt/bios_data.h"
#include "platform/dosrt/pic.h"

namespace cddriver {

// Status register
constexpr uint8_t ST_BSY = 0x80;
constexpr uint8_t ST_DRDY = 0x40;
constexpr uint8_t ST_DF = 0x20;
constexpr uint8_t ST_DSC = 0x10;
constexpr uint8_t ST_DRQ = 0x08;
constexpr uint8_t ST_ERR = 0x01;
// Error register
constexpr uint8_t ER_ILLEGAL_LENGTH = 0x01;
constexpr uint8_t ER_END_OF_MEDIUM = 0x02;
constexpr uint8_t ER_ABORTED = 0x04;
// Interrupt reason register (compared whole)
enum interrupt_reason : uint8_t { IR_DATA_OUT = 0, IR_PACKET = 1, IR_DATA_IN = 2, IR_STATUS = 3 };
// Task-file commands
constexpr uint8_t ATA_DEVICE_RESET = 0x08;
constexpr uint8_t ATA_PACKET = 0xA0;
constexpr uint8_t ATA_IDENTIFY_PACKET = 0xA1;
constexpr uint8_t ATA_IDENTIFY_DEVICE = 0xEC;
constexpr uint8_t DEVICE_CONTROL_PLAIN = 0x08;  // interrupts enabled, no soft reset

// The packet opcodes the drive functions send, as the standard numbers them
enum atapi_opcode : uint8_t {
    TEST_UNIT_READY = 0x00,               // drive ready check
    REQUEST_SENSE = 0x03,                 // after every check condition
    INQUIRY = 0x12,                       // the drive's identity at INIT
    START_STOP_UNIT = 0x1B,               // stop, eject, load
    PREVENT_ALLOW_MEDIUM_REMOVAL = 0x1E,  // door lock
    READ_10 = 0x28,                       // cooked sectors
    SEEK_10 = 0x2B,
    READ_SUB_CHANNEL = 0x42,              // Q channel, UPC, audio status
    READ_TOC = 0x43,
    PLAY_AUDIO_MSF = 0x47,
    PAUSE_RESUME = 0x4B,
    MODE_SELECT_10 = 0x55,                // audio channels, block size
    MODE_SENSE_10 = 0x5A,
    SET_CD_SPEED = 0xBB,
    READ_CD = 0xBE,                       // raw sectors
};

// Sense keys and codes the driver acts on
constexpr uint8_t SK_RECOVERED_ERROR = 0x1;
constexpr uint8_t SK_NOT_READY = 0x2;
constexpr uint8_t SK_MEDIUM_ERROR = 0x3;
constexpr uint8_t SK_HARDWARE_ERROR = 0x4;
constexpr uint8_t SK_ILLEGAL_REQUEST = 0x5;
constexpr uint8_t SK_UNIT_ATTENTION = 0x6;
constexpr uint8_t SK_ABORTED_COMMAND = 0xB;
constexpr uint8_t SK_MISCOMPARE = 0xE;
constexpr uint8_t ASC_MEDIUM_CHANGED = 0x28;
constexpr uint8_t ASC_RESET = 0x29;
constexpr uint8_t ASC_CANNOT_READ_MEDIUM = 0x30;
constexpr uint8_t ASC_MEDIUM_NOT_PRESENT = 0x3A;

// Waits, in ticks
constexpr uint32_t WAIT_BSY_BEFORE_TASK_FILE = 2;
constexpr uint32_t WAIT_BSY_AFTER_PACKET_COMMAND = 360;
constexpr uint32_t WAIT_DRQ_FOR_PACKET = 2;
constexpr uint32_t WAIT_BSY_BEFORE_PACKET_WORDS = 2;
constexpr uint32_t WAIT_DRIVE_INTERRUPT = 540;
constexpr uint32_t WAIT_RESET_SETTLE = 18;
constexpr uint32_t WAIT_RESET_DONE = 270;
constexpr uint32_t WAIT_SEEK_COMPLETE = 36;
constexpr uint32_t WAIT_BSY_BEFORE_IDENTIFY = 90;
constexpr uint32_t WAIT_BSY_BEFORE_IDENTIFY_PACKET = 2;
constexpr uint32_t WAIT_IDENTIFY_PACKET_SETTLE = 2;
constexpr uint16_t POLLS_PER_STUCK_IRQ12_CHECK = 512;

uint8_t read_status(driver& d);
uint8_t read_reason(driver& d);
uint16_t read_byte_count(driver& d);
// Polls until (status & mask) == want or the wait expires; false on expiry.
bool poll_status(driver& d, uint8_t mask, uint8_t want, uint32_t ticks);
// Waits out a fixed number of ticks.
void fixed_wait(driver& d, uint32_t ticks);

uint8_t channel_irq(const driver& d);
bool take_bios_disk_flag();  // tests and clears bit 7 of 0040:008Eh

// The caller's buffer of the current call.
void store_bytes(driver& d, uint32_t offset, const uint8_t* src, uint32_t n);
void load_bytes(const driver& d, uint32_t offset, uint8_t* dst, uint32_t n);

enum class send_outcome { sent, timeout, refused };

void build_packet_task_file(driver& d);
void write_task_file(driver& d);  // task_file_image to base + 1 ... base + 7
send_outcome send_packet(driver& d);
bool wait_drive_interrupt(driver& d);
void pio_read_words(driver& d, uint16_t* words, uint32_t n);
void unpack_words(const uint16_t* words, uint8_t* bytes, uint32_t byte_count);
void read_block_plain(driver& d, uint16_t* words, uint32_t n);

drive_result success();
drive_result failure(uint8_t status);
drive_result decode_sense_status(driver& d);
drive_result unexpected_phase(driver& d);
void fetch_sense_data(driver& d);
// REQUEST SENSE answers that report a medium change or reset mark the drive.
void note_unit_attention(driver& d, const uint8_t* sense);

// Data-phase rules. The small data-in destination is host memory of the driver
// (its sub-channel buffer) or the call's buffer when `into` is empty.
drive_result run_no_data(driver& d);
drive_result run_small_data_in(driver& d, std::span<uint8_t> into, bool inquiry);
drive_result run_answer_length_data_in(driver& d, uint32_t capacity);
drive_result run_sector_read(driver& d);
drive_result run_data_out(driver& d, uint16_t list_bytes);
drive_result run_reset_sequence(driver& d);

using drive_handler = drive_result (*)(driver& d);
drive_handler drive_handler_for(uint8_t function);

}  // namespace cddriver
