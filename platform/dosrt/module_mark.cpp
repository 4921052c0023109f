// Linked into every program and driver module: the loader looks for this
// mark in the file before it loads it.
#include "platform/realmode/module.h"

extern "C" {
[[gnu::used, gnu::section(".kit_module")]] const char kit_module_mark[KIT_MODULE_MARK_BYTES] = KIT_MODULE_MARK;
}
