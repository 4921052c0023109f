/*
 * Holds the run-wide state, resets it, and points line_buffers into storage the state itself owns.
 */
#include "setup/run_state.h"

namespace setup {

run_state run;

void reset_run_state() { run = run_state{}; }

void allocate_line_buffers() {
    run.line_store.assign(PAGE_LINES, {});
    for (int i = 0; i < PAGE_LINES; ++i) run.line_buffers[size_t(i)] = run.line_store[size_t(i)].data();
}

}  // namespace setup
