// QLFN.SYS, revision 1.00.
#include "cddriver/entries.h"
#include "platform/realmode/module.h"

// Hands the given load segment to the shared loader with REVISION_100 fixed.
extern "C" void kit_driver_load(uint16_t load_segment) { cddriver::load_driver(cddriver::REVISION_100, load_segment); }
