#include "platform/pcsim/runner.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "platform/audio/mixer.h"
#include "platform/bios/keyboard.h"
#include "platform/bios/mouse.h"
#include "platform/cdrom/disc.h"
#include "platform/core/machine.h"
#include "platform/core/machine_folder.h"
#include "platform/core/state_file.h"
#include "platform/dossys/boot.h"
#include "platform/dossys/command/command.h"
#include "platform/dos/kernel.h"
#include "platform/dossys/text.h"
#include "platform/host/console_out.h"
#include "platform/host/host_signals.h"
#include "platform/host/screenshot.h"
#include "platform/host/wav_writer.h"
#include "platform/ide/ide.h"
#include "platform/pcsim/interactive.h"
#include "platform/pcsim/key_script.h"
#include "platform/pcsim/outputs.h"
#include "platform/pcsim/power_on.h"

namespace pc {

namespace {

constexpr size_t MAX_COMMAND_TAIL = 126;  // what a PSP's command tail holds

struct run_state {
    pcsim_options options;
    machine_config config;
    host::stdout_console console;
    bool have_keys = false;
    key_feeder keys;
    bool have_wav = false;
    host::wav_writer wav;
    output_file wav_file;
    output_file shot_file;
    sim_ns time_used_ns = 0;  // simulated time of earlier boots of this run
    interactive_display display;
    std::string waiting_program;        // the program that waited for a key past the script's end
    std::vector<std::string> warnings;  // damaged state files, said when the run ends
    std::string input_error;            // an input found unusable while the machine ran: the run ends with it
};

// A key script is a text file of lines; a bound keeps a device or a huge file
// from filling memory before the first line is looked at.
constexpr size_t MAX_KEY_SCRIPT_BYTES = 4u << 20;

bool load_key_script(run_state& run, std::string& error) {
    std::string text, why;
    if (!read_regular_file(run.options.keys_file, MAX_KEY_SCRIPT_BYTES, true, text, why)) {
        error = run.options.keys_file + ": the key script " + why;
        return false;
    }
    key_name_lookup lookup = [](const std::string& name, uint16_t& word) { return key_word_from_name(name, word); };
    if (!parse_key_script(text, run.options.keys_file, lookup, run.keys.events, error)) return false;
    // Diskettes and discs follow machine.ini's rules for drive folders and disc images.
    const machine_config& c = run.config;
    // A path the script names, resolved inside the machine folder as machine.ini's are.
    auto inside = [&c, &error](const std::string& at, const std::string& value, std::string& path) {
        path = machine_folder_path(c.dir, c.dir, value);
        if (path.empty()) error = at + outside_machine_directory(value);
        return !path.empty();
    };
    for (key_event& e : run.keys.events) {
        std::string at = run.options.keys_file + ":" + std::to_string(e.line) + ": ";
        if (e.kind == key_event_kind::tray || e.kind == key_event_kind::disc) {
            if (c.ide[size_t(e.channel * 2 + e.position)].device != ide_device::cdrom) {
                error = at + "no CD-ROM drive at that position in machine.ini";
                return false;
            }
            if (e.image.empty()) continue;
            std::string image;
            if (!inside(at, e.image, image)) return false;
            disc_open_result r = open_disc_image(image, c.dir);
            if (!r.disc) {
                error = at + r.error;
                return false;
            }
            e.image = image;
            continue;
        }
        if (e.kind != key_event_kind::diskette) continue;
        auto in_drive = [&e](const drive_config& d) { return d.letter == e.drive; };
        if (std::none_of(c.drives.begin(), c.drives.end(), in_drive)) {
            error = at + "no drive " + e.drive + ": in machine.ini's [drives]";
            return false;
        }
        if (e.folder.empty()) continue;
        std::string folder;
        if (!inside(at, e.folder, folder)) return false;
        if (std::string problem = drive_folder_problem(c, folder, run.options.keys_file); !problem.empty()) {
            error = at + problem;
            return false;
        }
        e.folder = folder;
    }
    run.have_keys = true;
    return true;
}

// Holds what one power-on adds to the machine for the run's sake.
struct run_hooks {
    event_handle time_bound;
    event_handle timed_events;  // the key script's next tray, disc or break event
};

// The user at a CD-ROM drive: the eject button (refused while the drive is
// locked), or a disc put in or taken out by hand. A disc that no longer opens
// as it did before power-on (a program rewrote or removed it) ends the run as
// it would have been refused then.
void act_on_drive(machine& m, run_state& run, const key_event& e) {
    atapi_drive* d = ide_cdrom(m, e.channel, e.position);
    if (!d) return;
    if (e.kind == key_event_kind::tray) {
        if (e.open) cdrom_open_tray(*d);
        else cdrom_close_tray(*d);
        return;
    }
    if (e.image.empty()) return cdrom_remove_disc(*d);
    disc_open_result r = open_disc_image(e.image, run.config.dir);
    if (r.disc) return cdrom_insert_disc(*d, std::move(r.disc));
    run.input_error = run.options.keys_file + ":" + std::to_string(e.line) + ": " + r.error;
    throw machine_stop{run.input_error};
}

void connect_host(machine& m, run_state& run) {
    bool interactive = run.options.display != display_kind::none;
    m.clock.mode = run_clock_mode(run.options.clock, run.config.clock, run.options.display);
    m.console_sink = [&run](uint8_t ch) { host::console_put(run.console, ch); };
    // Without a script the feeder holds no events: every wait is past its end.
    m.input_starved = [&run, &m](bool blocking) {
        // The program that looked is named when the script runs out under it.
        auto note_waiter = [&run, &m] {
            if (run.keys.used_up_while_waiting && run.waiting_program.empty() && m.dos && !m.dos->processes.empty())
                run.waiting_program = m.dos->processes.back().path;
        };
        try {
            bool fed = feed_next_key(m, run.keys, blocking);
            note_waiter();
            return fed;
        } catch (const machine_stop&) {
            note_waiter();
            throw;
        }
    };
    run.keys.push_key = [&m](uint16_t word) { keyboard_push_key(m, word); };
    run.keys.diskette_event = [&m](const key_event& e) { dos_insert_diskette(m, e.drive, e.folder); };
    run.keys.hold_key = [&m](uint16_t word, int count) { keyboard_hold_key(m, word, count); };
    run.keys.drive_event = [&m, &run](const key_event& e) { act_on_drive(m, run, e); };
    auto hooks = std::make_shared<run_hooks>();
    m.extras.push_back(hooks);
    run.keys.wake_at = [&m, &run, hooks = hooks.get()](sim_ns at) {
        hooks->timed_events = m.clock.schedule_at(at, [&m, &run] { feed_timed_events(m, run.keys); });
    };
    run.keys.mouse_event = [&m](const key_event& e) {
        if (e.kind == key_event_kind::click) mouse_click(m, e.x, e.y, e.right);
        else mouse_move(m, e.x, e.y);
    };
    if (run.have_wav && m.audio)
        m.audio->sinks.push_back([&run](const int16_t* stereo, int frames) { host::wav_append(run.wav, stereo, frames); });
    // A display looks for the signal with the user's input.
    m.host_tick = [] {
        if (host::caught_power_off_signal()) throw machine_stop{"the machine was powered off"};
    };
    feed_timed_events(m, run.keys);  // the script may start with one
    if (interactive) return;  // the user ends the run, not a bound on its time
    sim_ns bound = sim_ns(run.config.max_seconds) * NS_PER_S - run.time_used_ns;
    uint32_t seconds = run.config.max_seconds;
    hooks->time_bound = m.clock.schedule_at(bound > 0 ? bound : 0, [seconds] {
        throw machine_stop{"the run passed its bound of " + std::to_string(seconds) +
                           " s of simulated time ([machine] max_seconds)"};
    });
}

// Everything the audio sources have sounded up to now reaches the sinks.
void drain_audio(machine& m) {
    mix_audio_until_now(m);
}

bool power_off(machine& m, run_state& run, std::string& error) {
    drain_audio(m);
    if (m.audio) m.audio->sinks.clear();
    run.time_used_ns += m.clock.now;
    return save_nvram(m, run.config, error);
}

// The program named on pcsim's command line: a built-in command, a batch file or a program.
int run_command_line_program(machine& m, run_state& run, bool& input_error, std::string& error) {
    const auto& prog = run.options.program;
    std::string line;
    for (const auto& p : prog) line += (line.empty() ? "" : " ") + p;
    std::string name = prog[0];
    std::string path = find_program(m, name);
    if (path.empty()) {
        if (is_builtin_command(name)) return run_command_line(m, line);
        input_error = true;
        error = name + ": no such program on the machine's drives";
        return EXIT_PCSIM_INPUT;
    }
    if (line.size() - name.size() > MAX_COMMAND_TAIL) {
        input_error = true;
        error = name + ": the command line is longer than DOS takes (" + std::to_string(MAX_COMMAND_TAIL) +
                " characters after the program name)";
        return EXIT_PCSIM_INPUT;
    }
    int code = 0;
    if (!run_program_file(m, path, std::vector<std::string>(prog.begin() + 1, prog.end()), code)) {
        input_error = true;
        error = path + " is not a program this machine can run";
        return EXIT_PCSIM_INPUT;
    }
    return code;
}

// Every file the run reads or keeps, and every folder that is a drive during
// it: no output may be one of them.
void gather_inputs(const run_state& run, std::vector<run_input>& inputs, std::vector<drive_folder>& drives) {
    const machine_config& c = run.config;
    inputs.push_back({"machine.ini", (std::filesystem::path(c.dir) / "machine.ini").string()});
    if (!run.options.keys_file.empty()) inputs.push_back({"the key script", run.options.keys_file});
    for (const std::string& path : nvram_files(c)) {
        inputs.push_back({"the machine's state file", path});
        inputs.push_back({"the working name of the state file", state_file_working_name(path)});
    }
    // Each image once, however often the script puts it in: each is opened for its track files.
    std::vector<std::string> images;
    auto add_image = [&images](const std::string& image) {
        if (!image.empty() && std::find(images.begin(), images.end(), image) == images.end()) images.push_back(image);
    };
    for (const auto& p : c.ide) add_image(p.image);
    for (const drive_config& d : c.drives) drives.push_back({d.letter, d.host_path});
    for (const key_event& e : run.keys.events) {
        if (e.kind == key_event_kind::disc) add_image(e.image);
        if (e.kind == key_event_kind::diskette && !e.folder.empty()) drives.push_back({e.drive, e.folder});
    }
    for (const std::string& image : images) {
        inputs.push_back({"the disc image", image});
        add_disc_inputs(image, c.dir, inputs);
    }
}

// The output files are checked before power-on, so that a run is never lost
// to a file that cannot be written at its end, and no output replaces an input.
bool check_run_outputs(const run_state& run, std::string& error) {
    std::vector<output_request> outputs;
    if (!run.options.screenshot_file.empty()) outputs.push_back({"--screenshot", run.options.screenshot_file});
    if (!run.options.audio_out_file.empty()) outputs.push_back({"--audio-out", run.options.audio_out_file});
    if (outputs.empty()) return true;
    std::vector<run_input> inputs;
    std::vector<drive_folder> drives;
    gather_inputs(run, inputs, drives);
    return check_outputs(outputs, inputs, drives, error);
}

// Written under its working name; finish_outputs puts it in place with the WAV file.
void take_screenshot(machine& m, run_state& run, std::string& error) {
    if (run.options.screenshot_file.empty()) return;
    if (output_begin(run.shot_file, run.options.screenshot_file) &&
        host::write_png(host::render_screen(m), run.shot_file.working))
        return;
    output_discard(run.shot_file);
    error = run.options.screenshot_file + ": cannot write the screenshot";
}

// The outputs in place of the old files once the run has ended; a run refused
// (pcsim's input code, before or after power-on) leaves the old files as they
// were, and so does one whose output cannot be finished.
void finish_outputs(run_state& run, int& failure, std::string& error) {
    bool wav_written = !run.have_wav || host::wav_close(run.wav);
    if (failure == EXIT_PCSIM_INPUT) return;  // the working files go with the run
    auto fail = [&run, &failure, &error](const std::string& file, const char* what) {
        if (!failure) {
            failure = EXIT_PCSIM_INPUT;
            error = file + ": cannot write the " + what;
        }
        output_discard(run.shot_file);
        output_discard(run.wav_file);
    };
    if (!wav_written) return fail(run.options.audio_out_file, "WAV file");
    if (!run.shot_file.working.empty() && !output_commit(run.shot_file))
        return fail(run.options.screenshot_file, "screenshot");
    if (run.have_wav && !output_commit(run.wav_file)) fail(run.options.audio_out_file, "WAV file");
}

// How the run ended, as the window's title says it.
std::string run_ending(const run_state& run, int failure, const std::string& error, int exit_code) {
    if (failure) return error;
    if (run.options.program.empty()) return "the boot ended";
    return "the program ended with exit code " + std::to_string(exit_code);
}

// SIGINT, SIGTERM and SIGHUP power the machine off in every display, from
// the time the display opens until the outputs are in place.
struct power_off_signals {
    power_off_signals() { host::take_power_off_signals(); }
    ~power_off_signals() { host::give_back_power_off_signals(); }
    power_off_signals(const power_off_signals&) = delete;
    power_off_signals& operator=(const power_off_signals&) = delete;
};

}  // namespace

int run_pcsim(const pcsim_options& options) {
    run_state run;
    run.options = options;
    config_error cerr;
    if (!load_machine_config(options.machine_dir, run.config, cerr, options.keys_file))
        return report_failure(EXIT_PCSIM_INPUT, cerr.message);
    // One run at a time on a machine folder: a second would share its state files.
    folder_lock machine_lock;
    if (!lock_folder(machine_lock, run.config.dir))
        return report_failure(EXIT_PCSIM_INPUT, run.config.dir + ": the machine folder is in use by another run");
    std::string error;
    if (!options.keys_file.empty() && !load_key_script(run, error)) return report_failure(EXIT_PCSIM_INPUT, error);
    if (!check_run_outputs(run, error) || !check_nvram_saves(run.config, error))
        return report_failure(EXIT_PCSIM_INPUT, error);
    power_off_signals signals;
    if (!open_interactive_display(run.display, options.display, run.have_keys ? &run.keys : nullptr, error))
        return report_failure(EXIT_PCSIM_INPUT, error);
    // Opened once every check has passed: a refused run leaves the old file.
    if (!options.audio_out_file.empty()) {
        if (!output_begin(run.wav_file, options.audio_out_file) || !host::wav_open(run.wav, run.wav_file.working)) {
            if (run.wav.file) host::wav_close(run.wav);
            close_interactive_display(run.display);
            return report_failure(EXIT_PCSIM_INPUT, options.audio_out_file + ": cannot create the WAV file");
        }
        run.have_wav = true;
    }

    int exit_code = 0;
    int failure = 0;
    bool program_done = options.program.empty();
    for (int boots = 1;; ++boots) {
        if (boots > MAX_BOOTS_PER_RUN) {
            failure = EXIT_PCSIM_STOPPED;
            error = "the machine rebooted " + std::to_string(MAX_BOOTS_PER_RUN) + " times in one run; stopping";
            break;
        }
        auto m = std::make_unique<machine>();
        machine_scope scope(*m);
        bool rebooted = false;
        try {
            if (!power_on(*m, run.config, error, &run.warnings)) {
                failure = EXIT_PCSIM_INPUT;
                break;
            }
            connect_host(*m, run);
            if (options.display != display_kind::none) connect_interactive_display(run.display, *m);
            boot(*m, boot_drive(run.config));
            if (!program_done) {
                program_done = true;
                bool input_error = false;
                exit_code = run_command_line_program(*m, run, input_error, error);
                if (input_error) failure = EXIT_PCSIM_INPUT;
            }
        } catch (const machine_reboot&) {
            rebooted = true;
            program_done = true;
        } catch (const machine_stop& stop) {
            if (!run.input_error.empty()) {
                failure = EXIT_PCSIM_INPUT;
                error = run.input_error;
            } else if (run.display.powered_off || host::caught_power_off_signal()) {
                exit_code = 0;  // the user's power-off is the run's clean end; a signal's is said below
            } else {
                failure = EXIT_PCSIM_STOPPED;
                error = stop.reason;
                if (run.keys.used_up_while_waiting) {
                    std::string who = run.waiting_program.empty() ? "a program" : run.waiting_program;
                    error = run.have_keys
                                ? who + " waits for a key; the key script " + options.keys_file + " is used up"
                                : who + " waits for a key; no --keys script gives one";
                }
            }
        }
        std::string save_error;
        if (!power_off(*m, run, save_error) && !failure) {
            failure = EXIT_PCSIM_INPUT;
            error = save_error;
            rebooted = false;  // no boot after a machine whose state was lost
        }
        if (!rebooted) {
            std::string shot_error;
            if (failure != EXIT_PCSIM_INPUT) take_screenshot(*m, run, shot_error);
            if (!shot_error.empty() && !failure) {
                failure = EXIT_PCSIM_INPUT;
                error = shot_error;
            }
            if (options.display != display_kind::none) finish_interactive_display(run.display, *m, run_ending(run, failure, error, exit_code));
            break;
        }
    }
    close_interactive_display(run.display);  // before any message of ours reaches the terminal
    int signal = run.display.power_off_signal ? run.display.power_off_signal : host::caught_power_off_signal();
    if (!failure && signal) {
        failure = EXIT_PCSIM_SIGNAL_BASE + signal;
        error = power_off_signal_reason(signal);
    }
    host::console_close(run.console);
    finish_outputs(run, failure, error);
    for (const std::string& w : run.warnings) std::fprintf(stderr, "pcsim: warning: %s\n", message_text(w).c_str());
    if (failure) return report_failure(failure, error);
    return exit_code;
}

int report_failure(int code, const std::string& reason) {
    std::fprintf(stderr, "pcsim: %s\n", message_text(reason).c_str());
    return code;
}

}  // namespace pc
