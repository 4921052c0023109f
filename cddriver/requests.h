// The request handlers behind the command table and the IOCTL sub-code tables.
// Each returns the status word that ends its request.
#pragma once
#include <cstdint>

#include "cddriver/driver.h"

namespace cddriver {

using request_handler = uint16_t (*)(driver& d, far_addr request);
// IOCTL handlers get the control block just past its code byte.
using ioctl_handler = uint16_t (*)(driver& d, far_addr block);

// Load time: reads the options, probes the drives and answers INIT. Writes no
// status word.
void init_entry(driver& d, far_addr request);

ioctl_handler ioctl_input_handler(uint8_t code);   // null: unknown
ioctl_handler ioctl_output_handler(uint8_t code);  // null: unknown

uint16_t cmd_read_long(driver& d, far_addr request);
uint16_t cmd_read_long_prefetch(driver& d, far_addr request);
uint16_t cmd_seek(driver& d, far_addr request);
uint16_t cmd_play_audio(driver& d, far_addr request);
uint16_t cmd_stop_audio(driver& d, far_addr request);
uint16_t cmd_resume_audio(driver& d, far_addr request);

// The read engine behind READ LONG: tries, resets, speed rules; a status word.
uint16_t read_long_sectors(driver& d, uint32_t start, uint16_t count, far_addr buffer, uint8_t mode);
// Moves a read of the first session's volume descriptors (Red Book address) to
// the last session's; false when the session information cannot be read.
bool redirect_to_last_session(driver& d, uint32_t& redbook);

// The device status word of IOCTL input 6 from a MODE SENSE 2Ah answer.
uint32_t device_status_word(const std::array<uint8_t, 24>& mode_sense);
// Checks a READ TOC answer fits the table: false when its length or track
// range would index past the descriptors.
bool toc_answer_fits(const std::array<uint8_t, TOC_BYTES>& toc);

// The drive's absolute head position as an HSG sector; false when it cannot be read.
bool current_position(driver& d, uint32_t& sector);

}  // namespace cddriver
