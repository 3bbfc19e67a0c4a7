#include <vector>

#include "json_reader/json_reader.h"
#include "platform/platform.h"

namespace quorvane {

namespace {

// Which keys of one record have been seen; records have at most 64 keys.
class SeenKeys {
 public:
  explicit SeenKeys(const RecordShape& shape) {
    if (shape.keys.size() > 64) abnormal_stop("record description with more than 64 keys");
  }
  bool contains(std::size_t index) const { return (bits_ >> index) & 1U; }
  void insert(std::size_t index) { bits_ |= std::uint64_t{1} << index; }

 private:
  std::uint64_t bits_ = 0;
};

// A record-level error: it has no position until its record reader closes.
std::unexpected<JsonReadError> unpositioned(std::string message) {
  return std::unexpected(JsonReadError{std::move(message), 0, 0});
}

std::string unknown_field_message(const RecordShape& shape, std::string_view key) {
  std::string message = "unknown field `";
  message += key;
  if (shape.keys.empty()) return message + "`, there are no fields";
  std::vector<std::string_view> names;
  names.reserve(shape.keys.size());
  for (const RecordKey& k : shape.keys) names.push_back(k.key);
  return message + "`, expected " + expected_names_text(names);
}

}  // namespace

std::optional<std::size_t> match_record_key(const RecordShape& shape, std::string_view key) {
  for (std::size_t i = 0; i < shape.keys.size(); ++i) {
    if (shape.keys[i].key == key) return i;
  }
  return std::nullopt;
}

JsonReadResult<void> read_record(JsonReader& reader, const RecordShape& shape,
                                 RecordFieldReadFn read_field, void* record) {
  const int c = reader.peek_after_whitespace();
  if (c == JsonReader::kEnd) {
    return std::unexpected(reader.look_ahead_error("EOF while parsing a value"));
  }
  if (c != '{' && c != '[') {
    std::string expected = "struct ";
    expected += shape.name;
    return std::unexpected(invalid_type_error(reader, expected));
  }
  if (auto level = reader.enter_nesting(); !level) return level;
  reader.advance();
  const bool object = c == '{';
  auto form = object ? read_record_object_form(reader, shape, read_field, record)
                     : read_record_list_form(reader, shape, read_field, record);
  reader.leave_nesting();
  // The closing step runs even after a failed form: what it consumes stays
  // consumed, and its own fault then gives way to the form's error.
  auto closed = object ? close_json_object(reader) : close_json_list(reader);
  if (!form) {
    JsonReadError error = std::move(form).error();
    reader.position(error);
    return std::unexpected(std::move(error));
  }
  return closed;
}

JsonReadResult<void> read_record_object_form(JsonReader& reader, const RecordShape& shape,
                                             RecordFieldReadFn read_field, void* record) {
  SeenKeys seen(shape);
  for (bool first = true;; first = false) {
    auto more = next_json_object_member(reader, first);
    if (!more) return std::unexpected(std::move(more).error());
    if (!*more) break;
    auto key = reader.read_string_view();
    if (!key) return std::unexpected(std::move(key).error());
    const std::optional<std::size_t> index = match_record_key(shape, *key);
    if (!index) {
      if (shape.undeclared == UndeclaredKeys::Reject) {
        return unpositioned(unknown_field_message(shape, *key));
      }
      if (auto colon = read_json_colon(reader); !colon) return colon;
      if (auto skipped = reader.skip_value(); !skipped) return skipped;
      continue;
    }
    if (seen.contains(*index)) {
      return unpositioned("duplicate field `" + std::string(shape.keys[*index].key) + "`");
    }
    if (auto colon = read_json_colon(reader); !colon) return colon;
    if (auto value = read_field(reader, *index, record); !value) return value;
    seen.insert(*index);
  }
  for (std::size_t i = 0; i < shape.keys.size(); ++i) {
    if (shape.keys[i].presence == FieldPresence::Required && !seen.contains(i)) {
      return unpositioned("missing field `" + std::string(shape.keys[i].key) + "`");
    }
  }
  return {};
}

JsonReadResult<void> read_record_list_form(JsonReader& reader, const RecordShape& shape,
                                           RecordFieldReadFn read_field, void* record) {
  const std::size_t count = shape.keys.size();
  for (std::size_t position = 0; position < count; ++position) {
    auto more = next_json_list_element(reader, position == 0);
    if (!more) return std::unexpected(std::move(more).error());
    if (!*more) {
      // A trailing run of defaulted fields may be left out.
      bool rest_defaulted = true;
      for (std::size_t i = position; i < count; ++i) {
        rest_defaulted = rest_defaulted && shape.keys[i].presence == FieldPresence::Defaulted;
      }
      if (rest_defaulted) return {};
      return unpositioned("invalid length " + std::to_string(position) + ", expected struct " +
                          std::string(shape.name) + " with " + std::to_string(count) + " elements");
    }
    if (auto value = read_field(reader, position, record); !value) return value;
  }
  return {};
}

}  // namespace quorvane
