// The host paths a machine folder's own files name: machine.ini's drive
// folders and disc images, a key script's diskettes and discs, a CUE sheet's
// track files. One rule for all of them.
#pragma once
#include <string>

namespace pc {

// `value` taken from the folder `base` (an absolute value as it stands), its
// ".." taken away as written: the path the machine uses, or empty when that
// leads out of `machine_dir`. A link made inside the machine folder is the
// user's own and is followed wherever it leads.
std::string machine_folder_path(const std::string& machine_dir, const std::string& base, const std::string& value);

}  // namespace pc
