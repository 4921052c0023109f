// The player: start-up checks, the panel set-up, the event loop that turns
// the clock, the drive, the remote, the mouse and the keyboard into one-letter
// commands, the command state machine, and the commands it runs.
#pragma once
#include <functional>

#include "discdeck/getptr.h"
#include "discdeck/helpscr.h"
#include "platform/dosrt/bios_keys.h"
#include "platform/dosrt/dos.h"

namespace discdeck {

// Exit codes.
constexpr int EXIT_OK = 0;
constexpr int EXIT_NO_MSCDEX = 1;   // also: graphics cannot start
constexpr int EXIT_NO_DRIVE = 2;
constexpr int EXIT_DRIVE_ZERO = 4;

constexpr int KEY_F1_SCAN = dos::key_scan(dos::KEY_F1);

// The player's state, all of it owned by the run.
struct player {
    int ourdrive = 0;
    char cmd = 'S';
    char prevcmd = 'S';   // the command state: 'P', 'U', 'S' or 'E'
    int mode = 0;         // repeat: 0 off, 1 on
    int prevmode = 0;
    int bgntrack = 1;
    int doubledash = 0;
    int doubledashtime = 0;
    unsigned char monitortime = 0;
    int gottensdigit = 0, gotonesdigit = 0;
    int tensdigit = 0, onesdigit = 0;
    int hold = 0;
    int time = 1;
    unsigned char portcmd = 5;
    int pressmse = 1;
    bool mouse = false;  // a mouse driver answered the last reset
    status_clock clock;

    // Records in DOS memory, where the drive's answers land.
    pc::far_addr dinfo = 0;  // discinfo
    pc::far_addr tinfo = 0;  // trackinfo
    pc::far_addr qinfo = 0;  // qchaninfo: also the player's position
    unsigned long devstat = 0;
    int door = 0;
    int yesno = 0;
    remote_link remote;
};

// ---- pure decisions ---------------------------------------------------------------------
// The command of a key read from the keyboard: upper-cased, or for an
// extended key (key 0) its scan code, F1 giving 'H'.
char keycommand(int key, int scan);
// The command of a remote key code; 0 for none.
char remotecommand(int code);
// The fast-forward or rewind step for repeat count `hold`.
int scanstep(int hold);
// Closes the track entry when the disc second has moved on more than 3
// seconds since it opened; `doubledashtime` wraps once near the minute's end.
bool entrytimedout(int monitortime, int& doubledashtime);
// The selected track after a skip or a track key.
int tracklimit(char command, int track, int strk, int ltrk);
// Progress bar width in pixels; -1 while the bar is not drawn (first 5%).
int progresswidth(long present, long total);

// A position while fast-forward or rewind moves it: track, minute, second, frame.
struct scan_position {
    int track = 1, min = 0, sec = 0, frame = 0;
};
enum class scan_move { same_track, next_track, previous_track, track_start };
// Moves `p` by `step` seconds ('F' or 'R'); `frames_of` gives a track's
// length in frames (0 counts as 1). Tells which track the position moved to.
scan_move scanmove(scan_position& p, char command, int step, int ltrk, const std::function<long(int)>& frames_of);

// ---- commands ------------------------------------------------------------------------------
void initqinfo(int track, pc::far_addr qinfo);
int audiocd(pc::far_addr tinfo);
int cmddigit(char c);
int checktracklimit(char command, int track, pc::far_addr dinfo);
long numberofframes(int drive, pc::far_addr tinfo, pc::far_addr dinfo);
void displayinfo(const player& p);

void playcd(int drive, int track);
void playcdmsf(int drive, int track, pc::far_addr qinfo);
void pausecd(int drive);
void resumecd(int drive);
void seekcd(int drive, pc::far_addr qinfo);
void resetcd(int drive);
void stopcd(int drive);
void ejectcd(int drive);
void closecd(int drive);

char checkfbprevcmd(player& p, char prevcmd, int track);
char chkplayprevcmd(player& p, char prevcmd, int track);
char chkpauseprevcmd(player& p, char prevcmd);
int chkfblimit(player& p, char command, int track, int step);
int init_to_first_trk(player& p);
char aftereject(player& p);

// One pass of the event loop; false once the player quits.
bool loop_pass(player& p);
// Dispatches p.cmd.
void dispatch(player& p);

// The program: start-up checks, the run, the exit code.
int discdeck_main();

}  // namespace discdeck
