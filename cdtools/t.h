// The transfer-rate test in its two editions.
#pragma once

namespace cdtools {

// dtr [block KB] [start sector] [runs]: writes DTR3.TXT; the exit code.
int dtr_main(int argc, char** argv);
// dtrbeta: fixed block and start, one 60-second run; the exit code.
int dtrbeta_main();

}  // namespace cdtools
