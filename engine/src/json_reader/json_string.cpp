#include <array>
#include <cstring>

#include "json_reader/json_reader.h"
#include "unicode/unicode.h"

namespace quorvane {

namespace {

// Bytes that end a run of plain string bytes: the quote, the backslash and the
// control bytes 0x00-0x1F.
constexpr std::array<bool, 256> kStringStop = [] {
  std::array<bool, 256> stop{};
  for (int c = 0; c < 0x20; ++c) stop[c] = true;
  stop['"'] = true;
  stop['\\'] = true;
  return stop;
}();

std::size_t plain_run_end(const char* data, std::size_t at, std::size_t size) {
  while (at < size && !kStringStop[static_cast<unsigned char>(data[at])]) ++at;
  return at;
}

bool is_ascii(std::string_view bytes) {
  std::size_t at = 0;
  for (; at + 8 <= bytes.size(); at += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + at, 8);
    if (word & 0x8080808080808080ULL) return false;
  }
  for (; at < bytes.size(); ++at) {
    if (static_cast<unsigned char>(bytes[at]) >= 0x80) return false;
  }
  return true;
}

bool is_valid_utf8(std::string_view bytes) {
  return is_ascii(bytes) || !find_utf8_error(bytes).has_value();
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

JsonReadResult<std::string_view> JsonReader::read_string_view() {
  const char* const data = input_.data();
  const std::size_t size = input_.size();
  const std::size_t start = consumed_ + 1;  // after the opening quote
  const std::size_t end = plain_run_end(data, start, size);
  if (end < size && data[end] == '"') {
    consumed_ = end + 1;
    const std::string_view text(data + start, end - start);
    if (!is_valid_utf8(text)) return std::unexpected(read_error("invalid unicode code point"));
    return text;
  }
  consumed_ = end;
  return read_string_slow(start);
}

// Continues a string that holds an escape or a fault, decoding into scratch_.
JsonReadResult<std::string_view> JsonReader::read_string_slow(std::size_t start) {
  const char* const data = input_.data();
  const std::size_t size = input_.size();
  scratch_.assign(data + start, consumed_ - start);
  for (;;) {
    const std::size_t end = plain_run_end(data, consumed_, size);
    scratch_.append(data + consumed_, end - consumed_);
    consumed_ = end;
    if (consumed_ == size) return std::unexpected(read_error("EOF while parsing a string"));
    const char c = data[consumed_++];
    if (c == '"') break;
    if (c != '\\') {
      return std::unexpected(
          read_error("control character (\\u0000-\\u001F) found while parsing a string"));
    }
    if (consumed_ == size) return std::unexpected(read_error("EOF while parsing a string"));
    switch (data[consumed_++]) {
      case '"': scratch_ += '"'; break;
      case '\\': scratch_ += '\\'; break;
      case '/': scratch_ += '/'; break;
      case 'b': scratch_ += '\b'; break;
      case 'f': scratch_ += '\f'; break;
      case 'n': scratch_ += '\n'; break;
      case 'r': scratch_ += '\r'; break;
      case 't': scratch_ += '\t'; break;
      case 'u':
        if (auto escape = read_unicode_escape(); !escape) return std::unexpected(escape.error());
        break;
      default: return std::unexpected(read_error("invalid escape"));
    }
  }
  if (!is_valid_utf8(scratch_)) return std::unexpected(read_error("invalid unicode code point"));
  return std::string_view(scratch_);
}

// After "\u": four hexadecimal digits, and for a leading surrogate the escape
// of its trailing one; appends the character's UTF-8 form to scratch_.
JsonReadResult<void> JsonReader::read_unicode_escape() {
  const auto read_unit = [this]() -> JsonReadResult<char32_t> {
    if (input_.size() - consumed_ < 4) {
      consumed_ = input_.size();
      return std::unexpected(read_error("EOF while parsing a string"));
    }
    char32_t unit = 0;
    bool hex = true;
    for (int i = 0; i < 4; ++i) {
      const int digit = hex_value(input_[consumed_++]);
      hex = hex && digit >= 0;
      unit = (unit << 4) | static_cast<char32_t>(digit & 0xF);
    }
    if (!hex) return std::unexpected(read_error("invalid escape"));
    return unit;
  };

  const auto unit = read_unit();
  if (!unit) return std::unexpected(unit.error());
  if (*unit >= 0xDC00 && *unit <= 0xDFFF) {
    return std::unexpected(read_error("lone leading surrogate in hex escape"));
  }
  if (*unit < 0xD800 || *unit > 0xDBFF) {
    append_utf8(scratch_, *unit);
    return {};
  }
  for (const char expected : {'\\', 'u'}) {
    if (at_end()) return std::unexpected(read_error("EOF while parsing a string"));
    if (input_[consumed_++] != expected) {
      return std::unexpected(read_error("unexpected end of hex escape"));
    }
  }
  const auto trailing = read_unit();
  if (!trailing) return std::unexpected(trailing.error());
  if (*trailing < 0xDC00 || *trailing > 0xDFFF) {
    return std::unexpected(read_error("lone leading surrogate in hex escape"));
  }
  append_utf8(scratch_, 0x10000 + ((*unit - 0xD800) << 10) + (*trailing - 0xDC00));
  return {};
}

// The skip rule's string: control bytes, escape letters and the four digits
// of \u are tested; UTF-8 and surrogate pairing are not.
JsonReadResult<void> JsonReader::skip_string() {
  const char* const data = input_.data();
  const std::size_t size = input_.size();
  ++consumed_;  // the opening quote
  for (;;) {
    consumed_ = plain_run_end(data, consumed_, size);
    if (consumed_ == size) return std::unexpected(read_error("EOF while parsing a string"));
    const char c = data[consumed_++];
    if (c == '"') return {};
    if (c != '\\') {
      return std::unexpected(
          read_error("control character (\\u0000-\\u001F) found while parsing a string"));
    }
    if (consumed_ == size) return std::unexpected(read_error("EOF while parsing a string"));
    switch (data[consumed_++]) {
      case '"':
      case '\\':
      case '/':
      case 'b':
      case 'f':
      case 'n':
      case 'r':
      case 't': break;
      case 'u': {
        if (size - consumed_ < 4) {
          consumed_ = size;
          return std::unexpected(read_error("EOF while parsing a string"));
        }
        bool hex = true;
        for (int i = 0; i < 4; ++i) hex = hex_value(data[consumed_++]) >= 0 && hex;
        if (!hex) return std::unexpected(read_error("invalid escape"));
        break;
      }
      default: return std::unexpected(read_error("invalid escape"));
    }
  }
}

}  // namespace quorvane
