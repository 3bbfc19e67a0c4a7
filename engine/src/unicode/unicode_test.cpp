/*
 * Checks the UTF-8 module against hand-built byte strings. It covers the error reported for each
 * kind of bad sequence, round trips through append_utf8 and decode_utf8 at every encoded length,
 * and the replacement of broken bytes. It also covers trimming, the control scan and the SHA-256
 * hex and ASCII case helpers. Errors are compared through utf8_error_text, so a wrong index or
 * length shows up as a text difference.
 */
#include <gtest/gtest.h>

#include "unicode/unicode.h"

namespace quorvane {
namespace {

TEST(Utf8, ReportsTheStartAndLengthOfTheFirstBadSequence) {
  struct Case {
    std::string bytes;
    const char* expected;  // nullptr when valid
  };
  // The single-byte cases with a valid lead fail at the second byte's narrowed range, not at the
  // lead. The 2- and 3-byte lengths come from a later byte that is not a continuation byte.
  const Case cases[] = {
      {"plain \xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", nullptr},
      {"ab\x80", "invalid utf-8 sequence of 1 bytes from index 2"},
      {"\xc0\xaf", "invalid utf-8 sequence of 1 bytes from index 0"},          // overlong lead
      {"\xe0\x80\x80", "invalid utf-8 sequence of 1 bytes from index 0"},      // overlong
      {"\xed\xa0\x80", "invalid utf-8 sequence of 1 bytes from index 0"},      // surrogate
      {"\xf4\x90\x80\x80", "invalid utf-8 sequence of 1 bytes from index 0"},  // above U+10FFFF
      {"x\xe2\x82z", "invalid utf-8 sequence of 2 bytes from index 1"},
      {"\xf0\x9f\x98z", "invalid utf-8 sequence of 3 bytes from index 0"},
      {"\xff", "invalid utf-8 sequence of 1 bytes from index 0"},
      {"ok\xe2\x82", "incomplete utf-8 byte sequence from index 2"},
      {"\xf0", "incomplete utf-8 byte sequence from index 0"},
  };
  for (const Case& c : cases) {
    const auto error = find_utf8_error(c.bytes);
    if (c.expected == nullptr) {
      EXPECT_FALSE(error.has_value()) << c.bytes;
    } else {
      // ASSERT stops the test before an absent error is dereferenced.
      ASSERT_TRUE(error.has_value()) << c.expected;
      EXPECT_EQ(utf8_error_text(*error), c.expected);
    }
  }
}

TEST(Utf8, EncodesAndDecodesEveryLength) {
  // One code point for each encoded length from 1 to 4 bytes, plus U+10FFFF, whose second byte
  // 0x8F is the top of what lead F4 allows.
  for (char32_t c : {U'A', U'\u00e9', U'\u20ac', U'\U0001F600', U'\U0010FFFF'}) {
    std::string text;
    append_utf8(text, c);
    std::size_t at = 0;
    EXPECT_EQ(decode_utf8(text, at), c);
    // The decoder must consume exactly the bytes the encoder wrote.
    EXPECT_EQ(at, text.size());
    EXPECT_FALSE(find_utf8_error(text).has_value());
  }
}

TEST(Utf8, DecodesABrokenSequenceAsOneReplacementCharacter) {
  // A lone continuation byte, two cut sequences, an encoded surrogate and a value above U+10FFFF
  // each yield one U+FFFD and advance by one byte.
  for (std::string text : {"\x85", "\xc2", "\xe2\x80", "\xed\xa0\x80", "\xf4\x90\x80\x80"}) {
    std::size_t at = 0;
    EXPECT_EQ(decode_utf8(text, at), U'\uFFFD');
    EXPECT_EQ(at, 1u);
  }
  // A stray U+0085 byte is neither white space nor a control character.
  EXPECT_EQ(trim_unicode_white_space("\x85x\x85"), "\x85x\x85");
  EXPECT_FALSE(contains_control_character("\x85"));
}

TEST(Trim, RemovesOnlyWhiteSpaceAtTheEnds) {
  // The second case ends with U+0085 properly encoded as C2 85, which is white space, unlike the
  // stray 0x85 byte tested above.
  const std::pair<std::string, std::string> cases[] = {
      {"  a b  ", "a b"},
      {"\t\n\v\f\r x \xc2\x85", "x"},
      {"\xc2\xa0\xe1\x9a\x80\xe2\x80\x80\xe2\x80\x8a x \xe2\x80\xa8\xe2\x80\xa9\xe2\x80\xaf"
       "\xe2\x81\x9f\xe3\x80\x80",
       "x"},
      {"\xe2\x80\x8bx", "\xe2\x80\x8bx"},  // U+200B is not White_Space
      {"\x1c"
       "x",
       "\x1c"
       "x"},  // U+001C is not White_Space
      {"   ", ""},
      {"", ""},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(trim_unicode_white_space(text), expected) << text;
  }
}

// 0x7F and U+0080 to U+009F mark the edges of the DEL and C1 range; U+00A0, just past it, must not
// match.
TEST(Controls, FindsC0AndC1AnywhereButNotOtherCharacters) {
  EXPECT_TRUE(contains_control_character("a\tb"));
  EXPECT_TRUE(contains_control_character("a\x7f"));
  EXPECT_TRUE(contains_control_character("a\xc2\x80"));   // U+0080
  EXPECT_TRUE(contains_control_character("a\xc2\x9f"));   // U+009F
  EXPECT_FALSE(contains_control_character("a\xc2\xa0"));  // U+00A0
  EXPECT_FALSE(contains_control_character("caf\xc3\xa9 ok"));
}

TEST(Sha256Text, AcceptsOnlySixtyFourHexDigits) {
  const std::string lower(64, 'a');
  EXPECT_TRUE(is_sha256_hex(lower));
  EXPECT_TRUE(is_sha256_hex(std::string(64, 'F')));
  EXPECT_FALSE(is_sha256_hex(std::string(63, 'a')));
  // The right length with one non-hex letter still fails.
  EXPECT_FALSE(is_sha256_hex(std::string(63, 'a') + "g"));
  EXPECT_TRUE(is_lowercase_sha256_hex(lower));
  EXPECT_FALSE(is_lowercase_sha256_hex(std::string(63, 'a') + "A"));
  // Both case helpers leave the bytes of É and é as they are.
  EXPECT_EQ(ascii_lowercase("AbC-\xc3\x89"), "abc-\xc3\x89");
  EXPECT_EQ(ascii_uppercase("aBc-\xc3\xa9"), "ABC-\xc3\xa9");
}

}  // namespace
}  // namespace quorvane
