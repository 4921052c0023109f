// The AT's two 8259 interrupt controllers: the ports and commands programs use.
#pragma once
#include "platform/realmode/pic_ports.h"

namespace dos {

using pc::PIC1_COMMAND;
using pc::PIC1_MASK;
using pc::PIC2_COMMAND;
using pc::PIC2_MASK;
using pc::PIC_CASCADE_LINE;
using pc::PIC_EOI;
using pc::PIC_READ_ISR;
using pc::PIC_SPECIFIC_EOI;

}  // namespace dos
