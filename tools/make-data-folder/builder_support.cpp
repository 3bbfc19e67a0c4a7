// The builder's shared sealing, lookup and file-writing helpers.
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "ai_search_trace_runtime/ai_search_trace_runtime.h"
#include "make-data-folder/builder_support.h"
#include "platform/platform.h"

namespace quorvane::data_folder {

// Reaches the member table of `object`, which is expected to hold a JSON object; a missing key
// goes to abnormal_stop, naming the key.
const JsonValue& member(const JsonValue& object, std::string_view key) {
  const JsonValue* found = object.if_object()->find(key);
  if (found == nullptr) abnormal_stop("data-folder builder: missing member " + std::string(key));
  return *found;
}

std::string_view text_member(const JsonValue& object, std::string_view key) {
  // The member exists but may hold another type, such as a number or null; if_text is then empty
  // and the builder stops.
  const auto text = member(object, key).if_text();
  if (!text) {
    abnormal_stop("data-folder builder: member " + std::string(key) + " is no text");
  }
  return *text;
}

void seal_identity(JsonValue& object, const JsonValue& contract, std::string_view id_key,
                   std::string_view id_prefix) {
  // One fingerprint over all of `contract` feeds both members, so the ID follows the fingerprint;
  // `object` and `contract` may be different values.
  const std::string fingerprint = sorted_key_fingerprint(contract);
  set(object, "fingerprintSha256", text(fingerprint));
  set(object, id_key, text(content_addressed_id(id_prefix, fingerprint)));
}

void seal_record_fingerprint(JsonValue& record, std::span<const std::string_view> keys) {
  set(record, "recordFingerprintSha256", text(sorted_key_fingerprint(projection(record, keys))));
}

void reseal_record(JsonValue& record, std::string_view inner, std::string_view id_key,
                   std::string_view fingerprint_key, std::span<const std::string_view> keys) {
  // Copies: inserting into the record may move its members.
  JsonValue id = member(member(record, inner), id_key);
  JsonValue fingerprint = member(member(record, inner), "fingerprintSha256");
  set(record, id_key, std::move(id));
  set(record, fingerprint_key, std::move(fingerprint));
  // Comes after both copies are set, so keys naming id_key or fingerprint_key see the new values.
  seal_record_fingerprint(record, keys);
}

JsonValue sealed_store(std::string_view schema, std::vector<JsonValue> records) {
  JsonValue store = object_of({{"schema", text(schema)},
                               {"version", JsonValue::unsigned_int(1)},
                               {"records", JsonValue::list(std::move(records))}});
  // Sealed only once the members exist, since the fingerprint is taken over them.
  reseal_store(store);
  return store;
}

void reseal_store(JsonValue& store) {
  set(store, "storeFingerprintSha256",
      text(sorted_key_fingerprint(projection(store, kStoreFingerprintKeys))));
}

std::expected<void, std::string> write_file_bytes(const std::string& path, std::string_view bytes) {
  std::error_code error;
  // The error_code form reports failure instead of throwing; a folder that already exists is no
  // error.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
  if (error) return std::unexpected("cannot create the folder of " + path + ": " + error.message());
  // trunc drops earlier content and binary keeps the bytes untranslated, so the file ends up
  // holding exactly `bytes`.
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes first, so failures to open, write or flush all show in the single check below.
  file.close();
  if (!file) return std::unexpected("cannot write " + path);
  return {};
}

std::expected<std::string, std::string> write_store(const std::string& data_folder,
                                                    std::string_view file_name,
                                                    const JsonValue& store) {
  const std::string path = join_path(data_folder, file_name);
  // A failed write passes its message on unchanged; success gives the joined path.
  if (auto written = write_file_bytes(path, canonical_json(store)); !written) {
    return std::unexpected(written.error());
  }
  return path;
}

}  // namespace quorvane::data_folder
