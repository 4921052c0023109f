// Running a program under DOS, as DOS and the program both see it: the program
// segment prefix, the exec call's parameter block and modes (INT 21h 4Bh), and
// the limits of a command tail and an environment.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/realmode/record_field.h"

namespace pc {

// The program segment prefix.
constexpr field PSP_INT20{"int20", 0x00, 2};
constexpr field PSP_MEMORY_TOP{"memory_top", 0x02, 2};
constexpr field PSP_TERMINATE{"terminate_vector", 0x0A, 4};
constexpr field PSP_BREAK{"break_vector", 0x0E, 4};
constexpr field PSP_CRITICAL{"critical_vector", 0x12, 4};
constexpr field PSP_PARENT{"parent_psp", 0x16, 2};
constexpr field PSP_ENVIRONMENT{"environment", 0x2C, 2};
constexpr field PSP_TAIL_LENGTH{"tail_length", 0x80, 1};
constexpr uint16_t PSP_TAIL = 0x81;
constexpr uint16_t PSP_PARAGRAPHS = 0x10;
constexpr size_t TAIL_MAX = 126;

// The exec parameter block (4Bh AL=00h, ES:BX).
constexpr field EXEC_ENVIRONMENT{"environment", 0, 2};
constexpr field EXEC_TAIL{"command_tail", 2, 4};
constexpr uint16_t EXEC_BLOCK_BYTES = 14;

constexpr uint8_t EXEC_LOAD_AND_RUN = 0x00;
constexpr uint8_t EXEC_IN_PLACE = 0x80;  // the runtime's in-place exec: the caller ends
constexpr size_t ENVIRONMENT_MAX = 0x8000;

}  // namespace pc
