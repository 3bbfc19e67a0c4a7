// Small helpers for building and editing the JsonValue trees of stored
// records, and for writing files; internal to the data-folder builder.
#pragma once

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "canonical_json/canonical_json.h"
#include "unicode/unicode.h"

namespace quorvane::data_folder {

inline JsonValue text(std::string_view s) { return JsonValue::text(std::string(s)); }

inline JsonValue optional_text(const std::optional<std::string>& s) {
  return s ? JsonValue::text(*s) : JsonValue::null();
}

inline JsonValue object_of(std::vector<JsonMember> members) {
  return JsonValue::object(JsonObject::from_members(std::move(members)));
}

// `prefix` and the first 16 digits of `fingerprint` in upper case.
inline std::string id_of(std::string_view prefix, std::string_view fingerprint) {
  return std::string(prefix) + ascii_uppercase(fingerprint.substr(0, 16));
}

// The members of `object` under the listed keys that are present.
inline JsonValue projection(const JsonValue& object, std::span<const std::string_view> keys) {
  JsonObject projected;
  for (const std::string_view key : keys) {
    if (const JsonValue* member = object.if_object()->find(key)) {
      projected.insert(std::string(key), *member);
    }
  }
  return JsonValue::object(std::move(projected));
}

// The member `key` of `object`, which must exist.
inline JsonValue& member(JsonValue& object, std::string_view key) {
  // JsonObject offers no mutable lookup; its insert replaces in place.
  return const_cast<JsonValue&>(*object.if_object()->find(key));
}

// The text under `key`, or "" when it is absent or not a text.
inline std::string text_member(const JsonValue& object, std::string_view key) {
  const JsonValue* value = object.if_object()->find(key);
  return value != nullptr && value->if_text() != nullptr ? *value->if_text() : std::string();
}

// A native store of `schema`, version 1, holding `records` in the order given,
// with its store fingerprint.
JsonValue sealed_native_store(std::string_view schema, std::vector<JsonValue> records);

// Writes `bytes` to the file at `path`, creating the folders on the way.
std::expected<void, std::string> write_file_bytes(const std::string& path, std::string_view bytes);

}  // namespace quorvane::data_folder
