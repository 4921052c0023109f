// The IDE task file as software sees it: the registers from a channel's base
// port, their bits, the ATA commands and the signature an ATAPI device leaves.
// The CD-ROM driver speaks it from one side, the machine's drives from the other.
#pragma once
#include <cstdint>

namespace pc {

// Command block registers, offsets from the channel's base port.
enum ata_register : uint16_t {
    ATA_DATA = 0,           // r/w 16: PIO data
    ATA_ERROR = 1,          // r 8: error; ATAPI: sense key in bits 7-4
    ATA_FEATURES = 1,       // w 8
    ATA_SECTOR_COUNT = 2,   // r/w 8; ATAPI: interrupt reason when read
    ATA_SECTOR_NUMBER = 3,  // r/w 8
    ATA_CYLINDER_LOW = 4,   // r/w 8; ATAPI: byte count low
    ATA_CYLINDER_HIGH = 5,  // r/w 8; ATAPI: byte count high
    ATA_DEVICE_HEAD = 6,    // r/w 8: device select
    ATA_STATUS = 7,         // r 8: status, clears the device's interrupt
    ATA_COMMAND = 7,        // w 8
};
// Control block registers, offsets from the base port.
constexpr uint16_t ATA_CONTROL_OFFSET = 0x206;        // r: alternate status; w: device control
constexpr uint16_t ATA_DRIVE_ADDRESS_OFFSET = 0x207;  // r: drive address
// Ports each block decodes.
constexpr uint16_t ATA_COMMAND_BLOCK_PORTS = 8;
constexpr uint16_t ATA_CONTROL_BLOCK_PORTS = 2;

// Status register.
constexpr uint8_t ST_ERR = 0x01;
constexpr uint8_t ST_DRQ = 0x08;
constexpr uint8_t ST_DSC = 0x10;
constexpr uint8_t ST_DF = 0x20;
constexpr uint8_t ST_DRDY = 0x40;
constexpr uint8_t ST_BSY = 0x80;

// Error register.
constexpr uint8_t ER_ILLEGAL_LENGTH = 0x01;  // ATAPI
constexpr uint8_t ER_END_OF_MEDIUM = 0x02;   // ATAPI
constexpr uint8_t ER_ABORTED = 0x04;

constexpr uint8_t CTL_NIEN = 0x02;   // device control: interrupts disabled
constexpr uint8_t CTL_SRST = 0x04;   // device control: soft reset of both devices
constexpr uint8_t DEV_FIXED = 0xA0;      // device/head: bits 7 and 5, always written set
constexpr uint8_t DEV_HEAD_MASK = 0x0F;  // device/head: the head, or LBA bits 27-24
constexpr uint8_t DEV_SLAVE = 0x10;      // device/head: select the slave
constexpr uint8_t DEV_LBA = 0x40;

// ATAPI interrupt reason (sector count register), compared whole.
constexpr uint8_t IR_COD = 0x01;  // command packet or status
constexpr uint8_t IR_IO = 0x02;   // to the host
constexpr uint8_t IR_DATA_OUT = 0;
constexpr uint8_t IR_PACKET = IR_COD;
constexpr uint8_t IR_DATA_IN = IR_IO;
constexpr uint8_t IR_STATUS = IR_COD | IR_IO;

// Commands (command register).
constexpr uint8_t ATA_CMD_DEVICE_RESET = 0x08;
constexpr uint8_t ATA_CMD_RECALIBRATE = 0x10;
constexpr uint8_t ATA_CMD_READ_SECTORS = 0x20;
constexpr uint8_t ATA_CMD_WRITE_SECTORS = 0x30;
constexpr uint8_t ATA_CMD_READ_VERIFY = 0x40;
constexpr uint8_t ATA_CMD_SEEK = 0x70;
constexpr uint8_t ATA_CMD_DIAGNOSTIC = 0x90;
constexpr uint8_t ATA_CMD_INITIALIZE_PARAMETERS = 0x91;
constexpr uint8_t ATA_CMD_PACKET = 0xA0;
constexpr uint8_t ATA_CMD_IDENTIFY_PACKET = 0xA1;
constexpr uint8_t ATA_CMD_IDENTIFY = 0xEC;

// The ATAPI signature left in the cylinder registers by a reset and by a refused ATA command.
constexpr uint8_t ATAPI_SIGNATURE_LOW = 0x14;
constexpr uint8_t ATAPI_SIGNATURE_HIGH = 0xEB;

}  // namespace pc
