// Small helpers for building, sealing and editing the JsonValue trees of
// stored records, and for writing files; internal to the data-folder builder.
#pragma once

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "canonical_json/canonical_json.h"

namespace quorvane::data_folder {

inline JsonValue text(std::string_view s) { return JsonValue::text(std::string(s)); }

inline JsonValue optional_text(const std::optional<std::string>& s) {
  return s ? JsonValue::text(*s) : JsonValue::null();
}

inline JsonValue object_of(std::vector<JsonMember> members) {
  return JsonValue::object(JsonObject::from_members(std::move(members)));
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

// The member `key` of `object`, which must exist: the builder reads only what
// it wrote, so a missing member stops the process.
const JsonValue& member(const JsonValue& object, std::string_view key);

inline JsonValue& member(JsonValue& object, std::string_view key) {
  // JsonObject offers no mutable lookup; its insert replaces in place.
  return const_cast<JsonValue&>(member(std::as_const(object), key));
}

// The text under `key`, which must exist and be a text.
std::string_view text_member(const JsonValue& object, std::string_view key);

// Replaces the member `key` of `object` in place, or adds it last.
inline void set(JsonValue& object, std::string_view key, JsonValue value) {
  object.if_object()->insert(std::string(key), std::move(value));
}

// Sets "fingerprintSha256" of `object` to the fingerprint of `contract`, then
// `id_key` to the content-addressed ID of `id_prefix` derived from it.
void seal_identity(JsonValue& object, const JsonValue& contract, std::string_view id_key,
                   std::string_view id_prefix);

// Sets "recordFingerprintSha256" of `record` to the fingerprint of its
// members under `keys`.
void seal_record_fingerprint(JsonValue& record, std::span<const std::string_view> keys);

// After the object under `inner` of `record` was sealed: sets the record's
// copies of that object's `id_key` (under the same key) and of its
// fingerprintSha256 (under `fingerprint_key`), then the record fingerprint
// over `keys`.
void reseal_record(JsonValue& record, std::string_view inner, std::string_view id_key,
                   std::string_view fingerprint_key, std::span<const std::string_view> keys);

// A store of `schema`, version 1, holding `records` in the order given, with
// its store fingerprint.
JsonValue sealed_store(std::string_view schema, std::vector<JsonValue> records);

// Sets "storeFingerprintSha256" of `store` to the fingerprint of its schema,
// version and records (those of them that are present).
void reseal_store(JsonValue& store);

// Writes `bytes` to the file at `path`, creating the folders on the way.
std::expected<void, std::string> write_file_bytes(const std::string& path, std::string_view bytes);

// Writes `store` as compact canonical text to the file `file_name` of
// `data_folder`, creating the folder; gives the file's path or the error.
std::expected<std::string, std::string> write_store(const std::string& data_folder,
                                                    std::string_view file_name,
                                                    const JsonValue& store);

}  // namespace quorvane::data_folder
