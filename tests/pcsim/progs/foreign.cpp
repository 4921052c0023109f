// A shared library that is no module of the kit, though it exports the entry
// points one would: its constructor leaves a file that shows whether it ran.
#include <cstdint>
#include <cstdio>

namespace {

[[gnu::constructor]] void ran_on_load() {
    if (std::FILE* f = std::fopen(FOREIGN_MARK_PATH, "w")) {
        std::fputs("the foreign library ran\n", f);
        std::fclose(f);
    }
}

}  // namespace

extern "C" int kit_program_entry(int, char**) { return 0; }
extern "C" void kit_driver_load(uint16_t) {}
