// A test program for the loader: its first argument picks what it does.
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/dosrt/dos.h"
#include "platform/realmode/module.h"

namespace {

int loads_seen = 0;  // a fresh copy of the program starts at 0

// With a code of 0 or more, dos::exit runs while every outer call is still unfinished. With a
// negative code the calls unwind, each adding 1, so a depth of 5 and a code of -1 return 5.
int exit_from_depth(int depth, int code) {
    if (depth == 0) {
        if (code >= 0) dos::exit(code);
        return 0;
    }
    return exit_from_depth(depth - 1, code) + 1;
}

void vector_60h(dos::regs& r) { r.ax = 0x6060; }

}  // namespace

extern "C" int kit_program_entry(int argc, char** argv) {
    std::string cmd = argc > 1 ? argv[1] : "";
    std::vector<std::string> rest;
    // Starts at 3 because argv[1] is the command and argv[2] its operand.
    for (int i = 3; i < argc; ++i) rest.push_back(argv[i]);
    if (cmd == "return" && argc > 2) return std::atoi(argv[2]);
    if (cmd == "exit" && argc > 2) return exit_from_depth(5, std::atoi(argv[2]));
    if (cmd == "args") {
        for (int i = 0; i < argc; ++i) dos::printf("[%s]", argv[i]);
        return argc;
    }
    if (cmd == "env" && argc > 2) {
        const char* v = dos::getenv(argv[2]);
        dos::printf("%s=%s\n", argv[2], v ? v : "(none)");
        return 0;
    }
    // Gives 1 on a fresh copy; 2 would mean the data outlived an earlier run.
    if (cmd == "loads") return ++loads_seen;
    if (cmd == "spawn" && argc > 2) {
        int code = dos::spawn(argv[2], rest);
        dos::printf("child %d\n", code);
        // One more than the child's code, so a child ending with 4 makes this 5.
        return code + 1;
    }
    if (cmd == "inplace" && argc > 2) {
        dos::printf("before\n");
        int r = dos::exec_in_place(argv[2], rest);
        dos::printf("inplace failed %d\n", r);
        return 99;
    }
    if (cmd == "leave-open" && argc > 2) {
        dos::FILE* f = dos::fopen(argv[2], "w");
        dos::fputs("data", f);
        int handle = -1;
        dos::open_file(argv[2], dos::O_READ, handle);
        return 0;
    }
    if (cmd == "hook24") {
        // The vector is still set on return.
        dos::setvect(0x24, vector_60h);
        return 0;
    }
    if (cmd == "resident") {
        dos::setvect(0x60, vector_60h);
        dos::regs r;
        // AH 31h ends the program but keeps it resident, with AL, 5, as its exit code. DX counts
        // 16-byte paragraphs: 20h keeps 512 bytes.
        r.ax = 0x3105;
        r.dx = 0x20;
        dos::int86(0x21, r);
        return 1;  // never reached
    }
    // Also reached when a command lacks its operand.
    return 255;
}
