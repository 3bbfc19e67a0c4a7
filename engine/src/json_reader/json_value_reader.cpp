#include <iterator>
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

// Builds one value tree. The elements and members of the lists and objects
// being read wait on two stacks shared by all depths, so each finished list or
// object is moved into storage of its exact size once. Recursion is bounded by
// the nesting budget: every bracket takes a level.
class ValueTreeBuilder {
 public:
  explicit ValueTreeBuilder(JsonReader& reader) : reader_(reader) {}

  JsonReadResult<JsonValue> read_value() {
    switch (const int c = reader_.peek_after_whitespace()) {
      case JsonReader::kEnd:
        return std::unexpected(reader_.look_ahead_error("EOF while parsing a value"));
      case 'n':
        if (auto literal = reader_.read_literal("null"); !literal) {
          return std::unexpected(literal.error());
        }
        return JsonValue::null();
      case 't':
      case 'f':
        if (auto literal = reader_.read_literal(c == 't' ? "true" : "false"); !literal) {
          return std::unexpected(literal.error());
        }
        return JsonValue::boolean(c == 't');
      case '"': {
        auto text = reader_.read_string();
        if (!text) return std::unexpected(std::move(text).error());
        return JsonValue::text(std::move(*text));
      }
      case '[':
      case '{': {
        if (auto level = reader_.enter_nesting(); !level) return std::unexpected(level.error());
        reader_.advance();
        auto value = c == '[' ? read_list() : read_object();
        reader_.leave_nesting();
        return value;
      }
      default: {
        if (c != '-' && (c < '0' || c > '9')) {
          return std::unexpected(reader_.look_ahead_error("expected value"));
        }
        auto number = reader_.read_number();
        if (!number) return std::unexpected(std::move(number).error());
        return number_value(*number);
      }
    }
  }

 private:
  JsonReadResult<JsonValue> read_list() {
    const std::size_t base = values_.size();
    for (bool first = true;; first = false) {
      auto more = next_json_list_element(reader_, first);
      if (!more) return std::unexpected(std::move(more).error());
      if (!*more) break;
      auto item = read_value();
      if (!item) return item;
      values_.push_back(std::move(*item));
    }
    reader_.advance();  // the ']' that ended the elements
    JsonList items(std::make_move_iterator(values_.begin() + static_cast<std::ptrdiff_t>(base)),
                   std::make_move_iterator(values_.end()));
    values_.resize(base);
    return JsonValue::list(std::move(items));
  }

  JsonReadResult<JsonValue> read_object() {
    const std::size_t base = members_.size();
    for (bool first = true;; first = false) {
      auto more = next_json_object_member(reader_, first);
      if (!more) return std::unexpected(std::move(more).error());
      if (!*more) break;
      auto key = reader_.read_string();
      if (!key) return std::unexpected(std::move(key).error());
      if (auto colon = read_json_colon(reader_); !colon) return std::unexpected(colon.error());
      auto value = read_value();
      if (!value) return value;
      members_.push_back(JsonMember{std::move(*key), std::move(*value)});
    }
    reader_.advance();  // the '}' that ended the members
    std::vector<JsonMember> members(
        std::make_move_iterator(members_.begin() + static_cast<std::ptrdiff_t>(base)),
        std::make_move_iterator(members_.end()));
    members_.resize(base);
    return JsonValue::object(JsonObject::from_members(std::move(members)));
  }

  JsonReader& reader_;
  std::vector<JsonValue> values_;
  std::vector<JsonMember> members_;
};

}  // namespace

JsonReadResult<JsonValue> read_json_value(JsonReader& reader) {
  return ValueTreeBuilder(reader).read_value();
}

JsonReadResult<JsonValue> read_json_document(std::string_view text) {
  return read_whole_json_text(text, read_json_value);
}

}  // namespace quorvane
