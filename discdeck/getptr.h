// The request layer for the remote-control card's driver: poll for remote
// keys, show track and time on the card's display. Nothing binds a driver in
// this program, so an unbound link answers no key and sends nothing.
#pragma once
#include <cstdint>

#include "platform/dosrt/dos.h"

namespace discdeck {

// The remote driver's strategy and interrupt entries; 0 while unbound.
struct remote_link {
    pc::far_addr strategy = 0;
    pc::far_addr interrupt = 0;
};

// Display functions of `update`.
constexpr int REMOTE_SHOW_RUNNING = 15;
constexpr int REMOTE_SHOW_EJECT = 2;
constexpr int REMOTE_SHOW_NO_DISC = 0x3D;

constexpr int POLL_STRUCT_BYTES = 14;
constexpr int RETHDR_BYTES = 5;

void senddevrequest(const remote_link& link, pc::far_addr request);
int pollremote(const remote_link& link);  // a remote key code, 0 when none
int update(const remote_link& link, int sec, int min, int track, int func);  // sec, min, track in BCD
void poll(const remote_link& link, uint8_t* result);           // POLL_STRUCT_BYTES
void readrethdr(const remote_link& link, uint8_t* result);     // RETHDR_BYTES
int readplaymode(const remote_link& link);                     // mode in the high byte
void display(const remote_link& link, int display_info);

}  // namespace discdeck
