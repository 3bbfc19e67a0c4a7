/*
 * Reads, names and fingerprints store commit records. Two static record descriptors map JSON keys
 * to the SnapshotPointer and StoreCommit fields, and read_store_commit requires the whole text to
 * be one such record. hash_store_commit rewrites every field except the commit's own fingerprint
 * in record order, using the same pointer writer. As a result, a commit read from any accepted
 * spelling hashes to one value.
 */
#include <charconv>
#include <string>

#include "research_evidence_store/research_evidence_store.h"
#include "unicode/unicode.h"

namespace quorvane {

namespace {

// Declared keys of a snapshot pointer in record order. In the list form this order is also the
// position of each value, so [0,1,ledger,content] reads the same as the object.
JsonReadResult<SnapshotPointer> read_snapshot_pointer(JsonReader& reader) {
  using P = SnapshotPointer;
  constexpr auto required = FieldPresence::Required;
  // Built on first call as a function-local static and shared by every later read. Skip lets
  // unknown keys pass with their values, while each declared key stays required.
  static const RecordDescriptor<P> descriptor(
      "SnapshotPointer", UndeclaredKeys::Skip,
      {
          {"ordinal", required, read_into<&P::ordinal, read_json_usize>},
          {"eventCount", required, read_into<&P::event_count, read_json_usize>},
          {"ledgerFingerprintSha256", required,
           read_into<&P::ledger_fingerprint_sha256, read_json_text>},
          {"contentFingerprintSha256", required,
           read_into<&P::content_fingerprint_sha256, read_json_text>},
      });
  return descriptor.read(reader);
}

// The eight commit fields in record order. The nested snapshot uses the pointer descriptor, which
// may be spelled in the other form than its commit. commitFingerprintSha256 is required here even
// though the hash leaves it out.
JsonReadResult<StoreCommit> read_store_commit_record(JsonReader& reader) {
  using C = StoreCommit;
  constexpr auto required = FieldPresence::Required;
  static const RecordDescriptor<C> descriptor(
      "StoreCommit", UndeclaredKeys::Skip,
      {
          {"schema", required, read_into<&C::schema, read_json_text>},
          {"version", required, read_into<&C::version, read_json_u32>},
          {"ordinal", required, read_into<&C::ordinal, read_json_usize>},
          {"missionId", required, read_into<&C::mission_id, read_json_text>},
          {"headerFingerprintSha256", required,
           read_into<&C::header_fingerprint_sha256, read_json_text>},
          {"previousCommitFingerprintSha256", required,
           read_into<&C::previous_commit_fingerprint_sha256, read_json_text>},
          {"snapshot", required, read_into<&C::snapshot, read_snapshot_pointer>},
          {"commitFingerprintSha256", required,
           read_into<&C::commit_fingerprint_sha256, read_json_text>},
      });
  return descriptor.read(reader);
}

}  // namespace

std::string evidence_mission_folder(std::string_view root, std::string_view mission_id) {
  // The ID's bytes are hashed untrimmed, so " mission-a" and "mission-a" get different folders.
  // Any ID becomes a fixed-length path component of "mission-" and 64 hex digits.
  return join_path(root, "mission-" + sha256_hex(mission_id));
}

std::string store_commit_file_name(std::uint64_t ordinal, std::string_view commit_fingerprint) {
  // Twenty chars hold the longest uint64 (18446744073709551615 has 20 digits), so to_chars cannot
  // run out of room here. No terminator is needed because only `length` chars are appended.
  char digits[20];
  const auto end = std::to_chars(digits, digits + sizeof digits, ordinal).ptr;
  const auto length = static_cast<std::size_t>(end - digits);
  // Left-pads to 12 digits: ordinal 42 gives ten zeros then "42". With 13 or more digits there is
  // no padding and every digit is kept. Up to 12 digits, byte order of the names matches ordinal
  // order.
  std::string name(length < 12 ? 12 - length : 0, '0');
  name.append(digits, length);
  name += '-';
  name += commit_fingerprint;
  name += ".json";
  return name;
}

JsonReadResult<StoreCommit> read_store_commit(std::string_view text) {
  // Rejects anything outside the record other than whitespace, including a leading byte order mark
  // or a trailing comma.
  return read_whole_json_text(text, read_store_commit_record);
}

void write_snapshot_pointer(JsonWriter& writer, const SnapshotPointer& pointer) {
  // Compact keys in record order. hash_store_commit embeds this exact text, so renaming or
  // reordering keys would change every commit fingerprint.
  writer.begin_object();
  writer.key("ordinal").unsigned_int(pointer.ordinal);
  writer.key("eventCount").unsigned_int(pointer.event_count);
  writer.key("ledgerFingerprintSha256").text(pointer.ledger_fingerprint_sha256);
  writer.key("contentFingerprintSha256").text(pointer.content_fingerprint_sha256);
  writer.end_object();
}

std::string hash_store_commit(const StoreCommit& commit) {
  // Omits commitFingerprintSha256 so the fingerprint can be stored inside the commit it covers.
  // Texts are written as read, so a changed hex case or an added space in any field alters the
  // result.
  return json_fingerprint([&](JsonWriter& writer) {
    writer.begin_object();
    writer.key("schema").text(commit.schema);
    writer.key("version").unsigned_int(commit.version);
    writer.key("ordinal").unsigned_int(commit.ordinal);
    writer.key("missionId").text(commit.mission_id);
    writer.key("headerFingerprintSha256").text(commit.header_fingerprint_sha256);
    writer.key("previousCommitFingerprintSha256").text(commit.previous_commit_fingerprint_sha256);
    writer.key("snapshot");
    write_snapshot_pointer(writer, commit.snapshot);
    writer.end_object();
  });
}

EngineResult<void> check_store_sha256(std::string_view text, std::string_view label) {
  // Checks form only: either hex case passes, and nothing ties the text to any actual hash.
  if (is_sha256_hex(text)) return {};
  std::string message = "Research evidence ";
  message += label;
  message += " must be SHA-256.";
  return engine_failure(std::move(message));
}

}  // namespace quorvane
