// The research evidence store of one mission: a folder of immutable files that
// records how the mission's evidence ledger grew. Each commit file seals one
// ledger snapshot, names it by the SHA-256 of its bytes and chains to the
// commit before it by fingerprint:
//
//   {root}/mission-{sha256_hex(mission ID)}/commits/{ordinal:012}-{commit fingerprint}.json
//   {root}/mission-{sha256_hex(mission ID)}/snapshots/{content fingerprint}.json
//
// This module reads a store, and only reads it: the commit records and their
// fingerprint, the folder listing, the verification of the whole store
// (hash chain, file names, content fingerprints, every snapshot's ledger and
// its append-only growth), loading the latest ledger and the store receipt.
// Every failure is an EngineError of the Parse kind; the first failing check
// ends the operation and nothing partial is returned.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "canonical_json/canonical_json.h"
#include "json_reader/json_reader.h"
#include "platform/platform.h"
#include "research_evidence/research_evidence.h"
#include "research_statistics/research_statistics.h"

namespace quorvane {

inline constexpr std::string_view kResearchEvidenceStoreCommitSchema =
    "quorvane.research_evidence_store_commit.v1";
inline constexpr std::string_view kResearchEvidenceStoreReceiptSchema =
    "quorvane.research_evidence_store_receipt.v1";
inline constexpr std::string_view kResearchEvidenceStoreStatement =
    "Every commit and ledger snapshot is immutable and content-addressed. Raw trials include "
    "branches pruned before backtest; effective trials require a separate dependence receipt.";

// The longest mission ID, in bytes.
inline constexpr std::size_t kResearchMissionIdMaxBytes = 2048;

// The ledger snapshot that a commit seals; fields in record order.
struct SnapshotPointer {
  std::uint64_t ordinal = 0;
  std::uint64_t event_count = 0;
  std::string ledger_fingerprint_sha256;
  std::string content_fingerprint_sha256;  // sha256_hex of the snapshot file's bytes

  friend bool operator==(const SnapshotPointer&, const SnapshotPointer&) = default;
};

// The content of one commit file; fields in record order. Texts are held as
// read, without trimming or case change.
struct StoreCommit {
  std::string schema;
  std::uint32_t version = 0;
  std::uint64_t ordinal = 0;
  std::string mission_id;
  std::string header_fingerprint_sha256;
  std::string previous_commit_fingerprint_sha256;
  SnapshotPointer snapshot;
  std::string commit_fingerprint_sha256;

  friend bool operator==(const StoreCommit&, const StoreCommit&) = default;
};

// A fully verified store.
struct VerifiedEvidenceStore {
  ResearchEvidenceLedger latest_ledger;  // the ledger of the commit with the highest ordinal
  std::vector<StoreCommit> commits;      // every commit, in ordinal order; never empty
  std::uint64_t orphan_snapshot_count = 0;
};

// The fingerprinted summary of one verified store; fields in the order of the
// fingerprint text, then the fingerprint.
struct ResearchEvidenceStoreReceipt {
  std::string schema;      // kResearchEvidenceStoreReceiptSchema
  std::string mission_id;  // the store's own, from its latest ledger's header
  std::string header_fingerprint_sha256;
  std::string ledger_fingerprint_sha256;
  std::string latest_commit_fingerprint_sha256;
  std::string latest_snapshot_content_sha256;
  std::uint64_t event_count = 0;
  std::uint64_t snapshot_count = 0;  // the number of commits
  std::uint64_t orphan_snapshot_count = 0;
  std::uint64_t raw_trial_count = 0;
  std::uint64_t pruned_before_backtest_count = 0;
  std::uint64_t measured_branch_count = 0;
  std::uint64_t selected_branch_count = 0;
  std::uint64_t holdout_opened_count = 0;
  std::string integrity_status;  // always "verified"
  std::string statement;         // kResearchEvidenceStoreStatement
  std::string receipt_fingerprint_sha256;

