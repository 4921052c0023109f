/*
 * Wraps the MSCDEX functions of interrupt 2Fh, one C function for each call. A register set is
 * prepared by call, given a buffer address by point_es_bx where needed, and then issued directly
 * or through checked. Where the carry flag is tested, a failure stores AX in lasterror. That code
 * stays through later successes until another failure replaces it or clearlasterror takes it.
 * Buffers belong to the caller and must be large enough for what MSCDEX writes.
 */
#include "cdtools/mscdex_calls.h"

namespace cdtools {

namespace {

int lasterror = 0;

// Only loads the registers; the interrupt is left to the caller, who can add ES, SI or DI first.
dos::regs call(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
    dos::regs r;
    r.ax = ax;
    r.bx = bx;
    r.cx = cx;
    r.dx = dx;
    return r;
}

void point_es_bx(dos::regs& r, far_addr buffer) {
    r.es = dos::FP_SEG(buffer);
    r.bx = dos::FP_OFF(buffer);
}

// Issues the call; on carry the error code goes to lasterror and `failed` is returned.
int checked(dos::regs& r, int result, int failed) {
    dos::int86(0x2F, r);
    if (!r.carry()) return result;
    lasterror = r.ax;
    return failed;
}

int file_name(uint16_t function, int drive, far_addr buffer) {
    dos::regs r = call(function, 0, uint16_t(drive));
    point_es_bx(r, buffer);
    return checked(r, 0, -1);
}

// The sector number is split with its high word in SI and its low word in DI: 12345h goes out as 1
// and 2345h. Success returns the count asked for.
int absolute(uint16_t function, int drive, int count, long sector, far_addr buffer) {
    dos::regs r = call(function, 0, uint16_t(drive), uint16_t(count));
    r.si = uint16_t(uint32_t(sector) >> 16);
    r.di = uint16_t(sector);
    point_es_bx(r, buffer);
    return checked(r, count, -1);
}

dos::regs install_check() {
    dos::regs r = call(0x1500);
    dos::int86(0x2F, r);
    return r;
}

}  // namespace

// Answers 1 or 0, unlike the function of the same name in cdlib, which returns the number of
// drives.
int ismscdex() { return install_check().bx != 0 ? 1 : 0; }
int getnumcdroms() { return install_check().bx; }
int getfirstcdrom() { return install_check().cx; }

void getcdromlist(far_addr buffer) {
    dos::regs r = call(0x1501);
    point_es_bx(r, buffer);
    dos::int86(0x2F, r);
}

int getcopyrightfname(int drive, far_addr buffer) { return file_name(0x1502, drive, buffer); }
int getabstractfname(int drive, far_addr buffer) { return file_name(0x1503, drive, buffer); }
int getbibliofname(int drive, far_addr buffer) { return file_name(0x1504, drive, buffer); }

int readvtoc(int drive, int index, far_addr buffer) {
    dos::regs r = call(0x1505, 0, uint16_t(drive), uint16_t(index));
    point_es_bx(r, buffer);
    dos::int86(0x2F, r);
    if (r.carry()) {
        lasterror = r.ax;
        return -2;
    }
    // The descriptor type is read as signed, so the FFh terminator comes back as -1. A failed call
    // therefore returns -2 to stay distinct.
    return int8_t(r.al());
}

int absdiscread(int drive, int count, long sector, far_addr buffer) {
    return absolute(0x1508, drive, count, sector, buffer);
}
int absdiscwrite(int drive, int count, long sector, far_addr buffer) {
    return absolute(0x1509, drive, count, sector, buffer);
}

int chkdrive(int drive) {
    dos::regs r = call(0x150B, 0, uint16_t(drive));
    dos::int86(0x2F, r);
    // Without the ADADh signature in BX, MSCDEX did not answer and AX means nothing.
    if (r.bx != 0xADAD) return -1;
    return r.ax == 0 ? 1 : 0;
}

int getmscdexversion() {
    dos::regs r = call(0x150C);
    dos::int86(0x2F, r);
    return r.bx;
}

void getcdromunits(far_addr buffer) {
    dos::regs r = call(0x150D);
    point_es_bx(r, buffer);
    dos::int86(0x2F, r);
}

int getvdescpref(int drive) {
    // BX 0 asks for the preference and BX 1, used by setvdescpref, sets it.
    dos::regs r = call(0x150E, 0, uint16_t(drive));
    dos::int86(0x2F, r);
    if (r.carry()) {
        lasterror = r.ax;
        return -1;
    }
    return r.dx;
}

int setvdescpref(int drive, int preference) {
    // The primary descriptor (DH 1) takes no further choice in DL.
    if (((preference >> 8) & 0xFF) == 1 && (preference & 0xFF) != 0) return -1;
    dos::regs r = call(0x150E, 1, uint16_t(drive), uint16_t(preference));
    return checked(r, 0, -1);
}

int getdirentry(int drive, far_addr name, far_addr buffer) {
    dos::regs r = call(0x150F, 0, uint16_t(drive));
    point_es_bx(r, name);
    // The buffer's segment travels in SI and its offset in DI, because ES:BX already holds the
    // name.
    r.si = dos::FP_SEG(buffer);
    r.di = dos::FP_OFF(buffer);
    dos::int86(0x2F, r);
    if (r.carry()) {
        lasterror = r.ax;
        return -1;
    }
    return r.ax;
}

void senddevreq(int drive, far_addr request) {
    dos::regs r = call(0x1510, 0, uint16_t(drive));
    point_es_bx(r, request);
    dos::int86(0x2F, r);
}

int getlasterror() { return lasterror; }

// Hands back the stored code while clearing it, so each failure can be picked up once.
int clearlasterror() {
    int code = lasterror;
    lasterror = 0;
    return code;
}

}  // namespace cdtools
