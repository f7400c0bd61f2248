// UTF-8 helpers shared by the libraries. Invalid bytes decode as U+FFFD,
// one character per invalid byte, so positions stay stable and 1-based
// character counts match what a user sees.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace base {

inline constexpr char32_t kReplacementChar = 0xFFFD;

// One decoded character and the number of bytes it occupied (1..4).
struct Rune {
    char32_t cp;
    int size;
};

// Decodes the character at the start of s (s must not be empty).
Rune decodeRune(std::string_view s);

// All characters of s, invalid bytes as U+FFFD.
std::vector<char32_t> decodeRunes(std::string_view s);

// Number of characters (as decodeRunes counts them).
size_t runeCount(std::string_view s);

// Appends the UTF-8 form of cp; surrogates and values above U+10FFFF become U+FFFD.
void appendUtf8(std::string& out, char32_t cp);
std::string toUtf8(char32_t cp);
std::string toUtf8(const std::vector<char32_t>& cps);

bool validUtf8(std::string_view s);

// Unicode white space: \t \n \v \f \r, space, U+0085, U+00A0, U+1680,
// U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000.
bool isSpace(char32_t cp);

// Removes leading and trailing Unicode white space.
std::string trimSpace(std::string_view s);

// Replaces every invalid byte by U+FFFD (for JSON and XML output).
std::string sanitizeUtf8(std::string_view s);

}  // namespace base
