// The runtime's per-program state and the helpers its source files share.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/dos/kernel.h"
#include "platform/dosrt/dos.h"

namespace dos {

// A stream over a DOS handle. Text mode turns CR LF into LF and stops at ^Z on
// reading, and writes LF as CR LF; the read-ahead keeps the file position exact.
struct FILE {
    int handle = -1;
    bool text = true;
    bool can_read = false, can_write = false, append = false;
    bool unbuffered = false;            // the console streams
    bool eof = false, error = false;
    std::vector<uint8_t> out;           // bytes not yet written (already translated)
    std::vector<uint8_t> in;            // raw bytes read ahead
    size_t in_pos = 0;
    uint32_t in_file_pos = 0;           // file position of in[0]
};

}  // namespace dos

namespace pc {

struct program_runtime {
    std::vector<std::unique_ptr<dos::FILE>> streams;
    dos::FILE std_out, std_err;
    std::map<std::string, std::string> env_cache;  // getenv's answers stay valid until changed
    uint16_t psp = 0;                               // the program's PSP, kept from its start; 0: none
    std::string program_path;                       // from the environment block, once asked
};

}  // namespace pc

namespace dos::detail {

// Inline: every port access asks for it.
inline pc::machine& mach() { return pc::current_machine(); }
pc::dos_kernel& kernel();
pc::program_runtime& runtime();
// INT 21h with the registers given; 0 or the DOS error code from AX.
int int21(regs& r);

// A transfer slot in DOS memory for the length of one call.
class transfer {
public:
    transfer();
    ~transfer();
    transfer(const transfer&) = delete;
    transfer& operator=(const transfer&) = delete;
    bool ok() const { return at_ != 0; }
    far_addr at(uint16_t offset = 0) const { return pc::far_add(at_, offset); }
    uint16_t seg() const { return pc::far_seg(at_); }
    uint16_t off(uint16_t offset = 0) const { return uint16_t(pc::far_off(at_) + offset); }
    // Copies an ASCIIZ path to the given offset; false when it does not fit.
    bool put_string(uint16_t offset, const char* s, size_t max = 128);

private:
    far_addr at_ = 0;
};

constexpr uint16_t TRANSFER_BYTES = pc::DOS_TRANSFER_SLOT_BYTES;

}  // namespace dos::detail
