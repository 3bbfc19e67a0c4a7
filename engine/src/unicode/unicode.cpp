/*
 * Validates, decodes and encodes UTF-8, and answers a few character questions on top of that
 * decoding. lead_rule is the one table of lead bytes. find_utf8_error walks it to report the first
 * bad sequence, and decode_utf8 uses it to turn each well-formed sequence into a code point, or a
 * broken one into a one-byte U+FFFD. Trimming and the control-character scan read text only
 * through decode_utf8, so a stray byte never counts as white space or a control. The ASCII case
 * and SHA-256 hex helpers work byte by byte without decoding.
 */
#include "unicode/unicode.h"

namespace quorvane {

namespace {

// Continuation bytes have the bit pattern 10xxxxxx, that is 0x80 to 0xBF.
bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The valid range of the second byte of a sequence led by `lead`, and the
// sequence's total length (0 for a byte that cannot lead).
struct LeadRule {
  // 1 for ASCII, whose second-byte bounds go unused; 0 for 0x80 to 0xC1 and 0xF5 to 0xFF.
  std::size_t length;
  unsigned char second_min;
  unsigned char second_max;
};

// Narrowing the second byte rejects overlong forms (after E0 and F0), encoded surrogates (after
// ED) and code points above U+10FFFF (after F4). Every later byte only has to be a continuation
// byte.
LeadRule lead_rule(unsigned char lead) {
  if (lead < 0x80) return {1, 0, 0};
  if (lead >= 0xC2 && lead <= 0xDF) return {2, 0x80, 0xBF};
  if (lead == 0xE0) return {3, 0xA0, 0xBF};
  if (lead >= 0xE1 && lead <= 0xEC) return {3, 0x80, 0xBF};
  if (lead == 0xED) return {3, 0x80, 0x9F};
  if (lead >= 0xEE && lead <= 0xEF) return {3, 0x80, 0xBF};
  if (lead == 0xF0) return {4, 0x90, 0xBF};
  if (lead >= 0xF1 && lead <= 0xF3) return {4, 0x80, 0xBF};
  if (lead == 0xF4) return {4, 0x80, 0x8F};
  return {0, 0, 0};
}

constexpr char32_t kReplacementCharacter = 0xFFFD;

}  // namespace

std::optional<Utf8Error> find_utf8_error(std::string_view bytes) {
  const std::size_t size = bytes.size();
  std::size_t at = 0;
  while (at < size) {
    const auto lead = static_cast<unsigned char>(bytes[at]);
    if (lead < 0x80) {
      ++at;
      continue;
    }
    const LeadRule rule = lead_rule(lead);
    // A byte that cannot lead is an invalid sequence of length 1, so "\xff" reports length 1 at
    // its own index.
    if (rule.length == 0) return Utf8Error{at, 1};
    // Walk the sequence; the first byte out of range ends it, and the bytes
    // that were valid so far make up the invalid sequence's length.
    for (std::size_t i = 1; i < rule.length; ++i) {
      // Running out of input is checked before the byte is judged, so "ok\xe2\x82" ends as
      // incomplete at index 2 rather than invalid.
      if (at + i >= size) return Utf8Error{at, std::nullopt};
      const auto byte = static_cast<unsigned char>(bytes[at + i]);
      const bool ok =
          i == 1 ? byte >= rule.second_min && byte <= rule.second_max : is_continuation(byte);
      // i counts the lead and the valid bytes after it. For "x\xe2\x82z" the lead at 1 and 0x82
      // pass and 'z' fails at i = 2, giving length 2 from index 1.
      if (!ok) return Utf8Error{at, i};
    }
    at += rule.length;
  }
  return std::nullopt;
}

std::string utf8_error_text(const Utf8Error& error) {
  // An absent length marks input that ended inside an otherwise valid sequence.
  if (!error.error_length) {
    return "incomplete utf-8 byte sequence from index " + std::to_string(error.valid_up_to);
  }
  return "invalid utf-8 sequence of " + std::to_string(*error.error_length) + " bytes from index " +
         std::to_string(error.valid_up_to);
}

// The caller must keep at below text.size(), because text[at] is read without a check.
char32_t decode_utf8(std::string_view text, std::size_t& at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  if (lead < 0x80) {
    ++at;
    return lead;
  }
  const LeadRule rule = lead_rule(lead);
  // Length 0 (a byte that cannot lead) fails here, and so does a sequence running past the end,
  // before any byte beyond the text is read.
  bool well_formed = rule.length > 1 && at + rule.length <= text.size();
  for (std::size_t i = 1; well_formed && i < rule.length; ++i) {
    const auto byte = static_cast<unsigned char>(text[at + i]);
    well_formed =
        i == 1 ? byte >= rule.second_min && byte <= rule.second_max : is_continuation(byte);
  }
  if (!well_formed) {
    // Only the lead byte is consumed, so the bytes after it are decoded afresh on the next call.
    ++at;
    return kReplacementCharacter;
  }
  // 0x7F >> length keeps the lead's payload bits: 0x1F, 0x0F or 0x07 for 2, 3 or 4 bytes. For C3
  // A9 this gives 3, then (3 << 6) | 0x29 = 0xE9.
  char32_t code_point = lead & (0x7F >> rule.length);
  for (std::size_t i = 1; i < rule.length; ++i) {
    code_point = (code_point << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
  }
  at += rule.length;
  return code_point;
}

// Worked for U+20AC: 0xE0 | 0x2 = E2, 0x80 | 0x02 = 82, 0x80 | 0x2C = AC.
void append_utf8(std::string& out, char32_t code_point) {
  if (code_point < 0x80) {
    out += static_cast<char>(code_point);
  } else if (code_point < 0x800) {
    out += static_cast<char>(0xC0 | (code_point >> 6));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    out += static_cast<char>(0xE0 | (code_point >> 12));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code_point >> 18));
    out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  }
}

bool is_unicode_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::string_view trim_unicode_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t next = begin;
    // Decoding into a copy lets the loop stop with begin still at the first non-white character.
    if (!is_unicode_white_space(decode_utf8(text, next))) break;
    begin = next;
  }
  std::size_t end = text.size();
  while (end > begin) {
    // Step back to the start of the last character: skip continuation bytes.
    std::size_t start = end - 1;
    while (start > begin && is_continuation(static_cast<unsigned char>(text[start]))) --start;
    std::size_t next = start;
    const char32_t c = decode_utf8(text, next);
    // next != end means the bytes from start do not form one character that ends at end, as with a
    // stray continuation byte or a cut sequence. Such a tail is kept as it stands.
    if (next != end || !is_unicode_white_space(c)) break;
    end = start;
  }
  // The result views the caller's buffer. Text that is all white space gives an empty view,
  // because the backward loop never passes begin.
  return text.substr(begin, end - begin);
}

bool contains_control_character(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    const char32_t c = decode_utf8(text, at);
    // The U+FFFD of a broken byte falls outside both ranges, so a raw 0x85 byte is not reported.
    if (c <= 0x1F || (c >= 0x7F && c <= 0x9F)) return true;
  }
  return false;
}

std::string ascii_lowercase(std::string_view text) {
  std::string out(text);
  // Bytes of multi-byte characters are 0x80 or above and never match, so non-ASCII text passes
  // through unchanged.
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string ascii_uppercase(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

bool is_sha256_hex(std::string_view text) {
  if (text.size() != 64) return false;
  for (char c : text) {
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex) return false;
  }
  return true;
}

bool is_lowercase_sha256_hex(std::string_view text) {
  if (text.size() != 64) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

}  // namespace quorvane
