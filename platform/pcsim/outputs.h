// pcsim's output files (--audio-out, --screenshot): none of them is one of the
// run's inputs, and none is written in place. Each is written as a working
// file in its folder and put over the old file when the run has ended, so a
// refused or failed run leaves the old file as it was.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/machine_folder.h"

namespace pc {

// A file the run reads or keeps, as a refusal names it.
struct run_input {
    std::string what;  // "the key script", "machine.ini", ...
    std::string path;
    // The file as the run opened it, when the path alone does not name it (a
    // CUE sheet's track file).
    std::optional<file_id> id;
};

// A folder that is a drive of the machine during the run.
struct drive_folder {
    char letter = 'C';
    std::string path;
};

// An output the command line names.
struct output_request {
    std::string option;  // "--audio-out"
    std::string path;    // as given
};

// The track files of a disc image of the machine folder `machine_dir`, as
// inputs named after the image; none when the image does not open (power-on
// says why).
void add_disc_inputs(const std::string& image, const std::string& machine_dir, std::vector<run_input>& inputs);

// Before power-on: false with a one-line `error` naming the option when an
// output is a folder or no regular file, its folder is missing or takes no new
// file, its old file may not be replaced, or it is (by device and inode once
// links are followed) one of `inputs`, another of `outputs`, or a file in one
// of `drives`.
bool check_outputs(const std::vector<output_request>& outputs, const std::vector<run_input>& inputs,
                   const std::vector<drive_folder>& drives, std::string& error);

// Whether a process of user `euid` may rename a file of `file_uid` away in a
// folder of `folder_mode` and `folder_uid`: in a sticky folder only the file's
// owner, the folder's owner or a process that may act as any owner may.
bool rename_may_replace(uint32_t folder_mode, uint32_t folder_uid, uint32_t file_uid, uint32_t euid,
                        bool any_owner);

// An output being written: its writer writes `working`; output_commit puts it
// in place of `target`. Where the file system allows, the working file has no
// name until then, so that a run killed outright leaves nothing behind.
struct output_file {
    std::string target;   // the file replaced at the end, links followed
    std::string working;  // the path its writer opens; empty when none is open
    int fd = -1;          // the working file, open while `working` is
    bool unnamed = false;
    output_file() = default;
    output_file(const output_file&) = delete;
    output_file& operator=(const output_file&) = delete;
    ~output_file();  // a working file never committed is removed
};

// Makes a fresh working file in the folder of the file `path` leads to, with
// the old file's permission bits when there is one.
bool output_begin(output_file& o, const std::string& path);
// Renames the working file over the target; false when that fails (the
// working file is removed, the target left as it was).
bool output_commit(output_file& o);
// Removes the working file; the target stays as it was.
void output_discard(output_file& o);

}  // namespace pc
