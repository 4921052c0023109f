/*
 * Runs a CD player panel as a polled state machine. A pass checks the disc, refreshes the
 * position, redraws what changed, takes a command from remote, mouse or keyboard, and dispatches
 * it as a letter in cmd, with prevcmd as the state it starts from. The position, track and disc
 * records sit in DOS memory and are shared through the player, so the order in which they are
 * refreshed matters. Key mapping, track limits and scan arithmetic are separate functions that
 * touch neither drive nor screen. While no audio disc is in, aftereject runs a waiting loop of its
 * own.
 */
#include "discdeck/cdplay.h"

#include <cctype>
#include <cstdlib>

#include "cdlib/cdmaster.h"
#include "cdlib/cdrom.h"
#include "discdeck/errhlp.h"
#include "discdeck/msespl.h"
#include "discdeck/screen.h"
#include "platform/dosrt/cd_address.h"
#include "platform/dosrt/dos.h"
#include "platform/doslib/vgalib/vgalib.h"
#include "platform/realmode/cdrom_requests.h"

namespace discdeck {

namespace {

constexpr uint8_t DATA_TRACK = 0x40;
constexpr int DOOR_OPEN = 1;  // device status bit 0
// From this second on, an entry's start is moved back a minute and no timeout is declared; see
// entrytimedout.
constexpr int TIMEOUT_WRAP_SECOND = 53;

// Remote key codes the loops read themselves.
constexpr int REMOTE_EJECT = 2, REMOTE_SKIPF = 6, REMOTE_SKIPB = 7, REMOTE_FF = 8, REMOTE_REW = 9;

// The player's position in qinfo.
int qtrack(const player& p) { return int(dos::peek_field(p.qinfo, cdreq::qchaninfo::track)); }
int qmin(const player& p) { return int(dos::peek_field(p.qinfo, cdreq::qchaninfo::minute)); }
int qsec(const player& p) { return int(dos::peek_field(p.qinfo, cdreq::qchaninfo::second)); }
int qframe(const player& p) { return int(dos::peek_field(p.qinfo, cdreq::qchaninfo::frame)); }
long qframes(const player& p) { return dos::msf_frames(qmin(p), qsec(p), qframe(p)); }

int strk(const player& p) { return int(dos::peek_field(p.dinfo, cdreq::discinfo::low_track)); }
int ltrk(const player& p) { return int(dos::peek_field(p.dinfo, cdreq::discinfo::high_track)); }
int ttrack(const player& p) { return int(dos::peek_field(p.tinfo, cdreq::trackinfo::track)); }

// Judges by dinfo, so the answer is only as fresh as the last cddiscinfo call.
bool on_disc(const player& p, int track) { return track >= strk(p) && track <= ltrk(p); }

// The Q-channel into qinfo; its track arrives in BCD.
void readqchannel(player& p) {
    cdlib::cdqchaninfo(p.ourdrive, p.qinfo);
    // The track is put back in binary because the range checks, the display and the seeks read it
    // as a plain number. Convert once per read: BCD 12h becomes 12, and a second conversion would
    // spoil it.
    dos::poke_field(p.qinfo, cdreq::qchaninfo::track, uint32_t(cdlib::bcdtoint(qtrack(p)) & 0xFF));
}

void readtrack(player& p, int track) { cdlib::cdtrackinfo(p.ourdrive, track, p.tinfo); }

void show(char command) {
    clearmsgpanelcmd();
    showmsgpanelcmd(command);
}

void drawmodearrow(int mode) {
    clearmode();
    if (mode == 1) drawcircleplay();
    else drawstraightplay();
}

void closeentry(player& p) {
    p.doubledash = 0;
    p.gottensdigit = 0;
    p.gotonesdigit = 0;
}

// displayinfo writes the track digits, which would wipe out the dashes or the first digit of an
// entry the user is still typing.
void display_unless_entry(const player& p) {
    if (!p.doubledash) displayinfo(p);
}

// A drive command inside a table of contents; nothing at all without one.
template <typename F>
void with_toc(int drive, F command) {
    // A failed table skips the command silently, including the button highlight that callers put
    // inside it, so the panel does not light a button for a command that was not sent.
    if (!cdlib::createaudiotoc(drive)) return;
    command();
    cdlib::destroyaudiotoc(drive);
}

int read_key_upper(int* scan) {
    // An extended key arrives as 0 followed by its scan code. The second read must happen here, or
    // the scan code would be taken for an ordinary key on the next call.
    int key = dos::getch();
    *scan = key == 0 ? dos::getch() : 0;
    return std::toupper(key);
}

// ---- scan and skip --------------------------------------------------------------------

void scan(player& p) {
    // Scanning starts from a playing disc only. Stopped, paused or ejected, the command just
    // settles on 'S'.
    if (p.prevcmd == 'S' || p.prevcmd == 'U' || p.prevcmd == 'E') {
        p.cmd = p.prevcmd = 'S';
        return;
    }
    char command = p.cmd;
    p.hold = 1;
    cdlib::cdstop(p.ourdrive);
    show(command);
    if (command == 'F') highlightff();
    else highlightrew();
    int code = 0;
    do {
        ++p.hold;
        // The step grows while the key is held. hold is already 2 on the first pass, so 19 passes
        // move 2 seconds each, the next 9 move 10, and from hold 30 on each moves 30.
        p.time = scanstep(p.hold);
        // Auto-repeat can queue keys faster than the passes consume them. Dropping them now and
        // then keeps the scan from running on long after the key is released.
        if (p.hold % 20 == 0) dos::flush_keyboard();
        if (dos::kbhit()) {
            int scan_code = 0;
            int key = read_key_upper(&scan_code);
            command = (key == 'F' || key == 'R') ? char(key) : 'P';
        }
        code = pollremote(p.remote);
        if (code == REMOTE_FF) command = 'F';
        if (code == REMOTE_REW) command = 'R';
        // Rewinding in the first three seconds of track 1 has nowhere left to go, so it becomes a
        // stop. Otherwise chkfblimit moves the position in qinfo and returns the selected track.
        if (command == 'R' && qtrack(p) == 1 && qmin(p) == 0 && qsec(p) < 3) command = 'S';
        else p.bgntrack = chkfblimit(p, command, p.bgntrack, p.time);
        // The track is pulled back onto the disc before displayinfo, which draws nothing for a
        // track outside the range.
        if (qtrack(p) > ltrk(p)) {
            command = 'S';
            dos::poke_field(p.qinfo, cdreq::qchaninfo::track, uint32_t(ltrk(p)));
        }
        displayinfo(p);
        dos::delay(100);
    } while (dos::kbhit() || code == REMOTE_FF || code == REMOTE_REW);

    // A scan that ran off either end returns to track 1. With repeat off it stops there; with
    // repeat on it falls through and plays from the zeroed position.
    if (command == 'S') {
        p.bgntrack = 1;
        initqinfo(1, p.qinfo);
        readtrack(p, 1);
        if (p.mode == 0) {
            stopcd(p.ourdrive);
            p.cmd = p.prevcmd = 'S';
            dos::delay(10);
            show('S');
            dos::delay(10);
            return;
        }
    }
    if (p.prevcmd == 'S') playcd(p.ourdrive, p.bgntrack);
    else playcdmsf(p.ourdrive, p.bgntrack, p.qinfo);
    displayinfo(p);
    p.cmd = 'P';
    dos::delay(10);
    show('P');
}

// Steps through tracks while the key or remote button repeats, changing only the selection and the
// display. The drive seeks once, after the last step, and checkfbprevcmd then plays or stops
// according to the state before the skip.
void skip(player& p) {
    char command = p.cmd;
    cdlib::cdstop(p.ourdrive);
    show(command);
    int code = 0;
    do {
        if (dos::kbhit()) {
            int scan_code = 0;
            int key = read_key_upper(&scan_code);
            command = (key == 'K' || key == 'B') ? char(key) : 'P';
        }
        code = pollremote(p.remote);
        if (code == REMOTE_SKIPF) command = 'K';
        if (code == REMOTE_SKIPB) command = 'B';
        p.bgntrack = checktracklimit(command, p.bgntrack, p.dinfo);
        initqinfo(p.bgntrack, p.qinfo);
        displayinfo(p);
        dos::delay(100);
    } while (dos::kbhit() || code == REMOTE_SKIPF || code == REMOTE_SKIPB);
    seekcd(p.ourdrive, p.qinfo);
    p.cmd = checkfbprevcmd(p, p.prevcmd, p.bgntrack);
    displayinfo(p);
}

void eject_and_wait(player& p) {
    dos::delay(100);
    dos::delay(100);
    stopcd(p.ourdrive);
    // The tray is opened here only for an audio disc. With no disc or a data disc the code goes
    // straight to the wait, where the user decides about the tray.
    if (cdlib::isanaudiocd(p.ourdrive) && audiocd(p.tinfo)) {
        show('E');
        update(p.remote, cdlib::inttobcd(qsec(p)), cdlib::inttobcd(qmin(p)), cdlib::inttobcd(qtrack(p)),
               REMOTE_SHOW_EJECT);
        dos::delay(50);
        ejectcd(p.ourdrive);
        dos::delay(100);
    }
    // Track 0 and a zeroed track record mark that no disc is selected, so nothing of the old
    // disc's position is carried into the wait.
    p.bgntrack = 0;
    initqinfo(0, p.qinfo);
    dos::poke_field(p.tinfo, cdreq::trackinfo::track, 0);
    dos::poke_field(p.tinfo, cdreq::trackinfo::minute, 0);
    dos::poke_field(p.tinfo, cdreq::trackinfo::second, 0);
    clearpanel();
    cleartimemonitor();
    clearmode();
    p.cmd = aftereject(p);
    drawmodearrow(p.mode);
}

// To the selected track's start, playing on when the drive played.
void gototrack(player& p) {
    initqinfo(p.bgntrack, p.qinfo);
    readtrack(p, p.bgntrack);
    seekcd(p.ourdrive, p.qinfo);
    if (p.prevcmd == 'P') playcd(p.ourdrive, p.bgntrack);
    else stopcd(p.ourdrive);
    displayinfo(p);
}

// A digit of an open track entry.
void entrydigit(player& p) {
    int d = cmddigit(p.cmd);
    // The first digit is the tens, so a single-digit track needs a leading zero: '0' then '7'
    // gives 0 * 10 + 7 = 7. Until the second digit arrives, the entry stays open across passes.
    if (p.gottensdigit) {
        p.onesdigit = d;
        p.gotonesdigit = 1;
        printLCDno(d, LCD_TRACK_UNITS);
    } else {
        p.tensdigit = d;
        p.gottensdigit = 1;
        printLCDno(d, LCD_TRACK_TENS);
    }
    if (p.gottensdigit && p.gotonesdigit) {
        p.bgntrack = p.tensdigit * 10 + p.onesdigit;
        closeentry(p);
        // A track the disc lacks (above the last or below the first) keeps the current one.
        if (!on_disc(p, p.bgntrack)) {
            p.bgntrack = ttrack(p);
            cdlib::cdpause(p.ourdrive);
            dos::delay(100);
            if (p.prevcmd == 'P') cdlib::cdresume(p.ourdrive);
        } else {
            gototrack(p);
        }
    }
    // The digit itself must not reach dispatch, which would take it as a one-key track choice.
    // Handing over 'P' after 'P', or 'S' after 'S', makes dispatch do nothing.
    p.cmd = p.prevcmd;
}

// The disc state of a pass: no disc or a data disc hands 'E' to the dispatch;
// a changed disc starts over at track 1, stopped.
void checkdisc(player& p) {
    if (!cdlib::isanaudiocd(p.ourdrive)) {
        // pressmse makes readinput report a command without waiting for a key, so the 'E' set here
        // gets to dispatch and starts the wait for a disc.
        p.pressmse = 1;
        p.cmd = 'E';
        clearmode();
        clearpanel();
        clearallbuttonhighlight();
        show(' ');
        return;
    }
    // audiocd judges whichever track tinfo holds, so track 1 is read first. A disc whose first
    // track is data therefore counts as a data disc.
    readtrack(p, 1);
    if (!audiocd(p.tinfo)) {
        clearpanel();
        clearallbuttonhighlight();
        clearmsgpanelcmd();
        p.pressmse = 1;
        p.cmd = 'E';
        return;
    }
    // Both tests are needed: the call must succeed, and only the answer -1 counts as a changed
    // disc. Position and disc range are then read anew, since the old ones describe another disc.
    if (cdlib::cdmediachanged(p.ourdrive, &p.yesno) == 0 && p.yesno == -1) {
        p.bgntrack = 1;
        readtrack(p, 1);
        initqinfo(1, p.qinfo);
        readqchannel(p);
        cdlib::cddiscinfo(p.ourdrive, p.dinfo);
        p.cmd = p.prevcmd = 'S';
        drawmodearrow(p.mode);
        clearmsgpanelcmd();
        dos::delay(10);
        showmsgpanelcmd('S');
    }
    dos::delay(10);
    display_unless_entry(p);
}

// The end of the disc: back to track 1, stopped or (repeat on) playing.
void checkdiscend(player& p) {
    if (on_disc(p, qtrack(p))) return;
    dos::poke_field(p.tinfo, cdreq::trackinfo::track, 1);
    p.bgntrack = 1;
    initqinfo(1, p.qinfo);
    // Nothing was playing, or checkdisc has already claimed this pass, so resetting the position
    // is enough and the drive is left alone.
    if (p.prevcmd == 'S' || p.prevcmd == 'E' || p.pressmse == 1) return;
    seekcd(p.ourdrive, p.qinfo);
    if (p.mode == 0) {
        stopcd(p.ourdrive);
        p.cmd = p.prevcmd = 'S';
    } else {
        playcd(p.ourdrive, 1);
        p.cmd = 'P';
        // The pair 'P' after 'S' looks like a fresh start to dispatch, so chkplayprevcmd starts
        // track 1 in this same pass. In the stopped branch, 'S' after 'S' does nothing.
        p.prevcmd = 'S';
    }
    p.pressmse = 1;
    readtrack(p, 1);
    show(p.cmd);
    display_unless_entry(p);
}

// Remote, mouse and keyboard; false when the pass has no command.
bool readinput(player& p) {
    dos::delay(100);
    int code = pollremote(p.remote);
    dos::delay(100);
    if (code != 0) {
        p.pressmse = 1;
        p.portcmd = uint8_t(code);
        // A code without a letter leaves cmd as it was, but the pass still counts as having input.
        if (char c = remotecommand(code)) p.cmd = c;
    }
    mouse_presses left = mousepresses(p.mouse, 0);
    if (left.count > 0) {
        if (char c = panelhit(left.x, left.y)) {
            p.cmd = c;
            p.pressmse = 1;
        } else {
            // A click beside the buttons also withdraws the claim made earlier in the pass, and
            // the keyboard is asked instead.
            p.pressmse = 0;
        }
    }
    if (mousepresses(p.mouse, 1).count > 0) {
        p.cmd = 'H';
        p.pressmse = 1;
    }
    if (p.pressmse == 0) {
        if (!dos::kbhit()) return false;
        int scan_code = 0;
        int key = read_key_upper(&scan_code);
        p.cmd = keycommand(key, scan_code);
    }
    return true;
}

}  // namespace

// ---- pure decisions ----------------------------------------------------------------------

char keycommand(int key, int scan) {
    if (key != 0) return char(std::toupper(key));
    // Other extended keys pass their raw scan code on as a letter, without upper-casing, so a scan
    // code equal to a command letter acts as that command.
    return scan == KEY_F1_SCAN ? 'H' : char(scan);
}

char remotecommand(int code) {
    // Indexed by the remote's code, so it must stay in step with the REMOTE_ constants: 2 is 'E',
    // 6 and 7 are 'K' and 'B', 8 and 9 are 'F' and 'R'. A 0 entry means no command.
    static constexpr char COMMANDS[] = {0, 0, 'E', 'P', 'U', 'S', 'K', 'B', 'F', 'R', 'M', 'M'};
    if (code < 0 || code >= int(sizeof COMMANDS)) return 0;
    return COMMANDS[code];
}

int scanstep(int hold) {
    if (hold <= 20) return 2;
    if (hold < 30) return 10;
    return 30;
}

bool entrytimedout(int monitortime, int& doubledashtime) {
    // Seconds wrap at 60, so a late start is moved below zero, and the change is kept in the
    // caller's variable. Dashes opened at 58 become -2: at second 1 the distance is 3 and the
    // entry stays open, at second 2 it is 4 and the entry closes. From 53 up no timeout is
    // declared, because 59 against -2 would look like 61 seconds.
    if (doubledashtime >= TIMEOUT_WRAP_SECOND) doubledashtime -= 60;
    return std::abs(monitortime - doubledashtime) > 3 && monitortime < TIMEOUT_WRAP_SECOND;
}

// 'K' and 'B' wrap around the disc: past the last track comes the first, and before the first
// comes the last. A digit above the last track keeps the current one, so '7' on a five-track disc
// changes nothing. Any other command gives 1.
int tracklimit(char command, int track, int strk, int ltrk) {
    switch (command) {
    case 'K': return track + 1 > ltrk ? strk : track + 1;
    case 'B': return track - 1 < strk ? ltrk : track - 1;
    case '1': return 1;
    default: break;
    }
    if (command >= '2' && command <= '9') return ltrk >= command - '0' ? command - '0' : track;
    return 1;
}

int progresswidth(long present, long total) {
    // Zeros are raised to 1, which keeps the division defined when the length could not be read.
    if (present == 0) present = 1;
    if (total == 0) total = 1;
    double ratio = double(present) / double(total);
    // Below a twentieth no bar is drawn, and -1 says so. Halfway, 4500 of 9000 frames, gives 25;
    // from 98 percent on the width stays at 49.
    if (ratio < 0.05) return -1;
    double width = ratio * 50;
    return width >= 49 ? 49 : int(width);
}

// Moves the position by one step and reports whether a track boundary was crossed. Lengths come
// through frames_of, which is asked only for the track needed; a length of 0 is taken as 1 so that
// the last-second arithmetic never goes negative.
scan_move scanmove(scan_position& p, char command, int step, int ltrk, const std::function<long(int)>& frames_of) {
    auto length = [&](int track) {
        long total = frames_of(track);
        return total == 0 ? 1 : total;
    };
    // The last second is that of the last frame, hence total - 1: for 13500 frames, 13499 / 4500
    // is minute 2 and 13499 / 75 - 120 is second 59. The frame field is left as it was.
    auto last_second = [&](long total) {
        p.min = int((total - 1) / dos::CD_FRAMES_PER_MINUTE);
        p.sec = int((total - 1) / dos::CD_FRAMES_PER_SECOND - long(p.min) * 60);
    };
    auto track_start = [&](int track) { p = scan_position{track, 0, 0, 0}; };

    scan_move moved = scan_move::same_track;
    if (command == 'F') {
        // The seconds may pass 59 until the loop below carries them: 1:55 plus 10 is 1:65 during
        // the comparison and 2:05 afterwards.
        p.sec += step;
        long present = dos::msf_frames(p.min, p.sec, p.frame);
        long total = length(p.track);
        // The last track has no successor, so the position is held at its final second and the
        // move still counts as same_track.
        if (p.track == ltrk) {
            if (present >= total) last_second(total);
        } else if (present >= total) {
            track_start(p.track + 1);
            moved = scan_move::next_track;
        }
        while (p.sec >= 60) {
            p.sec -= 60;
            ++p.min;
        }
    } else if (command == 'R') {
        p.sec -= step;
        // Under two seconds from the start counts as having left the track: 0:03 less 2 is 0:01,
        // which lands on the previous track's last second, or on the start of track 1.
        if (p.min == 0 && p.sec < 2) {
            if (p.track > 1) {
                --p.track;
                last_second(length(p.track));
                moved = scan_move::previous_track;
            } else {
                track_start(1);
                moved = scan_move::track_start;
            }
        } else {
            // One borrow is enough because scanstep gives at most 30 seconds: 1:05 less 30 is
            // 1:-25, then 0:35.
            if (p.sec < 0 && p.min >= 1) {
                --p.min;
                p.sec += 60;
            }
            // Closer to the start of track 1 than another step, the position snaps to zero: at
            // step 10, 0:18 becomes 0:08 and then 0:00.
            if (p.track == 1 && p.min == 0 && p.sec < step) {
                track_start(1);
                moved = scan_move::track_start;
            }
        }
    }
    return moved;
}

// ---- commands ------------------------------------------------------------------------------

void initqinfo(int track, pc::far_addr qinfo) {
    dos::poke_field(qinfo, cdreq::qchaninfo::track, uint32_t(track) & 0xFF);
    dos::poke_field(qinfo, cdreq::qchaninfo::minute, 0);
    dos::poke_field(qinfo, cdreq::qchaninfo::second, 0);
    dos::poke_field(qinfo, cdreq::qchaninfo::frame, 0);
}

int audiocd(pc::far_addr tinfo) { return (dos::peek_field(tinfo, cdreq::trackinfo::control) & DATA_TRACK) ? 0 : 1; }

int cmddigit(char c) { return c - '0'; }

int checktracklimit(char command, int track, pc::far_addr dinfo) {
    if (command == 'K') highlightskipf();
    if (command == 'B') highlightskipb();
    return tracklimit(command, track, int(dos::peek_field(dinfo, cdreq::discinfo::low_track)),
                      int(dos::peek_field(dinfo, cdreq::discinfo::high_track)));
}

long numberofframes(int drive, pc::far_addr tinfo, pc::far_addr dinfo) {
    long frames = 0;
    with_toc(drive, [&] {
        frames = cdlib::gettrackframes(drive, int(dos::peek_field(tinfo, cdreq::trackinfo::track)));
        // When no track length is available, it is worked out as lead-out minus track start. The
        // addresses pack minute, second and frame in bytes from bit 16 down. Lead-out 48:20:05 and
        // start 45:10:00 give (3 * 60 + 20 - 10) * 75 + 5 = 14255. Without a table of contents the
        // result stays 0.
        if (frames != -1) return;
        uint32_t leadout = dos::peek_field(dinfo, cdreq::discinfo::leadout);
        uint32_t start = dos::peek_field(tinfo, cdreq::trackinfo::start);
        auto part = [](uint32_t red, int shift) { return long((red >> shift) & 0xFF); };
        frames = ((part(leadout, 16) - part(start, 16)) * 60 + part(leadout, 8) - part(start, 8)) *
                     dos::CD_FRAMES_PER_SECOND +
                 part(leadout, 0) - part(start, 0);
    });
    return frames;
}

// The bar compares the position in qinfo with the length of the track in tinfo, so both must
// describe the same track when this is called. It also reports to the remote and waits 50 ms,
// which slows any loop that calls it.
void displayinfo(const player& p) {
    int track = qtrack(p);
    if (!on_disc(p, track)) return;
    int last = ltrk(p);
    printLCDno(last / 10, LCD_LAST_TENS);
    printLCDno(last % 10, LCD_LAST_UNITS);
    printLCDno(track / 10, LCD_TRACK_TENS);
    printLCDno(track % 10, LCD_TRACK_UNITS);
    printLCDno(qmin(p) / 10, LCD_MIN_TENS);
    printLCDno(qmin(p) % 10, LCD_MIN_UNITS);
    printLCDno(qsec(p) / 10, LCD_SEC_TENS);
    printLCDno(qsec(p) % 10, LCD_SEC_UNITS);

    int width = progresswidth(qframes(p), numberofframes(p.ourdrive, p.tinfo, p.dinfo));
    cleartimemonitor();
    vgalib::set_fill_style(vgalib::SOLID_FILL, COLOUR_LIT);
    if (width >= 0) vgalib::bar(531, 160, 531 + width, 165);

    update(p.remote, cdlib::inttobcd(qsec(p)), cdlib::inttobcd(qmin(p)), cdlib::inttobcd(track), REMOTE_SHOW_RUNNING);
    dos::delay(50);
}

void playcd(int drive, int track) {
    with_toc(drive, [&] {
        cdlib::playcdtrack(drive, track, 0, cdlib::PLAY_TO_LEADOUT);
        highlightplay();
    });
}

void playcdmsf(int drive, int track, pc::far_addr qinfo) {
    // The offset is in whole seconds, so 2:05 gives 125 and the frames are dropped.
    int offset = int(dos::peek_field(qinfo, cdreq::qchaninfo::minute)) * 60 +
                 int(dos::peek_field(qinfo, cdreq::qchaninfo::second));
    with_toc(drive, [&] {
        cdlib::playcdtrack(drive, track, offset, cdlib::PLAY_TO_LEADOUT);
        highlightplay();
    });
}

void pausecd(int drive) {
    with_toc(drive, [&] {
        cdlib::cdpause(drive);
        highlightpause();
    });
}

void resumecd(int drive) {
    with_toc(drive, [&] {
        cdlib::cdresume(drive);
        highlightplay();
    });
}

void seekcd(int drive, pc::far_addr qinfo) {
    with_toc(drive, [&] { cdlib::seektotrack(drive, int(dos::peek_field(qinfo, cdreq::qchaninfo::track))); });
}

void resetcd(int drive) {
    with_toc(drive, [&] { cdlib::cdreset(drive); });
}

void stopcd(int drive) {
    with_toc(drive, [&] {
        cdlib::cdstop(drive);
        highlightstop();
    });
}

void ejectcd(int drive) {
    cdlib::cdeject(drive);
    highlighteject();
}

void closecd(int drive) { cdlib::cdclose(drive); }

// Returns the state that becomes cmd. Only a drive that was playing plays on; any other earlier
// state ends stopped.
char checkfbprevcmd(player& p, char prevcmd, int track) {
    cdlib::cdseek(p.ourdrive, 0);
    if (prevcmd == 'P') {
        playcd(p.ourdrive, track);
        show('P');
        return 'P';
    }
    stopcd(p.ourdrive);
    show('S');
    return 'S';
}

// From 'E' or 'S' playback starts at the given track, and from 'U' it resumes where it paused.
// After 'P' nothing is sent, so a repeated play command does not restart the track.
char chkplayprevcmd(player& p, char prevcmd, int track) {
    if (prevcmd == 'E' || prevcmd == 'S') {
        show('P');
        cdlib::cdseek(p.ourdrive, 0);
        initqinfo(track, p.qinfo);
        playcd(p.ourdrive, track);
        dos::poke_field(p.qinfo, cdreq::qchaninfo::track, uint32_t(track) & 0xFF);
    } else if (prevcmd == 'U') {
        show('P');
        resumecd(p.ourdrive);
    }
    return 'P';
}

// Pause works as a toggle: 'P' pauses and 'U' resumes. A stopped or ejected drive stays at 'S',
// since there is nothing to pause.
char chkpauseprevcmd(player& p, char prevcmd) {
    dos::delay(10);
    switch (prevcmd) {
    case 'P':
        show('U');
        pausecd(p.ourdrive);
        return 'U';
    case 'U':
        show('P');
        resumecd(p.ourdrive);
        return 'P';
    case 'E':
    case 'S': return 'S';
    default: return 'U';
    }
}

int chkfblimit(player& p, char command, int track, int step) {
    if (command != 'F' && command != 'R') return qtrack(p);
    scan_position pos{qtrack(p), qmin(p), qsec(p), qframe(p)};
    auto frames_of = [&](int t) {
        // Asking for another track's length reloads tinfo. On a step back this leaves the record
        // on the new track, as displayinfo needs; on a step forward no length of the new track is
        // asked for, so it is read explicitly below.
        if (t != ttrack(p)) readtrack(p, t);
        return numberofframes(p.ourdrive, p.tinfo, p.dinfo);
    };
    scan_move moved = scanmove(pos, command, step, ltrk(p), frames_of);
    if (moved == scan_move::next_track) {
        seekcd(p.ourdrive, p.qinfo);
        readtrack(p, pos.track);
    }
    dos::poke_field(p.qinfo, cdreq::qchaninfo::track, uint32_t(pos.track) & 0xFF);
    dos::poke_field(p.qinfo, cdreq::qchaninfo::minute, uint32_t(pos.min) & 0xFF);
    dos::poke_field(p.qinfo, cdreq::qchaninfo::second, uint32_t(pos.sec) & 0xFF);
    dos::poke_field(p.qinfo, cdreq::qchaninfo::frame, uint32_t(pos.frame) & 0xFF);
    // Scanning forward within a track keeps the caller's selection; crossing a boundary, or
    // rewinding, takes the track of the new position.
    if (command == 'F') return moved == scan_move::next_track ? pos.track : track;
    return pos.track;
}

int init_to_first_trk(player& p) {
    show('S');
    stopcd(p.ourdrive);
    initqinfo(1, p.qinfo);
    readtrack(p, 1);
    return 1;
}

// Polls until an audio disc is found or the user quits. A found disc is left stopped at track 1
// and gives 'S'. shown remembers what the panel displays, so the screen and remote are updated on
// a change and not on every poll.
char aftereject(player& p) {
    char result = 'E';
    // What the panel shows of the wait; redrawn whenever the drive shows something else.
    enum class tray_view { unshown, tray_open, no_disc, data_disc };
    tray_view shown = tray_view::unshown;
    int found = 0;
    bool tray_closed = false;
    clearcolon();
    clearmsgpanelcmd();
    showmsgpanelcmd(' ');
    clearallbuttonhighlight();
    cdlib::cdlockdoor(p.ourdrive, &p.door);

    while (found == 0 && result != 'Q') {
        char before_help = result;
        cdlib::cddevicestatus(p.ourdrive, &p.devstat);
        refreshclock(p.clock);
        if (p.devstat & DOOR_OPEN) {
            tray_closed = false;
            if (shown != tray_view::tray_open) {
                if (shown != tray_view::unshown) clearpanel();  // no disc's LCD
                highlighteject();
                show('T');
                shown = tray_view::tray_open;
            }
        } else {
            tray_closed = true;
            found = cdlib::isanaudiocd(p.ourdrive);
            if (!found) {
                if (shown != tray_view::no_disc) {
                    clearallbuttonhighlight();
                    show(' ');
                    drawLCDnocd();
                    dos::delay(100);
                    update(p.remote, qsec(p), qmin(p), qtrack(p), REMOTE_SHOW_NO_DISC);
                    shown = tray_view::no_disc;
                    dos::delay(100);
                }
            } else {
                readtrack(p, 1);
                // found is taken back to 0 for a data disc, so the loop goes on waiting while the
                // panel says what is in the tray.
                found = audiocd(p.tinfo);
                if (found) {
                    found = cdlib::cdtrackinfo(p.ourdrive, 1, p.tinfo);
                    clearpanel();
                    init_to_first_trk(p);
                    result = 'S';
                    p.mouse = setupmouse();
                } else if (shown != tray_view::data_disc) {
                    clearpanel();
                    clearallbuttonhighlight();
                    show('N');
                    shown = tray_view::data_disc;
                }
            }
        }

        bool input = false;
        dos::delay(100);
        if (pollremote(p.remote) == REMOTE_EJECT) {
            input = true;
            result = 'E';
        }
        if (mousepresses(p.mouse, 1).count > 0) {
            input = true;
            result = 'H';
        }
        mouse_presses left = mousepresses(p.mouse, 0);
        if (left.count > 0) {
            input = true;
            char hit = panelhit(left.x, left.y);
            if (hit == 'Q' || hit == 'E') result = hit;
            else input = false;
        }
        if (!dos::kbhit() && !input) continue;
        if (dos::kbhit()) {
            int scan_code = 0;
            int key = read_key_upper(&scan_code);
            result = keycommand(key, scan_code);
        }
        if (result == 'Q') return 'Q';
        if (result == 'E') {
            // Forgetting the view forces a redraw once the tray has moved, even if the drive then
            // reports the same state as before.
            shown = tray_view::unshown;
            clearpanel();
            clearcolon();
            show('E');
            dos::delay(100);
            // The door has to be unlocked before the tray can open. It is locked again after a
            // pause that lets the tray move. The same command closes an open tray and opens a
            // closed one.
            cdlib::cdunlockdoor(p.ourdrive, &p.door);
            if (!tray_closed) closecd(p.ourdrive);
            else ejectcd(p.ourdrive);
            dos::delay(300);
            cdlib::cdlockdoor(p.ourdrive, &p.door);
        } else if (result == 'H') {
            help(p.clock, p.mouse);
            // Help is not a state, so the result from before it is restored.
            result = before_help;
        }
    }
    return result;
}

// ---- the command state machine --------------------------------------------------------------

void dispatch(player& p) {
    switch (p.cmd) {
    case 'P': p.cmd = chkplayprevcmd(p, p.prevcmd, p.bgntrack); break;
    case 'U': p.cmd = chkpauseprevcmd(p, p.prevcmd); break;
    case 'S':
        // Stopping twice would send the drive back to the track's start again for nothing.
        if (p.prevcmd == 'S') break;
        show('S');
        stopcd(p.ourdrive);
        initqinfo(p.bgntrack, p.qinfo);
        readtrack(p, p.bgntrack);
        seekcd(p.ourdrive, p.qinfo);
        displayinfo(p);
        break;
    case 'E': eject_and_wait(p); break;
    case 'F':
    case 'R': scan(p); break;
    case 'K':
    case 'B': skip(p); break;
    case 'M':
        clearmode();
        if (p.prevmode == 1) {
            p.mode = 0;
            drawstraightplay();
        } else {
            p.mode = 1;
            drawcircleplay();
        }
        p.prevmode = p.mode;
        displayinfo(p);
        dos::delay(300);
        p.cmd = p.prevcmd;
        showmsgpanelcmd(p.cmd);
        displayinfo(p);
        break;
    case 'H':
        help(p.clock, p.mouse);
        p.cmd = p.prevcmd;
        break;
    case '-':
        p.doubledash = 1;
        // The entry is timed by the second shown from the disc, not the wall clock, so it does not
        // age while that second stands still.
        p.doubledashtime = p.monitortime;
        printLCDno(LCD_DASH, LCD_TRACK_UNITS);
        printLCDno(LCD_DASH, LCD_TRACK_TENS);
        p.cmd = p.prevcmd;
        break;
    case 'Q': break;
    default:
        if (p.cmd >= '1' && p.cmd <= '9') {
            // A digit above the last track yields the current track, which gototrack then starts
            // over.
            p.bgntrack = checktracklimit(p.cmd, p.bgntrack, p.dinfo);
            gototrack(p);
            p.cmd = p.prevcmd;
            dos::delay(1000);
        } else {
            p.cmd = p.prevcmd;
        }
        break;
    }
}

// Makes one round and returns false only for quit. The order matters: disc checks come first
// because they may replace the position and claim the pass, and input comes last so that a command
// acts on fresh records.
bool loop_pass(player& p) {
    refreshclock(p.clock);
    if (p.doubledash == 1 && entrytimedout(p.monitortime, p.doubledashtime)) closeentry(p);
    cdlib::cdlockdoor(p.ourdrive, &p.door);
    p.pressmse = 0;

    checkdisc(p);
    checkdiscend(p);

    readtrack(p, qtrack(p));
    cdlib::cddiscinfo(p.ourdrive, p.dinfo);
    if (p.prevcmd == 'P') {
        readqchannel(p);
        // A track outside the disc's range gets one more read, so that a single bad answer is less
        // likely to be taken for the end of the disc by the next pass.
        if (!on_disc(p, qtrack(p))) readqchannel(p);
    }
    // The drive has run into another track since the last pass. The new number is shown from
    // second 0 for a moment; bgntrack catches up only further down, because this test depends on
    // the difference.
    if (p.prevcmd != 'U' && p.cmd != 'E' && qtrack(p) != p.bgntrack) {
        readtrack(p, qtrack(p));
        dos::poke_field(p.qinfo, cdreq::qchaninfo::second, 0);
        display_unless_entry(p);
        dos::delay(1000);
    }
    // Redraws only when the second has changed, as displayinfo is slow.
    if (qsec(p) != p.monitortime && p.cmd != 'E') {
        display_unless_entry(p);
        p.monitortime = uint8_t(qsec(p));
    }
    // While playing, the colon blinks once a second: lit for frames 0 to 50 and dark for 51 to 74.
    bool colon_dark = p.cmd == 'E' || (qframe(p) > 50 && p.prevcmd == 'P');
    vgalib::set_colour(colon_dark ? COLOUR_BLACK : COLOUR_LIT);
    drawcolon();
    if (p.cmd == 'P' && qtrack(p) != p.bgntrack) p.bgntrack = qtrack(p);

    if (readinput(p)) {
        // Any command other than a digit abandons an open entry and is then carried out as usual.
        if (p.doubledash == 1) {
            if (p.cmd >= '0' && p.cmd <= '9') entrydigit(p);
            else closeentry(p);
        }
        char dispatched = p.cmd;
        dispatch(p);
        if (p.cmd == 'Q') return false;
        if (dispatched == 'E') return true;  // the tray wait's result is no state of its own
    }
    // Also reached without input, so a state set by the disc checks becomes the starting point of
    // the next pass.
    p.prevcmd = p.cmd;
    return true;
}

namespace {

// The records the loop owns, in DOS memory where the drive's answers land.
struct player_records {
    player& p;
    explicit player_records(player& owner) : p(owner) {
        p.dinfo = zeroed(cdreq::discinfo::BYTES);
        p.tinfo = zeroed(cdreq::trackinfo::BYTES);
        p.qinfo = zeroed(cdreq::qchaninfo::BYTES);
    }
    static pc::far_addr zeroed(uint16_t bytes) {
        pc::far_addr r = dos::far_malloc(bytes);
        if (r) dos::far_fill(r, 0, bytes);
        return r;
    }
    ~player_records() {
        for (pc::far_addr r : {p.dinfo, p.tinfo, p.qinfo})
            if (r) dos::far_free(r);
        p.dinfo = p.tinfo = p.qinfo = 0;
    }
    bool ok() const { return p.dinfo && p.tinfo && p.qinfo; }
    player_records(const player_records&) = delete;
    player_records& operator=(const player_records&) = delete;
};

void clear_text_screen() {
    dos::regs r;
    // Setting video mode 3, 80 by 25 colour text, also clears the screen.
    r.ax = 0x0003;
    dos::int86(0x10, r);
}

// The tray is closed and locked before the reset, and track 1 is read last, so that qinfo and
// tinfo agree when the first pass begins.
void prepare_drive(player& p) {
    closecd(p.ourdrive);
    cdlib::cdlockdoor(p.ourdrive, &p.door);
    resetcd(p.ourdrive);
    dos::delay(10);
    cdlib::cdstop(p.ourdrive);
    initqinfo(1, p.qinfo);
    readtrack(p, 1);
}

void draw_front_panel(player& p, const vgalib::palette& pal) {
    clearsplashscreen();
    setpanelpalette(pal);
    drawcdcolor();
    drawcompactsign(10, 120);
    drawgradientborder();
    drawbuttonborder();
    drawword();
    drawpanel();
    drawtimerects();
    drawpanelwords();
    clearallbuttonhighlight();
    drawstatusbar();
    showreset();
    refreshclock(p.clock);
    p.mouse = setupmouse();
    clearstatus();
    showhelp();
    drawstraightplay();
    show('S');
}

// The door is unlocked so that the tray can be opened by hand after the program ends. The mouse
// pointer is hidden while graphics mode is still on.
void quit(player& p) {
    stopcd(p.ourdrive);
    cdlib::cdunlockdoor(p.ourdrive, &p.door);
    hidemse();
    vgalib::close_graphics();
}

}  // namespace

// Drive and memory checks come before graphics starts, so their messages appear on a text screen.
// The player is declared before its records, which hold a reference to it and are destroyed first.
int discdeck_main() {
    cdlib::reset_library_state();
    cdlib::reset_tables();
    if (cdlib::ismscdex() == 0) {
        dos::fputs("MSCDEX is not installed.\n", dos::stderr_file());
        return EXIT_NO_MSCDEX;
    }
    if (cdlib::getnumcdroms() == 0) {
        dos::fputs("No CDROM drives attached.\n", dos::stderr_file());
        return EXIT_NO_DRIVE;
    }
    int first = cdlib::getfirstcdrom();
    // Drive number 0 would be A:, so it is treated as no CD-ROM drive and gets an exit code of its
    // own.
    if (first == 0) {
        dos::fputs("No CDROM drives attached.\n", dos::stderr_file());
        return EXIT_DRIVE_ZERO;
    }
    player p;
    p.ourdrive = first;
    clear_text_screen();
    player_records records(p);
    if (!records.ok()) {
        nomem();
        return EXIT_NO_MSCDEX;
    }
    if (vgalib::register_vga_driver() < 0 || vgalib::register_small_font() < 0) return EXIT_NO_MSCDEX;
    int result = vgalib::init_graphics();
    if (result != vgalib::GR_OK) {
        showgrapherror(result);
        return EXIT_NO_MSCDEX;
    }
    vgalib::palette pal;
    vgalib::get_palette(pal);
    setsplashpalette(pal);
    vgalib::set_line_style(vgalib::SOLID_LINE, 0, vgalib::NORM_WIDTH);
    vgalib::set_text_style(vgalib::SMALL_FONT, vgalib::HORIZ_DIR, 4);
    vgalib::set_background_colour(0);

    drawsplashscreen();
    prepare_drive(p);
    p.bgntrack = 1;
    // Starting as 'S' after 'S' matches the stopped drive, so the first pass sends no stop or play
    // by itself.
    p.cmd = p.prevcmd = 'S';
    p.mode = 0;
    draw_front_panel(p, pal);

    while (loop_pass(p)) {
    }
    quit(p);
    return EXIT_OK;
}

}  // namespace discdeck
