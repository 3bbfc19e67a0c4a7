#include <utility>
#include <vector>

#include "json_reader/json_reader.h"

namespace quorvane {

namespace {

JsonValue number_value(const JsonNumber& number) {
  switch (number.kind) {
    case JsonNumber::Kind::Unsigned: return JsonValue::unsigned_int(number.unsigned_value);
    case JsonNumber::Kind::Negative: return JsonValue::signed_int(number.negative_value);
    case JsonNumber::Kind::Float: break;
  }
  return JsonValue::float_number(number.float_value);
}

JsonReadResult<JsonValue> read_list_value(JsonReader& reader) {
  JsonList items;
  for (bool first = true;; first = false) {
    auto more = next_json_list_element(reader, first);
    if (!more) return std::unexpected(std::move(more).error());
    if (!*more) break;
    auto item = read_json_value(reader);
    if (!item) return item;
    items.push_back(std::move(*item));
  }
  reader.advance();  // the ']' that ended the elements
  return JsonValue::list(std::move(items));
}

JsonReadResult<JsonValue> read_object_value(JsonReader& reader) {
  std::vector<JsonMember> members;
  for (bool first = true;; first = false) {
    auto more = next_json_object_member(reader, first);
    if (!more) return std::unexpected(std::move(more).error());
    if (!*more) break;
    auto key = reader.read_string();
    if (!key) return std::unexpected(std::move(key).error());
    if (auto colon = read_json_colon(reader); !colon) return std::unexpected(colon.error());
    auto value = read_json_value(reader);
    if (!value) return value;
    members.push_back(JsonMember{std::move(*key), std::move(*value)});
  }
  reader.advance();  // the '}' that ended the members
  return JsonValue::object(JsonObject::from_members(std::move(members)));
}

}  // namespace

// Recursion is bounded by the nesting budget: every bracket takes a level.
JsonReadResult<JsonValue> read_json_value(JsonReader& reader) {
  switch (const int c = reader.peek_after_whitespace()) {
    case JsonReader::kEnd:
      return std::unexpected(reader.look_ahead_error("EOF while parsing a value"));
    case 'n':
      if (auto literal = reader.read_literal("null"); !literal) {
        return std::unexpected(literal.error());
      }
      return JsonValue::null();
    case 't':
    case 'f':
      if (auto literal = reader.read_literal(c == 't' ? "true" : "false"); !literal) {
        return std::unexpected(literal.error());
      }
      return JsonValue::boolean(c == 't');
    case '"': {
      auto text = reader.read_string();
      if (!text) return std::unexpected(std::move(text).error());
      return JsonValue::text(std::move(*text));
    }
    case '[':
    case '{': {
      if (auto level = reader.enter_nesting(); !level) return std::unexpected(level.error());
      reader.advance();
      auto value = c == '[' ? read_list_value(reader) : read_object_value(reader);
      reader.leave_nesting();
      return value;
    }
    default: {
      if (c != '-' && (c < '0' || c > '9')) {
        return std::unexpected(reader.look_ahead_error("expected value"));
      }
      auto number = reader.read_number();
      if (!number) return std::unexpected(std::move(number).error());
      return number_value(*number);
    }
  }
}

JsonReadResult<JsonValue> read_json_document(std::string_view text) {
  return read_whole_json_text(text, read_json_value);
}

}  // namespace quorvane
