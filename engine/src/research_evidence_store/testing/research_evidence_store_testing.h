// Test support for code that reads evidence stores: writes a whole, valid
// store of one mission below a root folder from a header, a list of events and
// the number of events each commit's snapshot holds, optionally with one fault
// worth testing. The files are written exactly as a well-behaved writer would:
// compact record-order JSON without a trailing newline.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "research_evidence/research_evidence.h"
#include "research_evidence/testing/research_evidence_testing.h"
#include "research_evidence_store/research_evidence_store.h"

namespace quorvane {

// One fault written into a store. Faults of a single commit or snapshot hit
// the fault commit (see EvidenceStorePlan); the others are extra entries.
enum class EvidenceStoreFault {
  None,
  // Commit files.
  RenamedCommit,               // the file name carries another fingerprint
  UpperCaseCommitFingerprint,  // the fingerprint in upper case, in the file and its name
  MissingFirstCommit,          // the file of ordinal 0 is left out
  DuplicateOrdinal,            // a copy of commit 0 under a second name for ordinal 0
  StrayCommitJson,             // "notes.json" holding {} among the commits
  StrayCommitFile,             // "notes.txt" among the commits
  CommitSubfolder,             // a folder named like a commit file among the commits
  CommitSymbolicLink,          // a link to commit 0 among the commits
  CommitByteOrderMark,         // a UTF-8 byte-order mark before the commit text
  CommitInvalidUtf8,           // a 0xFF byte after the commit text
  CommitMissionMismatch,       // the commit names "other-mission", its ledger does not
  // Snapshot files. Unless said otherwise the commit seals the faulty bytes.
  ChangedSnapshotByte,    // one byte changed after the commit sealed the snapshot
  SnapshotByteOrderMark,  // a UTF-8 byte-order mark before the snapshot text
  SnapshotInvalidUtf8,    // F0 9F 98 20 after the text: an invalid 3-byte sequence
  SnapshotTruncatedUtf8,  // F0 9F 98 after the text: the bytes end inside a sequence
  SnapshotNamedPipe,      // a named pipe in place of the snapshot file
  OrphanSnapshot,         // a snapshot file that no commit references
  SnapshotSubfolder,      // a folder among the snapshots
  // Append-only growth; the fault commit must not be the first.
  SameEventCount,    // the snapshot holds the previous commit's events again
  ChangedObjective,  // the header's objective changes
  RewrittenEvent,    // the first event's time changes, the hash chain sealed anew
};

struct EvidenceStorePlan {
  // The mission ID that names the mission folder; the header's when unset.
  std::optional<std::string> mission_id;
  ResearchLedgerHeaderInput header = sample_research_ledger_header();
  // The events as a ResearchLedgerBuilder gathers them; each snapshot seals a
  // prefix of them.
  std::vector<ResearchLedgerEvent> events;
  // The number of events in each commit's snapshot, in ordinal order.
  std::vector<std::size_t> commit_event_counts;
  LedgerSnapshotForm snapshot_form = LedgerSnapshotForm::Object;
  EvidenceStoreFault fault = EvidenceStoreFault::None;
  // The commit that a single-commit fault hits; the last when unset.
  std::optional<std::size_t> fault_commit;
  // Changes the fault commit before its fingerprint is computed.
  std::function<void(StoreCommit&)> edit_commit;
};

// What was written, for the test to compare with or damage further.
struct WrittenEvidenceStore {
  std::string mission_folder;
  std::vector<StoreCommit> commits;             // as written, in ordinal order
  std::vector<ResearchEvidenceLedger> ledgers;  // each commit's snapshot ledger
  std::vector<std::string> commit_paths;        // as written, in ordinal order
  std::vector<std::string> snapshot_paths;      // each commit's snapshot file
};

// Writes the store of `plan` below `root`, creating the folders on the way.
// Stops the process when a file cannot be written.
WrittenEvidenceStore write_evidence_store(const std::string& root, const EvidenceStorePlan& plan);

// The text of a commit file: the eight keys as a compact object in record
// order.
std::string store_commit_text(const StoreCommit& commit);

}  // namespace quorvane
