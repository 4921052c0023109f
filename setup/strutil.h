// String utilities shared by every text-file reader and editor of the set-up
// program. All work in place on terminated strings; the ones that can grow or
// copy take the size of their destination and never write past it.
#pragma once
#include <cstddef>
#include <cstdint>

namespace setup {

// Blank, tab or line end: what the readers treat as white space.
bool is_blank_char(char c);

// Removes every blank, tab and line end.
void strip_blanks(char* s);

// Removes leading and trailing blanks, tabs and line ends.
void trim_blanks(char* s);

void lower_case(char* s);
void upper_case(char* s);

// Copies field n (from 1) between separators into out (bounded by out_size).
// Returns 1 and leaves out unchanged when the string has fewer than n-1 separators.
int get_field(const char* s, char separator, int n, char* out, size_t out_size);

int count_char(const char* s, char c);

// Index of the first character of s that is in set, or -1.
int find_first_of(const char* s, const char* set);

// From the first set character on, removes the blank of every pair of adjacent
// set characters. Returns 1 when it meets two adjacent set characters neither
// of which is a blank (and stops there), else 0.
int squeeze_blanks(char* s, const char* set);

// Replaces every occurrence of search by replacement, left to right, resuming
// after each inserted replacement; the result is cut to fit size. Returns the
// index just after the last replacement, or 0 when none was made.
int replace_substring(char* s, size_t size, const char* search, const char* replacement);

// Removes the blank- or tab-delimited word covering pos with the blank before
// it. Returns 1 (and changes nothing) when pos is outside the string or lies in
// the first word.
int remove_word_at(char* s, int pos);

// Hexadecimal digits, either case; any other character gives 0 for the whole text.
uint32_t parse_hex(const char* s);

// Reads as a decimal string-to-integer conversion does: leading blanks and a
// sign, digits up to the first non-digit, 0 without digits. Wraps at 32 bits
// instead of overflowing.
int32_t parse_decimal(const char* s);

// Copies src into dst, cut to size - 1 characters; always terminates.
void copy_bounded(char* dst, size_t size, const char* src);

// Copies n characters of src (or fewer, up to its end) into dst, cut to fit.
void copy_span(char* dst, size_t size, const char* src, size_t n);

// Appends src to dst, cut to fit size.
void append_bounded(char* dst, size_t size, const char* src);

// True when s begins with prefix (case-sensitive).
bool starts_with(const char* s, const char* prefix);

}  // namespace setup
