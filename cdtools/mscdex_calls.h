// Thin wrappers of the MSCDEX functions 1500h-1510h (INT 2Fh) that the drive
// test tools carry, with one shared error cell.
#pragma once
#include <cstdint>

#include "platform/dosrt/dos.h"

namespace cdtools {

using pc::far_addr;

// The MSCDEX error codes a tool tells apart.
constexpr int MSCDEX_INVALID_DRIVE = 15;
constexpr int MSCDEX_NOT_READY = 21;

int ismscdex();       // 1 when MSCDEX answers with a drive, else 0
int getnumcdroms();
int getfirstcdrom();  // 0 = A:
void getcdromlist(far_addr buffer);  // 5 bytes per drive: subunit, device header
int getcopyrightfname(int drive, far_addr buffer);  // 0 / -1
int getabstractfname(int drive, far_addr buffer);
int getbibliofname(int drive, far_addr buffer);
int readvtoc(int drive, int index, far_addr buffer);  // 1 standard, -1 terminator, 0 other, -2 failed
int absdiscread(int drive, int count, long sector, far_addr buffer);   // count / -1
int absdiscwrite(int drive, int count, long sector, far_addr buffer);  // count / -1
int chkdrive(int drive);  // 0 a CD-ROM drive, 1 not one, -1 MSCDEX absent
int getmscdexversion();   // major in the high byte
void getcdromunits(far_addr buffer);  // one drive number per CD-ROM drive
int getvdescpref(int drive);
int setvdescpref(int drive, int preference);
int getdirentry(int drive, far_addr name, far_addr buffer);  // 0 High Sierra, 1 ISO 9660, -1
void senddevreq(int drive, far_addr request);
int getlasterror();
int clearlasterror();  // returns the code, then forgets it

}  // namespace cdtools
