/*
 * Turns the switches on a driver command line into register fields and merges them into the sound
 * card. Decoding touches no machine state: it collects field bits together with a mask of the
 * fields that were given. Applying then reads the card's current registers and replaces the masked
 * fields, so a switch that is absent or has no encoding leaves its setting as it was.
 */
#include "platform/sound/dskinit.h"

#include <cctype>
#include <cstdlib>
#include <string>

#include "platform/core/machine.h"
#include "platform/sound/card.h"

namespace pc {

namespace {

constexpr uint8_t REG1_PORT = 0xC0, REG1_IRQ = 0x1C, REG1_DMA = 0x03;

struct code {
    int value;
    uint8_t bits;
};
// The bits already sit at their place in register 1, so a row is merged without shifting.
constexpr code PORT_CODES[] = {{0x340, 0x00}, {0x330, 0x40}, {0x360, 0x80}, {0x320, 0xC0}};
constexpr code IRQ_CODES[] = {{0, 0x00}, {5, 0x04}, {7, 0x08}, {3, 0x0C}, {9, 0x10}, {10, 0x14}, {11, 0x18}};
constexpr code DMA_CODES[] = {{3, 0x00}, {0, 0x01}, {1, 0x02}, {4, 0x03}};
constexpr int NONE = -1;

// "X" is none; otherwise a number in `base`. -2 when the text is neither.
int switch_value(const std::string& text, int base) {
    if (text == "X") return NONE;
    if (text.empty()) return -2;
    char* end = nullptr;
    long v = std::strtol(text.c_str(), &end, base);
    // Text left over after the number rejects it: in base 16 "340" gives 0x340, while "34G" gives
    // -2, which matches no table row.
    return (*end == '\0' && v >= 0 && v < 0x10000) ? int(v) : -2;
}

// The old field is cleared before the new bits go in, so the last of repeated switches wins: /I:5
// sets 0x04, and a later /I:7 replaces it with 0x08. A value without a row changes neither bits
// nor mask.
template <size_t N>
void set_field(cdrom_interface_bits& out, const code (&table)[N], int value, uint8_t mask) {
    for (const auto& c : table) {
        if (c.value != value) continue;
        out.reg1 = uint8_t((out.reg1 & ~mask) | c.bits);
        out.reg1_mask |= mask;
        return;
    }
}

}  // namespace

cdrom_interface_bits decode_dskinit_switches(const char* line, int length) {
    cdrom_interface_bits out;
    std::string word;
    auto take = [&] {
        if (word.size() < 4 || word[0] != '/' || word[2] != ':') return;
        std::string value = word.substr(3);
        switch (word[1]) {
        case 'T': {
            static const std::string KINDS = "XSPMI";
            // The position in the string is the kind code, so "P" gives 2.
            size_t k = value.size() == 1 ? KINDS.find(value[0]) : std::string::npos;
            if (k != std::string::npos) {
                out.kind = uint8_t(k);
                out.kind_given = true;
            }
            break;
        }
        case 'P': set_field(out, PORT_CODES, switch_value(value, 16), REG1_PORT); break;
        case 'I': {
            int irq = switch_value(value, 10);
            set_field(out, IRQ_CODES, irq == NONE ? 0 : irq, REG1_IRQ);
            break;
        }
        case 'D': {
            int dma = switch_value(value, 10);
            // Channel 0 is a real choice here, so "none" is looked up as 4, whereas the IRQ table
            // uses 0 for it.
            set_field(out, DMA_CODES, dma == NONE ? 4 : dma, REG1_DMA);
            break;
        }
        default: break;
        }
    };
    // The extra step at i == length acts as a terminator, so a last word that fills the buffer is
    // still taken.
    for (int i = 0; i <= length; ++i) {
        char ch = i < length ? line[i] : '\0';
        if (ch == '\0' || ch == '\r' || ch == '\n' || ch == ' ' || ch == '\t') {
            take();
            word.clear();
            if (ch == '\0' || ch == '\r' || ch == '\n') break;
            continue;
        }
        word += char(std::toupper(static_cast<unsigned char>(ch)));
    }
    return out;
}

void apply_dskinit_switches(machine& m, const cdrom_interface_bits& bits) {
    if (!m.card) return;
    uint8_t reg0 = sound_card_config_register(*m.card, CFG_REG0);
    uint8_t reg1 = sound_card_config_register(*m.card, CFG_REG1);
    uint8_t kind = bits.kind_given ? bits.kind : uint8_t((reg0 >> 1) & 7);
    // With register 0x55, mask 0x1C and new bits 0x08, the result is 0x41 | 0x08 = 0x49.
    reg1 = uint8_t((reg1 & ~bits.reg1_mask) | (bits.reg1 & bits.reg1_mask));
    sound_card_set_cdrom_interface(*m.card, kind, reg1);
}

}  // namespace pc
