// SYSINFO.EXE of the demo machine: shows what the machine it runs on offers.
#include "platform/dosrt/dos.h"
#include "platform/realmode/module.h"

namespace {

constexpr int LAST_DRIVE = 26;

// Drive numbers start at 1 for A:, so 3 prints as C:. A drive whose ioctl call fails is left out,
// while one that answers but reports no free space figures is listed as not ready.
void show_drives() {
    for (int d = 1; d <= LAST_DRIVE; ++d) {
        bool removable = false;
        if (dos::ioctl_removable(d, removable) != 0) continue;
        dos::disk_free f;
        if (dos::get_disk_free(d, f) == 0) {
            // Widened before multiplying, because a 16-bit int cannot hold products such as 64 *
            // 512 = 32768.
            unsigned long cluster = static_cast<unsigned long>(f.sectors_per_cluster) * f.bytes_per_sector;
            dos::printf("  %c: %-10s %lu KB free\n", 'A' + d - 1, removable ? "removable" : "fixed",
                        cluster * f.free_clusters / 1024);
        } else {
            dos::printf("  %c: %-10s not ready\n", 'A' + d - 1, removable ? "removable" : "fixed");
        }
    }
}

}  // namespace

extern "C" int kit_program_entry(int, char**) {
    // The low byte is the major version and the high byte the minor: 1606h prints as 6.22.
    uint16_t v = dos::dos_version();
    dos::printf("DOS version %u.%02u\n", v & 0xFF, v >> 8);
    // The block size comes in 16-byte paragraphs: 4096 of them are 65536 bytes.
    dos::printf("Largest free memory block: %lu bytes\n",
                static_cast<unsigned long>(dos::largest_free_block()) * 16);
    dos::date_time t = dos::get_date_time();
    dos::printf("Date %04u-%02u-%02u, time %02u:%02u:%02u\n", t.year, t.month, t.day, t.hour, t.minute, t.second);
    dos::printf("Drives:\n");
    show_drives();
    const char* demo = dos::getenv("DEMO");
    dos::printf("DEMO variable from AUTOEXEC.BAT: %s\n", demo ? demo : "(not set)");
    uint32_t before = dos::bios_ticks();
    dos::delay(1000);
    dos::printf("One second took %lu timer ticks.\n", static_cast<unsigned long>(dos::bios_ticks() - before));
    return 0;
}
