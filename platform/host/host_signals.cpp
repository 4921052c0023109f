/*
 * Replaces the process's signal handlers and keeps each old action so that it can be put back. The
 * power-off handler only stores the signal's number in caught_signal, which the run polls through
 * caught_power_off_signal.
 */
#include "platform/host/host_signals.h"

namespace host {

namespace {

volatile std::sig_atomic_t caught_signal = 0;

void on_power_off_signal(int number) { caught_signal = number; }

const signal_action POWER_OFF_SIGNALS[] = {
    {SIGINT, on_power_off_signal, false},
    {SIGTERM, on_power_off_signal, false},
    {SIGHUP, on_power_off_signal, false},
};

taken_signals power_off_taken;

}  // namespace

void take_signals(taken_signals& t, const signal_action* actions, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        struct sigaction old {};
        sigaction(actions[i].number, nullptr, &old);
        // Skipped before anything is saved, so signal_taken answers false for it and giving back
        // leaves it alone.
        if (old.sa_handler == SIG_IGN && !actions[i].even_ignored) continue;
        struct sigaction action {};
        action.sa_handler = actions[i].handler;
        action.sa_flags = SA_RESTART;  // a wait for input ends all the same
        sigemptyset(&action.sa_mask);
        sigaction(actions[i].number, &action, nullptr);
        t.saved.emplace_back(actions[i].number, old);
    }
}

void give_back_signals(taken_signals& t) {
    for (const auto& [number, old] : t.saved) sigaction(number, &old, nullptr);
    t.saved.clear();
}

bool signal_taken(const taken_signals& t, int number) {
    for (const auto& taken : t.saved)
        if (taken.first == number) return true;
    return false;
}

void take_power_off_signals() {
    // Without this a second take would save our own handler as the action to restore.
    give_back_power_off_signals();
    // Cleared before the handlers go in, so a signal that arrives while they are being set is not
    // lost.
    caught_signal = 0;
    take_signals(power_off_taken, POWER_OFF_SIGNALS, sizeof POWER_OFF_SIGNALS / sizeof POWER_OFF_SIGNALS[0]);
}

void give_back_power_off_signals() { give_back_signals(power_off_taken); }

int caught_power_off_signal() { return caught_signal; }

bool power_off_signal_taken(int number) { return signal_taken(power_off_taken, number); }

}  // namespace host
