// Loading the Program authority store: the file, the store document and every
// record in it.
#include <string>
#include <utility>

#include "ai_research_program_runtime/ai_research_program_runtime.h"
#include "json_reader/json_reader.h"

namespace quorvane {

namespace {

constexpr std::string_view kStoreLabel = "Program store";

constexpr std::string_view kStoreKeys[] = {"schema", "version", "records",
                                           "storeFingerprintSha256"};

// The store file's bytes, or nothing when neither the file nor a folder on the
// way to it exists.
RuntimeResult<std::optional<std::string>> read_store_file(const std::string& path,
                                                          const FileSystem& fs) {
  const auto out_of_bound = [] {
    return runtime_failure("AI research Program authority store is missing or exceeds its bound.");
  };
  // Links are followed. Only a regular file is ever opened: a folder, a named
  // pipe or a device is refused instead of read.
  const auto status = fs.inspect(path);
  if (!status) {
    if (status.error().not_found()) return std::optional<std::string>();
    return runtime_failure("Unable to inspect Program store: " + status.error().text);
  }
  if (status->kind != FileKind::RegularFile || status->size > kStoredFileByteLimit) {
    return out_of_bound();
  }
  // The file layer checks the opened file again and caps the read, so a file
  // replaced or grown since the inspection is refused too (error code 0).
  auto bytes = fs.read_file(path, kStoredFileByteLimit);
  if (!bytes) {
    if (bytes.error().code == 0) return out_of_bound();
    return runtime_failure("Unable to read Program store: " + bytes.error().text);
  }
  return std::optional<std::string>(std::move(*bytes));
}

// The store document up to its records: key set, schema, version, record
// bound and store fingerprint.
RuntimeResult<const JsonList*> check_store_document(const JsonValue& store) {
  if (auto ok = scan_sensitive_program_fields(store, "$"); !ok) return std::unexpected(ok.error());
  if (auto ok = require_exact_fields(store, kStoreKeys, kStoreLabel); !ok) {
    return std::unexpected(ok.error());
  }
  const auto unsupported = [] {
    return runtime_failure("AI research Program authority store schema is unsupported.");
  };
  const auto schema = require_bounded_string(store, "schema", kStoreLabel);
  if (!schema) return std::unexpected(schema.error());
  if (*schema != kProgramAuthorityStoreSchema) return unsupported();
  // A version other than 1 is an unsupported schema as well.
  const auto version = require_unsigned_integer(store, "version", kStoreLabel);
  if (!version) return std::unexpected(version.error());
  if (*version != 1) return unsupported();

  // The bound comes before the fingerprint, so an oversized store is refused
  // without hashing it.
  const auto records = require_array(store, "records", kStoreLabel);
  if (!records) return std::unexpected(records.error());
  if ((*records)->size() > kProgramStoreRecordMax) {
    return runtime_failure("AI research Program authority store exceeds its record bound.");
  }
  const auto computed = projected_fingerprint(store, kStoreFingerprintKeys, kStoreLabel);
  if (!computed) return std::unexpected(computed.error());
  const auto stored =
      require_program_lowercase_sha256(store, "storeFingerprintSha256", kStoreLabel);
  if (!stored) return std::unexpected(stored.error());
  if (*stored != *computed) {
    return runtime_failure(
        "AI research Program authority store fingerprint does not match its "
        "content.");
  }
  return *records;
}

}  // namespace

RuntimeResult<ProgramAuthorityStore> load_program_authority_store(const std::string& data_folder,
                                                                  const FileSystem& fs) {
  auto bytes = read_store_file(join_path(data_folder, kProgramAuthorityStoreFileName), fs);
  if (!bytes) return std::unexpected(bytes.error());
  if (!*bytes) return ProgramAuthorityStore{};

  const auto store = JsonDocument::read(std::move(**bytes));
  if (!store) {
    return runtime_failure("AI research Program store contains invalid JSON: " +
                           store.error().text());
  }
  const auto records = check_store_document(store->root());
  if (!records) return std::unexpected(records.error());

  ProgramAuthorityStore out;
  out.records.reserve((*records)->size());
  for (const JsonValue& stored : **records) {
    auto record = validate_program_authority_record(stored);
    if (!record) return std::unexpected(std::move(record).error());
    // Each record is validated whole before its place in the order is judged.
    if (!out.records.empty() &&
        !(out.records.back().research_program_id < record->research_program_id)) {
      return runtime_failure("AI research Program authority records are duplicated or unsorted.");
    }
    out.records.push_back(std::move(*record));
  }
  return out;
}

}  // namespace quorvane
