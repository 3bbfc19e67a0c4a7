/*
 * Writes a complete evidence store to disk for tests. For each entry in commit_event_counts, it
 * seals a ledger from a prefix of the plan's events, renders that ledger's snapshot bytes, and
 * writes a commit that points at those bytes by ordinal, event count and fingerprints. Commits
 * form a chain: each one's previous-commit fingerprint is the one computed for the commit before
 * it, and the first starts from kResearchLedgerChainStart. Single-commit faults reach only the
 * fault commit, through commit_ledger, snapshot_bytes and the loop body. Folder-level entries are
 * added by write_extra_entries once every commit exists, because some of them reuse commit 0.
 */
#include "research_evidence_store/testing/research_evidence_store_testing.h"

#include <algorithm>
#include <utility>

#include "platform/testing/platform_testing.h"

namespace quorvane {

namespace {

using Fault = EvidenceStoreFault;

// Put before the commit text or the snapshot text for the two byte-order-mark faults.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Takes the text by value and changes only the letters a to f, so "0a9f" becomes "0A9F" while
// digits stay as they are.
std::string upper_case_hex(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// The sealed ledger of commit `k`'s snapshot, with the append-only faults.
ResearchEvidenceLedger commit_ledger(const EvidenceStorePlan& plan, std::size_t k, bool faulty) {
  // Example: with counts {2, 5} and SameEventCount on commit 1, commit 1 seals 2 events again, the
  // same as commit 0. At k == 0 there is no earlier count, so this fault does nothing there.
  std::size_t count = plan.commit_event_counts[k];
  if (faulty && plan.fault == Fault::SameEventCount && k > 0) {
    count = plan.commit_event_counts[k - 1];
  }
  // A count larger than the number of planned events takes all of them instead of reading past the
  // end.
  count = std::min(count, plan.events.size());
  std::vector<ResearchLedgerEvent> events(plan.events.begin(),
                                          plan.events.begin() + static_cast<std::ptrdiff_t>(count));
  ResearchLedgerHeaderInput header = plan.header;
  if (faulty && plan.fault == Fault::ChangedObjective) header.objective += " (revised)";
  if (faulty && plan.fault == Fault::RewrittenEvent && !events.empty()) {
    // The change is made before sealing, so the new chain is computed over the rewritten event. An
    // empty prefix leaves nothing to rewrite.
    events.front().occurred_at = "2023-12-31T23:59:59Z";
  }
  return seal_research_ledger(std::move(header), std::move(events));
}

// The snapshot file's bytes, with the faults that the commit seals.
std::string snapshot_bytes(const EvidenceStorePlan& plan, const ResearchEvidenceLedger& ledger,
                           bool faulty) {
  // The plain rendering in the plan's snapshot form. The cases below only add bytes, and the
  // caller hashes the result afterwards, so the commit seals the faulty bytes.
  std::string bytes = research_ledger_snapshot_text(ledger, plan.snapshot_form);
  if (!faulty) return bytes;
  switch (plan.fault) {
    case Fault::SnapshotByteOrderMark: bytes.insert(0, kByteOrderMark); break;
    case Fault::SnapshotInvalidUtf8: bytes += "\xF0\x9F\x98\x20"; break;
    case Fault::SnapshotTruncatedUtf8: bytes += "\xF0\x9F\x98"; break;
    default: break;
  }
  return bytes;
}

// The extra entries of the faults that add to a folder.
void write_extra_entries(const EvidenceStorePlan& plan, const WrittenEvidenceStore& store) {
  // These folder names match the ones write_evidence_store creates.
  const std::string commits = join_path(store.mission_folder, "commits");
  const std::string snapshots = join_path(store.mission_folder, "snapshots");
  switch (plan.fault) {
    case Fault::DuplicateOrdinal:
      // Reads commit 0, so the plan needs at least one commit. Sixty-four 'f' characters give a
      // well-formed second name for ordinal 0 that differs from the real one.
      write_test_file(join_path(commits, store_commit_file_name(0, std::string(64, 'f'))),
                      store_commit_text(store.commits.front()));
      break;
    case Fault::StrayCommitJson: write_test_file(join_path(commits, "notes.json"), "{}"); break;
    case Fault::StrayCommitFile: write_test_file(join_path(commits, "notes.txt"), "notes"); break;
    case Fault::CommitSubfolder:
      // A folder that carries the file name an ordinal-0 commit would have if its fingerprint were
      // the chain start.
      make_test_folder(
          join_path(commits, store_commit_file_name(0, std::string(kResearchLedgerChainStart))));
      break;
    case Fault::CommitSymbolicLink:
      make_test_symbolic_link(
          join_path(commits,
                    store_commit_file_name(0, store.commits.front().commit_fingerprint_sha256)),
          join_path(commits, "notes.json"));
      break;
    case Fault::OrphanSnapshot:
      // Named like any snapshot (a hex digest plus ".json"), but no commit carries this digest.
      write_test_file(join_path(snapshots, sha256_hex("orphan") + ".json"), "{}");
      break;
    case Fault::SnapshotSubfolder: make_test_folder(join_path(snapshots, "archive")); break;
    default: break;
  }
}

}  // namespace

// The fingerprint key is written last. write_evidence_store fills it only after hashing the commit
// with that field empty, so the same function renders both the hashed form and the final file.
std::string store_commit_text(const StoreCommit& commit) {
  std::string text;
  CanonicalWriter writer(text);
  writer.begin_object();
  writer.key("schema").text(commit.schema);
  writer.key("version").unsigned_int(commit.version);
  writer.key("ordinal").unsigned_int(commit.ordinal);
  writer.key("missionId").text(commit.mission_id);
  writer.key("headerFingerprintSha256").text(commit.header_fingerprint_sha256);
  writer.key("previousCommitFingerprintSha256").text(commit.previous_commit_fingerprint_sha256);
  writer.key("snapshot");
  write_snapshot_pointer(writer, commit.snapshot);
  writer.key("commitFingerprintSha256").text(commit.commit_fingerprint_sha256);
  writer.end_object();
  return text;
}

WrittenEvidenceStore write_evidence_store(const std::string& root, const EvidenceStorePlan& plan) {
  WrittenEvidenceStore store;
  // When the plan's mission_id differs from the header's, the folder name disagrees with the
  // mission_id inside the commits.
  store.mission_folder =
      evidence_mission_folder(root, plan.mission_id.value_or(plan.header.mission_id));
  const std::string commits_folder = join_path(store.mission_folder, "commits");
  const std::string snapshots_folder = join_path(store.mission_folder, "snapshots");
  make_test_folder(commits_folder);
  make_test_folder(snapshots_folder);

  const std::size_t commit_count = plan.commit_event_counts.size();
  // With no fault_commit set, the last commit is the faulty one. If commit_event_counts is empty,
  // this value wraps to the largest size_t, the loop body never runs, and no commit is faulty.
  const std::size_t fault_commit = plan.fault_commit.value_or(commit_count - 1);
  std::string previous(kResearchLedgerChainStart);
  for (std::size_t k = 0; k < commit_count; ++k) {
    const bool faulty = k == fault_commit;
    ResearchEvidenceLedger ledger = commit_ledger(plan, k, faulty);
    std::string bytes = snapshot_bytes(plan, ledger, faulty);

    // Both ordinals are k. The content fingerprint covers the bytes as rendered, including any
    // bytes that snapshot_bytes appended for a fault.
    StoreCommit commit{
        .schema = std::string(kResearchEvidenceStoreCommitSchema),
        .version = 1,
        .ordinal = k,
        .mission_id = ledger.header.mission_id,
        .header_fingerprint_sha256 = ledger.header_fingerprint_sha256,
        .previous_commit_fingerprint_sha256 = previous,
        .snapshot =
            SnapshotPointer{
                .ordinal = k,
                .event_count = ledger.events.size(),
                .ledger_fingerprint_sha256 = ledger.ledger_fingerprint_sha256,
                .content_fingerprint_sha256 = sha256_hex(bytes),
            },
        .commit_fingerprint_sha256 = {},
    };
    if (faulty && plan.fault == Fault::CommitMissionMismatch) commit.mission_id = "other-mission";
    // Edits are applied before hashing, so the stored fingerprint matches the edited commit and
    // only the edited content disagrees with the ledger.
    if (faulty && plan.edit_commit) plan.edit_commit(commit);
    commit.commit_fingerprint_sha256 = hash_store_commit(commit);
    // The next commit chains to the true lower-case fingerprint, even when the upper-case fault
    // changes what is written below.
    previous = commit.commit_fingerprint_sha256;

    std::string name_fingerprint = commit.commit_fingerprint_sha256;
    // The change is made after hashing and affects both the text and the file name, so only the
    // letter case differs from the computed hash.
    if (faulty && plan.fault == Fault::UpperCaseCommitFingerprint) {
      commit.commit_fingerprint_sha256 = upper_case_hex(commit.commit_fingerprint_sha256);
      name_fingerprint = commit.commit_fingerprint_sha256;
    }
    // Only the file name changes; the text inside keeps the true fingerprint.
    if (faulty && plan.fault == Fault::RenamedCommit) name_fingerprint = sha256_hex("renamed");
    std::string text = store_commit_text(commit);
    if (faulty && plan.fault == Fault::CommitByteOrderMark) text.insert(0, kByteOrderMark);
    if (faulty && plan.fault == Fault::CommitInvalidUtf8) text += '\xFF';

    const std::string commit_path =
        join_path(commits_folder, store_commit_file_name(k, name_fingerprint));
    // MissingFirstCommit skips ordinal 0 whatever fault_commit is, but commit_path is still
    // recorded in the result.
    if (!(k == 0 && plan.fault == Fault::MissingFirstCommit)) write_test_file(commit_path, text);

    // Named by its bytes, whatever the pointer was edited to.
    const std::string snapshot_path = join_path(snapshots_folder, sha256_hex(bytes) + ".json");
    // Flipped after the path and the content fingerprint are fixed, so both still describe the
    // original bytes. Example: in 100 bytes, byte 50 has its lowest bit toggled.
    if (faulty && plan.fault == Fault::ChangedSnapshotByte) bytes[bytes.size() / 2] ^= 0x01;
    // The pipe takes the same path the snapshot file would have had.
    if (faulty && plan.fault == Fault::SnapshotNamedPipe) {
      make_test_named_pipe(snapshot_path);
    } else {
      write_test_file(snapshot_path, bytes);
    }

    // The recorded commit carries the upper-cased fingerprint under that fault, matching what was
    // written.
    store.commits.push_back(std::move(commit));
    store.ledgers.push_back(std::move(ledger));
    store.commit_paths.push_back(commit_path);
    store.snapshot_paths.push_back(snapshot_path);
  }
  // Called after the loop, because some extra entries copy or name commit 0.
  write_extra_entries(plan, store);
  return store;
}

}  // namespace quorvane
