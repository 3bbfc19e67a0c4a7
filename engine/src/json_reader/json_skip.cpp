#include <vector>

#include "json_reader/json_reader.h"

namespace quorvane {

// Iterative: the open brackets are kept on an explicit stack (true for an
// object, false for an array), so any depth is skipped without recursion and
// without taking nesting levels.
JsonReadResult<void> JsonReader::skip_value() {
  std::vector<bool> open;
  for (;;) {
    // A value starts here.
    switch (const int c = peek_after_whitespace()) {
      case kEnd: return std::unexpected(look_ahead_error("EOF while parsing a value"));
      case 'n':
      case 't':
      case 'f': {
        const std::string_view literal = c == 'n' ? "null" : c == 't' ? "true" : "false";
        if (auto read = read_literal(literal); !read) return read;
        break;
      }
      case '"':
        if (auto read = skip_string(); !read) return read;
        break;
      case '[': {
        advance();
        const int next = peek_after_whitespace();
        if (next == ']') {
          advance();
          break;
        }
        if (next == kEnd) return std::unexpected(look_ahead_error("EOF while parsing a list"));
        open.push_back(false);
        continue;  // the first element
      }
      case '{': {
        advance();
        const int next = peek_after_whitespace();
        if (next == '}') {
          advance();
          break;
        }
        if (next == kEnd) return std::unexpected(look_ahead_error("EOF while parsing an object"));
        if (next != '"') return std::unexpected(look_ahead_error("key must be a string"));
        if (auto key = skip_string(); !key) return key;
        if (auto colon = read_json_colon(*this); !colon) return colon;
        open.push_back(true);
        continue;  // the first member's value
      }
      default:
        if (c == '-' || (c >= '0' && c <= '9')) {
          if (auto read = skip_number(); !read) return read;
          break;
        }
        return std::unexpected(look_ahead_error("expected value"));
    }

    // A value has ended: close brackets until the next value is due.
    for (;;) {
      if (open.empty()) return {};
      const bool object = open.back();
      const int c = peek_after_whitespace();
      if (c == (object ? '}' : ']')) {
        advance();
        open.pop_back();
        continue;
      }
      if (c == kEnd) {
        return std::unexpected(
            look_ahead_error(object ? "EOF while parsing an object" : "EOF while parsing a list"));
      }
      if (c != ',') {
        return std::unexpected(
            look_ahead_error(object ? "expected `,` or `}`" : "expected `,` or `]`"));
      }
      advance();
      if (object) {
        const int next = peek_after_whitespace();
        if (next == kEnd) return std::unexpected(look_ahead_error("EOF while parsing a value"));
        if (next != '"') return std::unexpected(look_ahead_error("key must be a string"));
        if (auto key = skip_string(); !key) return key;
        if (auto colon = read_json_colon(*this); !colon) return colon;
      }
      break;  // the next value
    }
  }
}

}  // namespace quorvane
