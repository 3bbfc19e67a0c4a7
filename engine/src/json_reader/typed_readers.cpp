/*
 * Turns JSON values into typed results (text, booleans, unsigned integers, doubles,
 * string-to-string maps and enum indexes) and builds the messages shown when a value has the wrong
 * type or is out of range. Each reader first peeks past whitespace to pick a path by the next
 * character. It then either consumes the expected token or hands off to invalid_type_error. That
 * function reads the offending scalar so the error is reported after it and names what was
 * actually found, such as "invalid type: null, expected a boolean". Objects are entered with
 * enter_nesting before the reader advances past '{' and left with leave_nesting before the closing
 * brace is checked.
 */
#include <charconv>
#include <limits>

#include "json_reader/json_reader.h"
#include "unicode/unicode.h"

namespace quorvane {

namespace {

// Characters the quoted form writes as \u{hex}: controls, the space and line
// separators other than U+0020, and the format characters.
bool written_as_hex_escape(char32_t c) {
  // Tab, CR, LF and NUL never reach this check because quoted_text_form gives them short escapes
  // first.
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
  // Below 0xA0, anything not caught above is printed as is, so the table scan is skipped.
  if (c < 0xA0) return false;
  struct Range {
    char32_t first;
    char32_t last;
  };
  static constexpr Range kRanges[] = {
      {0x00A0, 0x00A0},   {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},
      {0x06DD, 0x06DD},   {0x070F, 0x070F},   {0x0890, 0x0891},   {0x08E2, 0x08E2},
      {0x1680, 0x1680},   {0x180E, 0x180E},   {0x2000, 0x200F},   {0x2028, 0x202F},
      {0x205F, 0x2064},   {0x2066, 0x206F},   {0x3000, 0x3000},   {0xFEFF, 0xFEFF},
      {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD}, {0x110CD, 0x110CD}, {0x13430, 0x1343F},
      {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001}, {0xE0020, 0xE007F},
  };
  // The ranges are ascending and disjoint, so the first range that starts above c ends the search.
  // For example, 0x0601 passes the first two ranges and then falls inside {0x0600, 0x0605}. By
  // contrast, 0x4E00 lies past {0x3000, 0x3000}, is below 0xFEFF, and returns false.
  for (const Range& range : kRanges) {
    if (c < range.first) return false;
    if (c <= range.last) return true;
  }
  return false;
}

// For example, Unsigned 300 gives "integer `300`". The Float kind leaves the switch and is
// formatted by float_text.
std::string describe_number(const JsonNumber& number) {
  switch (number.kind) {
    case JsonNumber::Kind::Unsigned:
      return "integer `" + std::to_string(number.unsigned_value) + "`";
    case JsonNumber::Kind::Negative:
      return "integer `" + std::to_string(number.negative_value) + "`";
    case JsonNumber::Kind::Float: break;
  }
  return "floating point `" + float_text(number.float_value) + "`";
}

JsonReadError eof_before_value(const JsonReader& reader) {
  return reader.look_ahead_error("EOF while parsing a value");
}

}  // namespace

// Builds "`a`" for one name, "`a` or `b`" for two, and "one of `a`, `b`, `c`" for three or more.
// An empty span yields an empty string.
std::string expected_names_text(std::span<const std::string_view> names) {
  std::string text;
  if (names.size() >= 3) text += "one of ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += names.size() == 2 ? " or " : ", ";
    text += '`';
    text += names[i];
    text += '`';
  }
  return text;
}

// Each character is decoded to pick an escape. An unescaped character is copied as its original
// bytes, from start up to the position decode_utf8 advanced to.
std::string quoted_text_form(std::string_view text) {
  std::string out = "\"";
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t start = at;
    const char32_t c = decode_utf8(text, at);
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case 0: out += "\\0"; break;
      default:
        if (written_as_hex_escape(c)) {
          char digits[8];
          const auto end =
              std::to_chars(digits, digits + sizeof digits, static_cast<unsigned>(c), 16);
          out += "\\u{";
          out.append(digits, end.ptr);
          out += '}';
        } else {
          out.append(text.substr(start, at - start));
        }
    }
  }
  out += '"';
  return out;
}

