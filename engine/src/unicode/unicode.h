// UTF-8 decoding and the few Unicode properties the system needs: the
// White_Space list used for trimming and the C0/C1 control ranges. Small own
// tables; no locale is consulted.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quorvane {

// Where a byte string stops being well-formed UTF-8. `error_length` is the
// length (1 to 3) of the invalid sequence that starts at `valid_up_to`, or
// absent when the bytes end inside an otherwise valid sequence.
struct Utf8Error {
  std::size_t valid_up_to = 0;
  std::optional<std::size_t> error_length;
};

// Checks `bytes` against the well-formed UTF-8 byte ranges (no overlongs, no
// encoded surrogates, nothing above U+10FFFF); nullopt when valid.
std::optional<Utf8Error> find_utf8_error(std::string_view bytes);

// The decoder's text for an error: "invalid utf-8 sequence of {n} bytes from
// index {i}" or "incomplete utf-8 byte sequence from index {i}".
std::string utf8_error_text(const Utf8Error& error);

// Decodes the code point starting at `text[at]` and advances `at` past it. A
// byte that starts no well-formed sequence decodes as U+FFFD, one byte long, so
// it is never taken for white space or a control character.
char32_t decode_utf8(std::string_view text, std::size_t& at);

// Appends the UTF-8 form of a code point (at most U+10FFFF).
void append_utf8(std::string& out, char32_t code_point);

// True for the code points with the Unicode White_Space property: U+0009 to
// U+000D, U+0020, U+0085, U+00A0, U+1680, U+2000 to U+200A, U+2028, U+2029,
// U+202F, U+205F and U+3000.
bool is_unicode_white_space(char32_t code_point);

// `text` without its leading and trailing White_Space characters.
std::string_view trim_unicode_white_space(std::string_view text);

// True when `text` holds a character from U+0000 to U+001F or U+007F to U+009F
// anywhere.
bool contains_control_character(std::string_view text);

// `text` with the ASCII letters A-Z turned into a-z; other bytes unchanged.
std::string ascii_lowercase(std::string_view text);

// `text` with the ASCII letters a-z turned into A-Z; other bytes unchanged.
std::string ascii_uppercase(std::string_view text);

// True when `text` is exactly 64 ASCII hexadecimal digits of either case.
bool is_sha256_hex(std::string_view text);

// True when `text` is exactly 64 digits 0-9 and a-f.
bool is_lowercase_sha256_hex(std::string_view text);

}  // namespace quorvane
