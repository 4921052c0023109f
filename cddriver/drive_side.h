// Inside the drive function interface: the task-file registers, the ATAPI packet
// protocol and its data-phase rules, shared by the interface and the functions.
#pragma once
#include <cstdint>

#include "cddriver/driver.h"
#include "platform/dosrt/bios_data.h"
#include "platform/dosrt/pic.h"
#include "platform/realmode/ata_task_file.h"
#include "platform/realmode/atapi_codes.h"

namespace cddriver {

// The task file and the packet codes, as the drive speaks them.
using pc::ATA_CMD_DEVICE_RESET;
using pc::ATA_CMD_IDENTIFY;
using pc::ATA_CMD_IDENTIFY_PACKET;
using pc::ATA_CMD_PACKET;
using pc::ATAPI_SIGNATURE_HIGH;
using pc::ATAPI_SIGNATURE_LOW;
using pc::ER_ABORTED;
using pc::ER_END_OF_MEDIUM;
using pc::ER_ILLEGAL_LENGTH;
using pc::IR_DATA_IN;
using pc::IR_DATA_OUT;
using pc::IR_PACKET;
using pc::IR_STATUS;
using pc::ST_BSY;
using pc::ST_DRQ;
using pc::ST_DSC;
using pc::ST_ERR;

using pc::INQUIRY;
using pc::MODE_SELECT_10;
using pc::MODE_SENSE_10;
using pc::PAUSE_RESUME;
using pc::PLAY_AUDIO_MSF;
using pc::PREVENT_ALLOW_MEDIUM_REMOVAL;
using pc::READ_10;
using pc::READ_CD;
using pc::READ_SUB_CHANNEL;
using pc::READ_TOC;
using pc::REQUEST_SENSE;
using pc::SEEK_10;
using pc::SET_CD_SPEED;
using pc::START_STOP_UNIT;
using pc::TEST_UNIT_READY;

using pc::ASC_INCOMPATIBLE_MEDIUM;
using pc::ASC_MEDIUM_CHANGED;
using pc::ASC_MEDIUM_NOT_PRESENT;
using pc::ASC_RESET_OCCURRED;
using pc::ASCQ_CANNOT_READ_MEDIUM;
using pc::AUDIO_COMPLETED;
using pc::AUDIO_PAUSED;
using pc::AUDIO_PLAYING;
using pc::SK_HARDWARE_ERROR;
using pc::SK_ILLEGAL_REQUEST;
using pc::SK_MEDIUM_ERROR;
using pc::SK_MISCOMPARE;
using pc::SK_NOT_READY;
using pc::SK_RECOVERED_ERROR;
using pc::SK_UNIT_ATTENTION;

// What the driver writes to device control: interrupts enabled, no soft reset.
constexpr uint8_t DEVICE_CONTROL_PLAIN = 0x08;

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
void write_task_file(driver& d);  // task_file_image to the features ... command registers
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