// Callers have already skipped whitespace, so a plain peek sees the value's first character. If
// the literal, string or number is itself malformed, that parse error is returned in place of the
// type error.
JsonReadError invalid_type_error(JsonReader& reader, std::string_view expected) {
  std::string name;
  switch (const int c = reader.peek()) {
    case JsonReader::kEnd: return eof_before_value(reader);
    case 'n':
      if (auto null = reader.read_literal("null"); !null) return null.error();
      name = "null";
      break;
    case 't':
      if (auto literal = reader.read_literal("true"); !literal) return literal.error();
      name = "boolean `true`";
      break;
    case 'f':
      if (auto literal = reader.read_literal("false"); !literal) return literal.error();
      name = "boolean `false`";
      break;
    case '"': {
      auto text = reader.read_string_view();
      if (!text) return text.error();
      name = "string " + quoted_text_form(*text);
      break;
    }
    // A sequence or map is named without being read, so the error is reported before its opening
    // bracket.
    case '[': name = "sequence"; break;
    case '{': name = "map"; break;
    default: {
      if (c != '-' && (c < '0' || c > '9')) return reader.look_ahead_error("expected value");
      auto number = reader.read_number();
      if (!number) return number.error();
      name = describe_number(*number);
    }
  }
  // The result is, for example, "invalid type: string \"x\", expected a boolean".
  std::string message = "invalid type: ";
  message += name;
  message += ", expected ";
  message += expected;
  return reader.read_error(std::move(message));
}

JsonReadResult<std::string> read_json_text(JsonReader& reader) {
  const int c = reader.peek_after_whitespace();
  if (c == '"') return reader.read_string();
  return std::unexpected(invalid_type_error(reader, "a string"));
}

JsonReadResult<bool> read_json_boolean(JsonReader& reader) {
  const int c = reader.peek_after_whitespace();
  if (c == 't' || c == 'f') {
    if (auto literal = reader.read_literal(c == 't' ? "true" : "false"); !literal) {
      return std::unexpected(literal.error());
    }
    return c == 't';
  }
  return std::unexpected(invalid_type_error(reader, "a boolean"));
}

// A leading '-' is let through so that a negative number is reported as an invalid value, not an
// invalid type. Only an Unsigned kind that is no larger than maximum succeeds.
JsonReadResult<std::uint64_t> read_json_unsigned(JsonReader& reader, std::string_view type_word,
                                                 std::uint64_t maximum) {
  const int c = reader.peek_after_whitespace();
  if (c != '-' && (c < '0' || c > '9')) {
    return std::unexpected(invalid_type_error(reader, type_word));
  }
  auto number = reader.read_number();
  if (!number) return std::unexpected(std::move(number).error());
  if (number->kind == JsonNumber::Kind::Unsigned && number->unsigned_value <= maximum) {
    return number->unsigned_value;
  }
  // A float is the wrong type, while a negative or oversized integer is a wrong value. For
  // example, 300 read as u8 gives "invalid value: integer `300`, expected " followed by the type
  // word.
  std::string message =
      number->kind == JsonNumber::Kind::Float ? "invalid type: " : "invalid value: ";
  message += describe_number(*number);
  message += ", expected ";
  message += type_word;
  return std::unexpected(reader.read_error(std::move(message)));
}

JsonReadResult<std::uint8_t> read_json_u8(JsonReader& reader) {
  auto value = read_json_unsigned(reader, kU8TypeWord, std::numeric_limits<std::uint8_t>::max());
  if (!value) return std::unexpected(std::move(value).error());
  // The narrowing cast cannot lose bits, because read_json_unsigned already rejected anything
  // above the u8 maximum.
  return static_cast<std::uint8_t>(*value);
}

JsonReadResult<std::uint32_t> read_json_u32(JsonReader& reader) {
  auto value = read_json_unsigned(reader, kU32TypeWord, std::numeric_limits<std::uint32_t>::max());
  if (!value) return std::unexpected(std::move(value).error());
  return static_cast<std::uint32_t>(*value);
}

JsonReadResult<std::uint64_t> read_json_u64(JsonReader& reader) {
  return read_json_unsigned(reader, kU64TypeWord, std::numeric_limits<std::uint64_t>::max());
}

JsonReadResult<std::uint64_t> read_json_usize(JsonReader& reader) {
  // This uses the same limit as read_json_u64 and differs only in the type word shown in errors.
  return read_json_unsigned(reader, kUsizeTypeWord, std::numeric_limits<std::uint64_t>::max());
}

JsonReadResult<double> read_json_f64(JsonReader& reader) {
  const int c = reader.peek_after_whitespace();
  if (c != '-' && (c < '0' || c > '9')) {
    return std::unexpected(invalid_type_error(reader, kF64TypeWord));
  }
  auto number = reader.read_number();
  if (!number) return std::unexpected(std::move(number).error());
  switch (number->kind) {
    // Integers above 2^53 round to the nearest double. For example, 9007199254740993 becomes
    // 9007199254740992.
    case JsonNumber::Kind::Unsigned: return static_cast<double>(number->unsigned_value);
    case JsonNumber::Kind::Negative: return static_cast<double>(number->negative_value);
    case JsonNumber::Kind::Float: break;
  }
  return number->float_value;
}

