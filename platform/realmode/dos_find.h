// The record find first and find next (INT 21h 4Eh/4Fh) leave in the caller's
// disk transfer area: DOS's own search state in the reserved bytes, then the
// entry found.
#pragma once
#include <cstdint>

#include "platform/realmode/record_field.h"

namespace pc {

constexpr field FIND_RESERVED{"reserved", 0, 21};  // DOS's, kept between the calls
constexpr field FIND_ATTR{"attrib", 21, 1};
constexpr field FIND_TIME{"time", 22, 2};
constexpr field FIND_DATE{"date", 24, 2};
constexpr field FIND_SIZE{"size", 26, 4};
constexpr field FIND_NAME{"name", 30, 13};  // NUL-terminated 8.3 name
constexpr uint16_t FIND_RECORD_BYTES = 43;

}  // namespace pc
