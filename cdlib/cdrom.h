// The CD-ROM request library: MSCDEX presence and drive calls, device requests
// for audio play, stop, resume, seek, drive control and the audio IOCTL
// queries, and each drive's cached state in OURDISCSTATUS.
//
// Built twice from the same sources: the player's library and the test tools'
// (CDLIB_TOOLS=1), which differ in cdclose and in the track play.
#pragma once
#include <cstdint>

#include "platform/dosrt/dos.h"
#include "platform/dosrt/far_record.h"
#include "platform/realmode/cdrom_requests.h"

namespace cdlib {

using pc::far_addr;

// Drive numbers count letters from 0 (A:), as MSCDEX does.
constexpr int DRIVE_LETTERS = 26;

// Bits of a drive's OURDISCSTATUS word.
constexpr int CDVALID = 1;
constexpr int CDPLAYING = 2;
constexpr int CDPAUSED = 4;

extern int OURDISCSTATUS[DRIVE_LETTERS];

// A record local to one call, in DOS memory so that a far pointer reaches it;
// zero-filled, freed at the end of the scope. `at` is 0 when memory ran out.
struct far_local {
    far_addr at = 0;
    explicit far_local(uint32_t bytes);
    ~far_local();
    far_local(const far_local&) = delete;
    far_local& operator=(const far_local&) = delete;
};

// ---- MSCDEX -----------------------------------------------------------------------
int ismscdex();       // the number of CD-ROM drive letters; 0: MSCDEX absent
int getnumcdroms();
int getfirstcdrom();  // 0 = A:
void senddevreq(int drive, far_addr request);

// ---- requests: each returns the request's status word unless stated -------------------
int cdplay(int drive, long start, long count);
int cdstop(int drive);
int cdpause(int drive);
int cdresume(int drive);
int cdseek(int drive, long sector);
int cdreset(int drive);
int cdeject(int drive);
int cdclose(int drive);
int cdlockdoor(int drive, int* door);     // 0, or -1 on an error answer
int cdunlockdoor(int drive, int* door);
int cddevicestatus(int drive, unsigned long* devstat);  // 0 / -1
int cdmediachanged(int drive, int* yesorno);            // 0 / -1; 1 not changed, 0 unknown, -1 changed
int cddiscinfo(int drive, far_addr di);
int cdtrackinfo(int drive, int track, far_addr ti);
int cdqchaninfo(int drive, far_addr qi);
int readupccode(int drive, far_addr upc);
// The audio status word; the resume start and end addresses go to the caller.
int cdaudiostatus(int drive, long* nextstart, long* nextend);
int cdstatus(int drive);     // OURDISCSTATUS after a refresh
int isanaudiocd(int drive);  // 1 when the disc information answers without error in 5 tries
int cdseekmsf(int drive, int min, int sec, int frame);
int cdplaymsf(int drive, int min, int sec, int frame, int lmin, int lsec, int lframe);  // second triple: a length

// ---- conversions -------------------------------------------------------------------------
// redaddr: frame, sec, min, 0 from the low byte; msfaddr: min, sec, frame, 0.
long redtolong(long a);
long longtored(long l);
long msftolong(long a);
int inttobcd(int n);
int bcdtoint(int b);
int fixmsf(int* frame, int* sec, int* min);  // 0, or -1 (values unchanged) when the minutes go negative

// The state a program starts with: every status word 0, no tables.
void reset_library_state();

}  // namespace cdlib
