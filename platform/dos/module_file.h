// Program and driver modules as host files: a module is loaded only when the
// file carries the mark every module of this kit is built with, so a file built
// otherwise (a foreign program, a host library) is refused before it is loaded.
// The mark tells this kit's modules from other files; it is no seal: a file
// made to carry it is loaded like any module.
#pragma once
#include <string>

namespace pc {

// Whether the host file is a module of this kit (its ".kit_module" section
// holds the mark); read from the file alone, nothing of it is run.
bool is_kit_module_file(const std::string& host_path);

// Loads a private copy of a module file, so that the file on the virtual disk
// may be replaced while this copy stays loaded. The copy's name is never used
// again in this process and the file is gone once loaded: nothing is left in
// the temporary folder however the run ends. Null when the file cannot be
// copied, carries no mark or the host cannot load it.
void* load_kit_module(const std::string& host_path);

}  // namespace pc
