// Signals reach the process, not a display: a run takes SIGINT, SIGTERM and
// SIGHUP once, whatever shows the machine, and its handlers only note them;
// the run powers the machine off at its next look.
#pragma once
#include <csignal>
#include <cstddef>
#include <utility>
#include <vector>

namespace host {

struct signal_action {
    int number;
    void (*handler)(int);
    bool even_ignored;  // taken even when the process ignores it (nohup)
};

// The signals taken, each with the action it had.
struct taken_signals {
    std::vector<std::pair<int, struct sigaction>> saved;
};

// Sets each action's handler; one the process ignores stays ignored unless
// the action says otherwise.
void take_signals(taken_signals& t, const signal_action* actions, size_t count);
// The signals as they were before take_signals.
void give_back_signals(taken_signals& t);
bool signal_taken(const taken_signals& t, int number);

// SIGINT, SIGTERM and SIGHUP noted instead of ending the process; the last one
// caught is forgotten.
void take_power_off_signals();
void give_back_power_off_signals();
// The power-off signal caught since they were taken; 0 when none.
int caught_power_off_signal();
// Whether `number` is one of them and was taken (not ignored under nohup).
bool power_off_signal_taken(int number);

}  // namespace host