  friend bool operator==(const ResearchEvidenceStoreReceipt&,
                         const ResearchEvidenceStoreReceipt&) = default;
};

// ---------------------------------------------------------------------------
// Layout and commit records

// The mission folder below `root`: "mission-" followed by the sha256_hex of the
// mission ID's bytes exactly as given.
std::string evidence_mission_folder(std::string_view root, std::string_view mission_id);

// The name of a commit file: the ordinal zero-padded to at least 12 digits,
// "-", the commit fingerprint and ".json".
std::string store_commit_file_name(std::uint64_t ordinal, std::string_view commit_fingerprint);

// Reads the whole text of one commit file, in object or list form at both
// levels, followed by nothing but whitespace. Undeclared keys are skipped with
// their values; every declared key is required and none takes null.
JsonReadResult<StoreCommit> read_store_commit(std::string_view text);

// Writes the pointer as a compact object in record order.
void write_snapshot_pointer(JsonWriter& writer, const SnapshotPointer& pointer);

// The commit fingerprint: sha256_hex of the commit's compact record-order text
// without the `commitFingerprintSha256` key, which does not occur in it.
std::string hash_store_commit(const StoreCommit& commit);

// Exactly 64 hexadecimal digits of either case, else
// "Research evidence {label} must be SHA-256.".
EngineResult<void> check_store_sha256(std::string_view text, std::string_view label);

// The paths of the regular files with the extension "json" in `folder`, in
// ascending byte order. The folder test follows links; the entries' kinds do
// not, so a subfolder or link inside fails the listing, as does any file
// whose extension is not exactly "json".
EngineResult<std::vector<std::string>> list_store_json_files(
    const std::string& folder, const FileSystem& fs = real_file_system());

// ---------------------------------------------------------------------------
// Verification and loading

// The mission ID check: at most 2048 bytes and not empty after trimming
// Unicode white space, else "Research evidence mission ID is empty or too
// long.". The ID itself is used untrimmed.
EngineResult<void> check_evidence_mission_id(std::string_view mission_id);

// Walks the mission folder and proves every commit, in ordinal order: its
// text and record, sequence, mission ID, fingerprint texts, predecessor, own
// fingerprint and file name, then its snapshot's content fingerprint, UTF-8,
// ledger, identity with the commit and append-only growth over the snapshot
// before. Only then lists the snapshots folder and counts the orphans. The
// mission ID that named the folder is not compared with the store's content.
EngineResult<VerifiedEvidenceStore> verify_evidence_store(
    const std::string& mission_folder, const FileSystem& fs = real_file_system());

// The number of snapshot files whose stem (the name without ".json") is valid
// UTF-8 and not among the referenced content fingerprints.
std::uint64_t count_orphan_snapshots(const std::vector<std::string>& snapshot_paths,
                                     const std::unordered_set<std::string>& referenced);

// Checks the mission ID, verifies its store below `root` and returns the
// latest verified ledger.
EngineResult<ResearchEvidenceLedger> load_evidence_store(std::string_view root,
                                                         std::string_view mission_id,
                                                         const FileSystem& fs = real_file_system());

// ---------------------------------------------------------------------------
// Receipt

// Checks the mission ID, verifies its store below `root` and computes the
// store's receipt.
EngineResult<ResearchEvidenceStoreReceipt> build_evidence_store_receipt(
    std::string_view root, std::string_view mission_id, const FileSystem& fs = real_file_system());

// The receipt of a verified store: the latest ledger's identities and summary
// (the ledger is verified again), the latest commit's fingerprints and the
// counts; "Research evidence store has no latest commit." for a store without
// commits. The fingerprint is sha256_hex of the sixteen other fields' compact
// record-order text, without the `receiptFingerprintSha256` key.
EngineResult<ResearchEvidenceStoreReceipt> compute_evidence_store_receipt(
    const VerifiedEvidenceStore& store);

}  // namespace quorvane
