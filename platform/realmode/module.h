// What a program or driver module exports to the loader. A deliverable's module
// source defines one of these; nothing else crosses the module boundary.
#pragma once
#include <cstdint>

// The mark every module carries in its ".kit_module" section (module_mark.cpp,
// linked into each module by the build): the loader refuses a file without it.
// It names what the file was built as; it does not vouch for what the file does.
#define KIT_MODULE_MARK "kit dos module 1"
constexpr unsigned KIT_MODULE_MARK_BYTES = sizeof(KIT_MODULE_MARK);

// A program: argv[0] is the program's DOS path. Returns the exit code; a call
// of dos::exit ends the program from any depth instead.
extern "C" int kit_program_entry(int argc, char** argv);

// A device driver: writes its device header at load_segment:0000 and places its
// strategy and interrupt entries in that segment; DOS then sends it INIT.
extern "C" void kit_driver_load(uint16_t load_segment);
