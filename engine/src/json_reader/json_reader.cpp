/*
 * Supplies the cursor-level parts of the JSON reader: whitespace skipping, literals, the nesting
 * budget and the checks around list and object punctuation, each returning an error instead of
 * throwing. Errors carry a 1-based line and a byte column, taken either at the cursor (read_error)
 * or one byte past it, counting a byte that was only peeked at (look_ahead_error).
 * next_json_list_element and next_json_object_member only peek at a closing bracket, which
 * close_json_list and close_json_object consume.
 */
#include <algorithm>

#include "json_reader/json_reader.h"

namespace quorvane {

namespace {

// The error at byte count `count`: the line is 1 plus the line feeds among the
// first `count` bytes, the column the number of bytes after the last of them.
JsonReadError error_at(std::string_view input, std::size_t count, std::string message) {
  const std::string_view prefix = input.substr(0, count);
  const auto line_feeds =
      static_cast<std::uint64_t>(std::count(prefix.begin(), prefix.end(), '\n'));
  const std::size_t last_line_feed = prefix.rfind('\n');
  const std::size_t column =
      last_line_feed == std::string_view::npos ? count : count - last_line_feed - 1;
  return JsonReadError{std::move(message), line_feeds + 1, column};
}

}  // namespace

std::string JsonReadError::text() const {
  if (line == 0) return message;
  return message + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

void JsonReader::skip_whitespace() {
  const std::size_t size = input_.size();
  while (consumed_ < size) {
    const char c = input_[consumed_];
    if (c != ' ' && c != '\n' && c != '\t' && c != '\r') return;
    ++consumed_;
  }
}

JsonReadError JsonReader::look_ahead_error(std::string message) const {
  // Counts the byte at the cursor, which the caller has peeked at but not consumed, clamped so the
  // count never passes the end of the input.
  return error_at(input_, std::min(consumed_ + 1, input_.size()), std::move(message));
}

JsonReadError JsonReader::read_error(std::string message) const {
  return error_at(input_, consumed_, std::move(message));
}

void JsonReader::position(JsonReadError& error) const {
  // Only an error without a position gets the cursor's position; one that is already placed keeps
  // its own.
  if (error.line == 0) error = read_error(std::move(error.message));
}

JsonReadResult<void> JsonReader::read_literal(std::string_view literal) {
  ++consumed_;  // the first letter, which the caller has looked at
  for (std::size_t i = 1; i < literal.size(); ++i) {
    if (at_end()) return std::unexpected(read_error("EOF while parsing a value"));
    // The mismatching byte is consumed before the error, so the reported position includes it.
    const char c = input_[consumed_++];
    if (c != literal[i]) return std::unexpected(read_error("expected ident"));
  }
  return {};
}

JsonReadResult<void> JsonReader::enter_nesting() {
  // Pre-decrement: a budget of n allows n - 1 open levels; called before the bracket is consumed,
  // as open_json_list does, the error points at that bracket.
  if (--nesting_budget_ == 0) {
    return std::unexpected(look_ahead_error("recursion limit exceeded"));
  }
  return {};
}

JsonReadResult<std::string> JsonReader::read_string() {
  auto text = read_string_view();
  if (!text) return std::unexpected(std::move(text).error());
  return std::string(*text);
}

JsonReadResult<bool> next_json_list_element(JsonReader& reader, bool first) {
  int c = reader.peek_after_whitespace();
  if (c == ']') return false;
  if (c == JsonReader::kEnd) {
    return std::unexpected(reader.look_ahead_error("EOF while parsing a list"));
  }
  // The first element needs no comma before it.
  if (first) return true;
  if (c != ',') return std::unexpected(reader.look_ahead_error("expected `,` or `]`"));
  reader.advance();
  c = reader.peek_after_whitespace();
  // A comma must be followed by another element; a bracket here is a trailing comma.
  if (c == ']') return std::unexpected(reader.look_ahead_error("trailing comma"));
  if (c == JsonReader::kEnd) {
    return std::unexpected(reader.look_ahead_error("EOF while parsing a value"));
  }
  return true;
}

JsonReadResult<bool> next_json_object_member(JsonReader& reader, bool first) {
  int c = reader.peek_after_whitespace();
  if (c == '}') return false;
  if (c == JsonReader::kEnd) {
    return std::unexpected(reader.look_ahead_error("EOF while parsing an object"));
  }
  if (first) {
    // The first member must start with a key's opening quote, which is left unread.
    if (c == '"') return true;
    return std::unexpected(reader.look_ahead_error("key must be a string"));
  }
  if (c != ',') return std::unexpected(reader.look_ahead_error("expected `,` or `}`"));
  reader.advance();
  c = reader.peek_after_whitespace();
  if (c == '"') return true;
  if (c == '}') return std::unexpected(reader.look_ahead_error("trailing comma"));
  if (c == JsonReader::kEnd) {
    return std::unexpected(reader.look_ahead_error("EOF while parsing a value"));
  }
  return std::unexpected(reader.look_ahead_error("key must be a string"));
}

JsonReadResult<void> read_json_colon(JsonReader& reader) {
  const int c = reader.peek_after_whitespace();
  if (c == ':') {
    reader.advance();
    return {};
  }
  if (c == JsonReader::kEnd) {
    return std::unexpected(reader.look_ahead_error("EOF while parsing an object"));
  }
  return std::unexpected(reader.look_ahead_error("expected `:`"));
}

JsonReadResult<void> close_json_object(JsonReader& reader) {
  const int c = reader.peek_after_whitespace();
  if (c == '}') {
    reader.advance();
    return {};
  }
  // A comma here means no further member followed it, so the object ends in a trailing comma.
  if (c == ',') return std::unexpected(reader.look_ahead_error("trailing comma"));
  if (c == JsonReader::kEnd) {
    return std::unexpected(reader.look_ahead_error("EOF while parsing an object"));
  }
  return std::unexpected(reader.look_ahead_error("trailing characters"));
}

JsonReadResult<void> close_json_list(JsonReader& reader) {
  const int c = reader.peek_after_whitespace();
  if (c == ']') {
    reader.advance();
    return {};
  }
  if (c == ',') {
    // The comma is consumed so that a following ] can be reported as a trailing comma; anything
    // else after it counts as trailing characters.
    reader.advance();
    if (reader.peek_after_whitespace() == ']') {
      return std::unexpected(reader.look_ahead_error("trailing comma"));
    }
    return std::unexpected(reader.look_ahead_error("trailing characters"));
  }
  if (c == JsonReader::kEnd) {
    return std::unexpected(reader.look_ahead_error("EOF while parsing a list"));
  }
  return std::unexpected(reader.look_ahead_error("trailing characters"));
}

JsonReadResult<void> finish_json_text(JsonReader& reader) {
  // Only whitespace may follow the top-level value.
  if (reader.peek_after_whitespace() != JsonReader::kEnd) {
    return std::unexpected(reader.look_ahead_error("trailing characters"));
  }
  return {};
}

JsonReadResult<void> open_json_list(JsonReader& reader) {
  const int c = reader.peek_after_whitespace();
  if (c == JsonReader::kEnd) {
    return std::unexpected(reader.look_ahead_error("EOF while parsing a value"));
  }
  if (c != '[') return std::unexpected(invalid_type_error(reader, "a sequence"));
  // Nesting is checked before the bracket is consumed.
  if (auto level = reader.enter_nesting(); !level) return level;
  reader.advance();
  return {};
}

}  // namespace quorvane
