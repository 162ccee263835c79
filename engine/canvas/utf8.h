#pragma once
// UTF-8 helpers for text on screen: decoding (bad bytes become U+FFFD, never a crash),
// encoding, and upper-casing that knows Latin-1, Greek and Cyrillic letters.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vx {

constexpr char32_t REPLACEMENT_CHAR = 0xFFFD;

// Decodes the code point at s[i] and moves i past it.
char32_t utf8_next(std::string_view s, size_t& i);
std::u32string utf8_decode(std::string_view s);
void utf8_append(std::string& out, char32_t c);
std::string utf8_encode(std::u32string_view s);
size_t utf8_length(std::string_view s);

char32_t upper_char(char32_t c);
std::string to_upper(std::string_view s);

}  // namespace vx
