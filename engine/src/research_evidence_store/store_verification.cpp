#include <optional>
#include <span>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "research_evidence_store/research_evidence_store.h"
#include "unicode/unicode.h"

namespace quorvane {

namespace {

// Reads one commit file, into `buffer`, as UTF-8 text and reads its record.
EngineResult<StoreCommit> read_commit_file(const FileSystem& fs, const std::string& path,
                                           std::string& buffer) {
  if (auto read = fs.read_file_into(path, kStoredFileByteLimit, buffer); !read) {
    return engine_failure("Research commit read failed: " + read.error().text);
  }
  const std::string_view text = buffer;
  if (find_utf8_error(text)) {
    return engine_failure("Research commit read failed: stream did not contain valid UTF-8");
  }
  auto commit = read_store_commit(text);
  if (!commit) return engine_failure("Research commit parse failed: " + commit.error().text());
  return std::move(*commit);
}

// The checks of a commit record on its own and against the chain so far:
// sequence, mission ID, fingerprint texts, predecessor, own fingerprint and
// file name.
EngineResult<void> check_commit(const StoreCommit& commit, std::uint64_t position,
                                std::string_view expected_previous, std::string_view file_name) {
  if (commit.schema != kResearchEvidenceStoreCommitSchema || commit.version != 1 ||
      commit.ordinal != position || commit.snapshot.ordinal != position) {
    return engine_failure("Research evidence store commit sequence is invalid.");
  }
  if (auto ok = check_evidence_mission_id(commit.mission_id); !ok) return ok;
  const std::pair<std::string_view, std::string_view> fingerprints[] = {
      {commit.header_fingerprint_sha256, "store header fingerprint"},
      {commit.previous_commit_fingerprint_sha256, "previous commit fingerprint"},
      {commit.snapshot.ledger_fingerprint_sha256, "snapshot ledger fingerprint"},
      {commit.snapshot.content_fingerprint_sha256, "snapshot content fingerprint"},
      {commit.commit_fingerprint_sha256, "commit fingerprint"},
  };
  for (const auto& [text, label] : fingerprints) {
    if (auto ok = check_store_sha256(text, label); !ok) return ok;
  }
  if (commit.previous_commit_fingerprint_sha256 != expected_previous) {
    return engine_failure("Research evidence commit predecessor mismatch.");
  }
  if (hash_store_commit(commit) != commit.commit_fingerprint_sha256) {
    return engine_failure("Research evidence commit fingerprint mismatch.");
  }
  if (file_name != store_commit_file_name(position, commit.commit_fingerprint_sha256)) {
    return engine_failure("Research evidence commit filename mismatch.");
  }
  return {};
}

// Reads the commit's snapshot file as bytes, into `buffer`, proves its content
// fingerprint, decodes it as UTF-8 and reads and verifies its ledger.
EngineResult<ResearchEvidenceLedger> read_snapshot(const FileSystem& fs,
                                                   const std::string& snapshots_folder,
                                                   const SnapshotPointer& pointer,
                                                   std::string& buffer) {
  // The fingerprint passed the SHA-256 text rule, so this is a plain file name
  // inside the snapshots folder.
  const std::string path =
      join_path(snapshots_folder, pointer.content_fingerprint_sha256 + ".json");
  if (auto read = fs.read_file_into(path, kStoredFileByteLimit, buffer); !read) {
    return engine_failure("Research snapshot read failed: " + read.error().text);
  }
  const std::string_view bytes = buffer;
  if (sha256_hex(bytes) != pointer.content_fingerprint_sha256) {
    return engine_failure("Research evidence snapshot content fingerprint mismatch.");
  }
  if (const auto error = find_utf8_error(bytes)) {
    return engine_failure("Research snapshot UTF-8 failed: " + utf8_error_text(*error));
  }
  return parse_evidence_ledger(bytes);
}

bool ledger_matches_commit(const ResearchEvidenceLedger& ledger, const StoreCommit& commit) {
  return ledger.header.mission_id == commit.mission_id &&
         ledger.header_fingerprint_sha256 == commit.header_fingerprint_sha256 &&
         ledger.ledger_fingerprint_sha256 == commit.snapshot.ledger_fingerprint_sha256 &&
         ledger.events.size() == commit.snapshot.event_count;
}

// True when `next` keeps the header of `previous`, has more events and starts
// with exactly the events of `previous`. Each event is compared once, against
// the same position of the snapshot before, so a whole walk compares every
// snapshot's events once.
bool appends_to(const ResearchEvidenceLedger& previous, const ResearchEvidenceLedger& next) {
  const std::size_t n = previous.events.size();
  return next.header == previous.header && n < next.events.size() &&
         ledger_events_equal(previous.events, std::span(next.events).first(n));
}

}  // namespace

EngineResult<void> check_evidence_mission_id(std::string_view mission_id) {
  if (mission_id.size() > kResearchMissionIdMaxBytes ||
      trim_unicode_white_space(mission_id).empty()) {
    return engine_failure("Research evidence mission ID is empty or too long.");
  }
  return {};
}

EngineResult<VerifiedEvidenceStore> verify_evidence_store(const std::string& mission_folder,
                                                          const FileSystem& fs) {
  const auto mission = fs.inspect(mission_folder);
  if (!mission || mission->kind != FileKind::Folder) {
    return engine_failure("Research evidence mission does not exist.");
  }
  const std::string commits_folder = join_path(mission_folder, "commits");
  const std::string snapshots_folder = join_path(mission_folder, "snapshots");

  auto commit_paths = list_store_json_files(commits_folder, fs);
  if (!commit_paths) return std::unexpected(std::move(commit_paths).error());
  if (commit_paths->empty()) {
    return engine_failure("Research evidence mission has no committed snapshot.");
  }

  std::string expected_previous(kResearchLedgerChainStart);
  std::optional<ResearchEvidenceLedger> previous;
  std::unordered_set<std::string> referenced;
  std::vector<StoreCommit> commits;
  commits.reserve(commit_paths->size());
  std::string buffer;  // every file's bytes in turn; nothing refers to them afterwards
  for (std::uint64_t position = 0; position < commit_paths->size(); ++position) {
    const std::string& path = (*commit_paths)[position];
    auto commit = read_commit_file(fs, path, buffer);
    if (!commit) return std::unexpected(std::move(commit).error());
    if (auto ok = check_commit(*commit, position, expected_previous, path_file_name(path)); !ok) {
      return std::unexpected(std::move(ok).error());
    }
    auto ledger = read_snapshot(fs, snapshots_folder, commit->snapshot, buffer);
    if (!ledger) return std::unexpected(std::move(ledger).error());
    if (!ledger_matches_commit(*ledger, *commit)) {
      return engine_failure("Research evidence snapshot identity does not match its store commit.");
    }
    if (previous && !appends_to(*previous, *ledger)) {
      return engine_failure(
          "Research evidence snapshot does not append to its immutable predecessor.");
    }
    referenced.insert(commit->snapshot.content_fingerprint_sha256);
    expected_previous = commit->commit_fingerprint_sha256;
    previous = std::move(*ledger);
    commits.push_back(std::move(*commit));
  }

  // Listed only now: a non-file or unexpected file among the snapshots fails
  // the store even though every commit passed.
  auto snapshot_paths = list_store_json_files(snapshots_folder, fs);
  if (!snapshot_paths) return std::unexpected(std::move(snapshot_paths).error());
  const std::uint64_t orphans = count_orphan_snapshots(*snapshot_paths, referenced);
  return VerifiedEvidenceStore{
      .latest_ledger = std::move(*previous),
      .commits = std::move(commits),
      .orphan_snapshot_count = orphans,
  };
}

EngineResult<ResearchEvidenceLedger> load_evidence_store(std::string_view root,
                                                         std::string_view mission_id,
                                                         const FileSystem& fs) {
  if (auto ok = check_evidence_mission_id(mission_id); !ok) {
    return std::unexpected(std::move(ok).error());
  }
  auto store = verify_evidence_store(evidence_mission_folder(root, mission_id), fs);
  if (!store) return std::unexpected(std::move(store).error());
  return std::move(store->latest_ledger);
}

}  // namespace quorvane
