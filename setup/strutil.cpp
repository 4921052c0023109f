/*
 * Small helpers for zero-terminated text: cleaning and editing in place, splitting into fields,
 * parsing numbers and copying into fixed buffers. Those that take a buffer size cut the text to
 * fit and keep it terminated; copy_span does this for copy_bounded, append_bounded and get_field.
 * The others that edit in place never lengthen the text and need no size.
 */
#include "setup/strutil.h"

#include <cstring>

namespace setup {

bool is_blank_char(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// strchr also finds the terminator of the set, so '\0' is ruled out first.
static bool in_set(char c, const char* set) { return c != '\0' && std::strchr(set, c) != nullptr; }

// Blanks inside the text go too, so "A = B" becomes "A=B". Writing never overtakes reading, which
// is why one buffer is enough.
void strip_blanks(char* s) {
    char* out = s;
    for (const char* in = s; *in; ++in)
        if (!is_blank_char(*in)) *out++ = *in;
    *out = '\0';
}

void trim_blanks(char* s) {
    size_t len = std::strlen(s);
    while (len > 0 && is_blank_char(s[len - 1])) --len;
    s[len] = '\0';
    size_t start = 0;
    while (start < len && is_blank_char(s[start])) ++start;
    // The extra byte moves the terminator along with the text. Text made only of blanks has length
    // 0 by now and stays empty.
    if (start > 0) std::memmove(s, s + start, len - start + 1);
}

void lower_case(char* s) {
    for (; *s; ++s)
        if (*s >= 'A' && *s <= 'Z') *s = char(*s - 'A' + 'a');
}

void upper_case(char* s) {
    for (; *s; ++s)
        if (*s >= 'a' && *s <= 'z') *s = char(*s - 'a' + 'A');
}

// Fields count from 1. In "5,,1" field 2 is empty and still returns 0, while field 4 returns 1 and
// leaves `out` untouched.
int get_field(const char* s, char separator, int n, char* out, size_t out_size) {
    if (n < 1) return 1;
    const char* start = s;
    for (int i = 1; i < n; ++i) {
        const char* next = std::strchr(start, separator);
        // A '\0' separator would match the terminator, and the next search would start beyond the
        // text.
        if (!next || separator == '\0') return 1;
        start = next + 1;
    }
    const char* end = std::strchr(start, separator);
    size_t len = end ? size_t(end - start) : std::strlen(start);
    copy_span(out, out_size, start, len);
    return 0;
}

int count_char(const char* s, char c) {
    int n = 0;
    for (; *s; ++s)
        if (*s == c) ++n;
    return n;
}

int find_first_of(const char* s, const char* set) {
    for (int i = 0; s[i]; ++i)
        if (in_set(s[i], set)) return i;
    return -1;
}

int squeeze_blanks(char* s, const char* set) {
    int start = find_first_of(s, set);
    if (start < 0) return 0;
    size_t len = std::strlen(s);
    size_t i = size_t(start);
    while (i + 1 < len) {
        // Of two neighbouring characters from the set one space is dropped, and the index stays
        // put so that the new pair is tested too. With the set " =", "a  =  b" ends as "a=b", but
        // "a==b" returns 1 because neither character is a space.
        if (!in_set(s[i], set) || !in_set(s[i + 1], set)) {
            ++i;
            continue;
        }
        size_t drop;
        if (s[i] == ' ')
            drop = i;
        else if (s[i + 1] == ' ')
            drop = i + 1;
        else
            return 1;
        std::memmove(s + drop, s + drop + 1, len - drop);
        --len;
    }
    return 0;
}

int replace_substring(char* s, size_t size, const char* search, const char* replacement) {
    size_t search_len = std::strlen(search);
    size_t len = std::strlen(s);
    if (search_len == 0 || search_len > len || size == 0) return 0;
    size_t repl_len = std::strlen(replacement);
    int after_last = 0;
    size_t pos = 0;
    while (pos + search_len <= len) {
        char* hit = std::strstr(s + pos, search);
        if (!hit) break;
        size_t at = size_t(hit - s);
        size_t tail = len - at - search_len;
        size_t room = size - 1 - at;  // characters that fit from `at` on
        size_t put = repl_len < room ? repl_len : room;
        size_t keep_tail = tail < room - put ? tail : room - put;
        // The tail has to move before the replacement is written over it. With a size of 6,
        // replacing "b" by "XYZ" in "abcd" gives "aXYZc", and the result is 4, the position after
        // the insertion.
        std::memmove(s + at + put, s + at + search_len, keep_tail);
        std::memcpy(s + at, replacement, put);
        len = at + put + keep_tail;
        s[len] = '\0';
        // The search goes on behind the inserted text, so a replacement that contains the search
        // text cannot loop.
        pos = at + put;
        after_last = int(pos);
        if (put < repl_len) break;  // cut at the end of the buffer
    }
    return after_last;
}

int remove_word_at(char* s, int pos) {
    int len = int(std::strlen(s));
    if (pos < 0 || pos >= len) return 1;
    auto delim = [](char c) { return c == ' ' || c == '\t'; };
    int start = pos;
    while (start > 0 && !delim(s[start - 1])) --start;
    // The first word is refused. Other words go with the blank before them: position 7 in "DEVICE
    // A B" leaves "DEVICE B".
    if (start == 0) return 1;
    int end = pos;
    while (end < len && !delim(s[end])) ++end;
    if (end == len)
        s[start - 1] = '\0';
    else
        std::memmove(s + start - 1, s + end, size_t(len - end + 1));
    return 0;
}

// Any other character, even a blank or the x of "0x220", makes the whole result 0. Beyond eight
// digits only the lowest 32 bits remain.
uint32_t parse_hex(const char* s) {
    uint32_t v = 0;
    for (; *s; ++s) {
        char c = *s;
        uint32_t d;
        if (c >= '0' && c <= '9')
            d = uint32_t(c - '0');
        else if (c >= 'A' && c <= 'F')
            d = uint32_t(c - 'A' + 10);
        else if (c >= 'a' && c <= 'f')
            d = uint32_t(c - 'a' + 10);
        else
            return 0;
        v = (v << 4) | d;
    }
    return v;
}

int32_t parse_decimal(const char* s) {
    while (*s == ' ' || *s == '\t' || *s == '\n' || *s == '\r' || *s == '\v' || *s == '\f') ++s;
    bool negative = false;
    if (*s == '+' || *s == '-') negative = *s++ == '-';
    // Unsigned arithmetic lets overlong numbers wrap without undefined behaviour. Parsing stops at
    // the first non-digit, so "-12abc" gives -12.
    uint32_t v = 0;
    for (; *s >= '0' && *s <= '9'; ++s) v = v * 10u + uint32_t(*s - '0');
    if (negative) v = 0u - v;
    return int32_t(v);
}

void copy_bounded(char* dst, size_t size, const char* src) { copy_span(dst, size, src, std::strlen(src)); }

void copy_span(char* dst, size_t size, const char* src, size_t n) {
    if (size == 0) return;
    size_t len = 0;
    while (len < n && src[len]) ++len;
    if (len > size - 1) len = size - 1;
    std::memmove(dst, src, len);
    dst[len] = '\0';
}

void append_bounded(char* dst, size_t size, const char* src) {
    size_t len = std::strlen(dst);
    if (len + 1 >= size) return;
    copy_bounded(dst + len, size - len, src);
}

bool starts_with(const char* s, const char* prefix) { return std::strncmp(s, prefix, std::strlen(prefix)) == 0; }

}  // namespace setup