JsonReadResult<JsonTextMap> read_json_text_map(JsonReader& reader) {
  const int c = reader.peek_after_whitespace();
  if (c != '{') return std::unexpected(invalid_type_error(reader, "a map"));
  // The nesting level is raised before consuming '{', so an over-deep document fails with the
  // reader still at the brace.
  if (auto level = reader.enter_nesting(); !level) return std::unexpected(level.error());
  reader.advance();
  JsonTextMap map;
  for (bool first = true;; first = false) {
    // first is true only on the first call.
    auto more = next_json_object_member(reader, first);
    if (!more) return std::unexpected(std::move(more).error());
    if (!*more) break;
    auto key = reader.read_string();
    if (!key) return std::unexpected(std::move(key).error());
    if (auto colon = read_json_colon(reader); !colon) return std::unexpected(colon.error());
    // Every member value must be a string. Any other value fails with "expected a string".
    auto value = read_json_text(reader);
    if (!value) return std::unexpected(std::move(value).error());
    // With a duplicate key, the later value replaces the earlier one.
    map.insert_or_assign(std::move(*key), std::move(*value));
  }
  // Nesting is left before the closing brace is checked, which balances the enter_nesting call
  // above.
  reader.leave_nesting();
  if (auto closed = close_json_object(reader); !closed) return std::unexpected(closed.error());
  return map;
}

JsonReadResult<std::size_t> read_json_enum_index(JsonReader& reader,
                                                 std::span<const std::string_view> variants) {
  // Reads a variant's text (at its opening quote) and finds it.
  const auto read_variant = [&]() -> JsonReadResult<std::size_t> {
    // The text is compared as read, so matching is exact and case-sensitive.
    auto text = reader.read_string_view();
    if (!text) return std::unexpected(std::move(text).error());
    // If a name appears twice in variants, the first index wins.
    for (std::size_t i = 0; i < variants.size(); ++i) {
      if (variants[i] == *text) return i;
    }
    std::string message = "unknown variant `";
    message += *text;
    // An empty variants list would otherwise produce "expected " followed by nothing, so it gets
    // its own wording.
    message += variants.empty() ? "`, there are no variants"
                                : "`, expected " + expected_names_text(variants);
    return std::unexpected(reader.read_error(std::move(message)));
  };

  // Accepts either a bare string "Name" or a one-member object {"Name": null}. Both return the
  // variant's index.
  int c = reader.peek_after_whitespace();
  if (c == '"') return read_variant();
  if (c == JsonReader::kEnd) return std::unexpected(eof_before_value(reader));
  if (c != '{') return std::unexpected(reader.look_ahead_error("expected value"));

  if (auto level = reader.enter_nesting(); !level) return std::unexpected(level.error());
  reader.advance();
  c = reader.peek_after_whitespace();
  if (c == JsonReader::kEnd) {
    return std::unexpected(reader.look_ahead_error("EOF while parsing an object"));
  }
  // An empty object carries no variant, so it is refused at its closing brace.
  if (c == '}') return std::unexpected(reader.look_ahead_error("expected value"));
  if (c != '"') return std::unexpected(reader.look_ahead_error("key must be a string"));
  auto variant = read_variant();
  if (!variant) return variant;
  if (auto colon = read_json_colon(reader); !colon) return std::unexpected(colon.error());
  // The variant's value is the unit value, null.
  c = reader.peek_after_whitespace();
  if (c == JsonReader::kEnd) return std::unexpected(eof_before_value(reader));
  // Any value other than null is a type error against "unit". A value starting with 'n' that is
  // not exactly null fails inside read_literal.
  if (c != 'n') return std::unexpected(invalid_type_error(reader, "unit"));
  if (auto null = reader.read_literal("null"); !null) return std::unexpected(null.error());
  // Nesting is left once the value is read. A second member after a comma then reaches the
  // "expected value" error below.
  reader.leave_nesting();
  c = reader.peek_after_whitespace();
  if (c == '}') {
    reader.advance();
    return variant;
  }
  if (c == JsonReader::kEnd) {
    return std::unexpected(reader.read_error("EOF while parsing an object"));
  }
  return std::unexpected(reader.read_error("expected value"));
}

}  // namespace quorvane
