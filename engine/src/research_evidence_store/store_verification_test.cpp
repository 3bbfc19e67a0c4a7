/*
 * Exercises verify_evidence_store and load_evidence_store on stores built by write_evidence_store,
 * each with one seeded fault or one edited commit. A sound store must return every commit in
 * order, and the latest ledger, in either snapshot form. Each fault must yield the message of the
 * first check it trips, and commit fields are checked in the order check_commit reads them. The
 * snapshots folder is listed only after every commit passed, and oversized files are refused.
 * Mission IDs are validated before their folder is looked up, and links to folders are accepted in
 * place of the folders.
 */
#include <unistd.h>

#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/testing/platform_testing.h"
#include "research_evidence_store/research_evidence_store.h"
#include "research_evidence_store/testing/research_evidence_store_testing.h"

namespace quorvane {
namespace {

using Fault = EvidenceStoreFault;

constexpr const char* kSequence = "Research evidence store commit sequence is invalid.";
constexpr const char* kIdentity =
    "Research evidence snapshot identity does not match its store commit.";
constexpr const char* kAppend =
    "Research evidence snapshot does not append to its immutable predecessor.";
constexpr const char* kNonFile = "Research evidence directory contains a non-file entry.";
constexpr const char* kMissionId = "Research evidence mission ID is empty or too long.";

// Hypothesis H1 with branches B1 and B2 proposed and B1 measured, committed as
// snapshots of 1, 3 and 4 events.
EvidenceStorePlan three_commit_plan() {
  ResearchLedgerBuilder builder;
  builder.declare_hypothesis("H1");
  builder.propose_branch("H1", "B1", sample_candidate_fingerprint("candidate-1"));
  builder.propose_branch("H1", "B2", sample_candidate_fingerprint("candidate-2"));
  builder.measure_branch("B1", "run-1", "proof-1");
  EvidenceStorePlan plan;
  plan.header = builder.header();
  plan.events = builder.events();
  // Commits of 1, 3 and 4 events give a chain in which each snapshot strictly extends the one
  // before, as appends_to requires.
  plan.commit_event_counts = {1, 3, 4};
  return plan;
}

// "" when the store below `root` verifies, else the failure's message.
std::string verify_message(const std::string& mission_folder) {
  const auto store = verify_evidence_store(mission_folder);
  return store ? std::string() : store.error().text;
}

std::string load_message(const std::string& root, std::string_view mission_id) {
  const auto ledger = load_evidence_store(root, mission_id);
  return ledger ? std::string() : ledger.error().text;
}

TEST(VerifyEvidenceStore, ReturnsEveryCommitInOrderAndTheLatestLedger) {
  // Both snapshot forms must verify to the same commits and ledgers that the writer produced.
  for (const LedgerSnapshotForm form : {LedgerSnapshotForm::Object, LedgerSnapshotForm::List}) {
    TemporaryFolder root;
    EvidenceStorePlan plan = three_commit_plan();
    plan.snapshot_form = form;
    const WrittenEvidenceStore written = write_evidence_store(root.path(), plan);

    const auto store = verify_evidence_store(written.mission_folder);
    ASSERT_TRUE(store) << store.error().text;
    EXPECT_EQ(store->commits, written.commits);
    EXPECT_EQ(store->latest_ledger, written.ledgers.back());
    EXPECT_EQ(store->latest_ledger.events.size(), 4u);
    EXPECT_EQ(store->orphan_snapshot_count, 0u);

    const auto ledger = load_evidence_store(root.path(), "mission-a");
    ASSERT_TRUE(ledger) << ledger.error().text;
    EXPECT_EQ(*ledger, written.ledgers.back());
  }
}

TEST(VerifyEvidenceStore, ReportsTheFirstFaultOfTheStore) {
  struct Case {
    Fault fault;
    std::string message;  // "{end}" stands for the length of the sealed snapshot text
  };
  // A missing first commit fails the sequence check because ordinals must start at position 0. An
  // upper-case commit fingerprint fails the exact hash comparison. A byte order mark passes the
  // UTF-8 check but not the parser, hence column 1. A named pipe among the snapshots is caught
  // when it is read, because that folder is listed only after the commits; a snapshot subfolder is
  // caught by that later listing. SameEventCount fails because appending needs strictly more
  // events.
  const Case cases[] = {
      {Fault::RenamedCommit, "Research evidence commit filename mismatch."},
      {Fault::UpperCaseCommitFingerprint, "Research evidence commit fingerprint mismatch."},
      {Fault::MissingFirstCommit, kSequence},
      {Fault::DuplicateOrdinal, kSequence},
      {Fault::StrayCommitJson,
       "Research commit parse failed: missing field `schema` at line 1 column 2"},
      {Fault::StrayCommitFile, "Research evidence directory contains an unexpected file."},
      {Fault::CommitSubfolder, kNonFile},
      {Fault::CommitSymbolicLink, kNonFile},
      {Fault::CommitByteOrderMark,
       "Research commit parse failed: expected value at line 1 column 1"},
      {Fault::CommitInvalidUtf8, "Research commit read failed: stream did not contain valid UTF-8"},
      {Fault::CommitMissionMismatch, kIdentity},
      {Fault::ChangedSnapshotByte, "Research evidence snapshot content fingerprint mismatch."},
      {Fault::SnapshotByteOrderMark,
       "Research ledger JSON failed: expected value at line 1 column 1"},
      {Fault::SnapshotInvalidUtf8,
       "Research snapshot UTF-8 failed: invalid utf-8 sequence of 3 bytes from index {end}"},
      {Fault::SnapshotTruncatedUtf8,
       "Research snapshot UTF-8 failed: incomplete utf-8 byte sequence from index {end}"},
      {Fault::SnapshotNamedPipe, "Research snapshot read failed: not a regular file"},
      {Fault::SnapshotSubfolder, kNonFile},
      {Fault::SameEventCount, kAppend},
      {Fault::ChangedObjective, kAppend},
      {Fault::RewrittenEvent, kAppend},
  };
  for (const Case& c : cases) {
    TemporaryFolder root;
    EvidenceStorePlan plan = three_commit_plan();
    plan.fault = c.fault;
    const WrittenEvidenceStore written = write_evidence_store(root.path(), plan);
    std::string expected = c.message;
    // The two invalid-UTF-8 faults report an index equal to the length of the last ledger's sealed
    // snapshot text, so their bad bytes start right after that text. "{end}" is five characters
    // long.
    if (const std::size_t at = expected.find("{end}"); at != std::string::npos) {
      expected.replace(
          at, 5, std::to_string(research_ledger_snapshot_text(written.ledgers.back()).size()));
    }
    EXPECT_EQ(verify_message(written.mission_folder), expected)
        << "fault " << static_cast<int>(c.fault);
  }
}

TEST(VerifyEvidenceStore, ChecksEveryCommitFieldInOrder) {
  struct Case {
    const char* name;
    std::function<void(StoreCommit&)> edit;  // on the last commit, which is then sealed
    const char* message;
  };
  // Each edit goes on the last commit, which is then sealed, so its own fingerprint still matches
  // and the case trips only the check aimed at its field. The order follows check_commit and then
  // the snapshot: sequence fields, mission ID, fingerprint texts, predecessor, snapshot read,
  // identity. "../x" fails the SHA-256 text rule before it can form a path. Upper-case hex passes
  // that rule but not the byte-exact comparisons after it.
  const Case cases[] = {
      {"schema", [](StoreCommit& c) { c.schema += "x"; }, kSequence},
      {"version 2", [](StoreCommit& c) { c.version = 2; }, kSequence},
      {"ordinal", [](StoreCommit& c) { c.ordinal = 3; }, kSequence},
      {"pointer ordinal", [](StoreCommit& c) { c.snapshot.ordinal = 1; }, kSequence},
      {"blank mission", [](StoreCommit& c) { c.mission_id = " \t\u3000"; }, kMissionId},
      {"long mission", [](StoreCommit& c) { c.mission_id = std::string(2049, 'm'); }, kMissionId},
      {"header text", [](StoreCommit& c) { c.header_fingerprint_sha256 = std::string(64, 'g'); },
       "Research evidence store header fingerprint must be SHA-256."},
      {"previous text", [](StoreCommit& c) { c.previous_commit_fingerprint_sha256.pop_back(); },
       "Research evidence previous commit fingerprint must be SHA-256."},
      {"ledger text", [](StoreCommit& c) { c.snapshot.ledger_fingerprint_sha256.clear(); },
       "Research evidence snapshot ledger fingerprint must be SHA-256."},
      {"content text", [](StoreCommit& c) { c.snapshot.content_fingerprint_sha256 = "../x"; },
       "Research evidence snapshot content fingerprint must be SHA-256."},
      {"previous",
       [](StoreCommit& c) { c.previous_commit_fingerprint_sha256 = std::string(64, '1'); },
       "Research evidence commit predecessor mismatch."},
      {"previous upper case",
       [](StoreCommit& c) {
         for (char& x : c.previous_commit_fingerprint_sha256)
           x = static_cast<char>(std::toupper(x));
       },
       "Research evidence commit predecessor mismatch."},
      {"missing snapshot",
       [](StoreCommit& c) { c.snapshot.content_fingerprint_sha256 = sha256_hex("missing"); },
       "Research snapshot read failed: No such file or directory"},
      {"event count", [](StoreCommit& c) { ++c.snapshot.event_count; }, kIdentity},
      {"ledger fingerprint upper case",
       [](StoreCommit& c) {
         for (char& x : c.snapshot.ledger_fingerprint_sha256)
           x = static_cast<char>(std::toupper(x));
       },
       kIdentity},
      {"header fingerprint", [](StoreCommit& c) { c.header_fingerprint_sha256[0] ^= 1; },
       kIdentity},
  };
  for (const Case& c : cases) {
    TemporaryFolder root;
    EvidenceStorePlan plan = three_commit_plan();
    plan.edit_commit = c.edit;
    const WrittenEvidenceStore written = write_evidence_store(root.path(), plan);
    EXPECT_EQ(verify_message(written.mission_folder), c.message) << c.name;
  }
}

TEST(VerifyEvidenceStore, CountsOrphansOnlyAfterEveryCommitPassed) {
  TemporaryFolder root;
  EvidenceStorePlan plan = three_commit_plan();
  plan.fault = Fault::OrphanSnapshot;
  const WrittenEvidenceStore written = write_evidence_store(root.path(), plan);
  const auto store = verify_evidence_store(written.mission_folder);
  ASSERT_TRUE(store) << store.error().text;
  // OrphanSnapshot leaves one snapshot file that no commit references; it is counted, not refused.
  EXPECT_EQ(store->orphan_snapshot_count, 1u);

  // An unexpected file among the snapshots fails the whole store, but only
  // once every commit passed: a faulty commit is reported first.
  write_test_file(join_path(join_path(written.mission_folder, "snapshots"), "notes.txt"), "");
  EXPECT_EQ(verify_message(written.mission_folder),
            "Research evidence directory contains an unexpected file.");
  // Rewriting the second commit file as "{}" makes the commit walk fail, and that walk runs before
  // the snapshots are listed.
  write_test_file(written.commit_paths[1], "{}");
  EXPECT_EQ(verify_message(written.mission_folder),
            "Research commit parse failed: missing field `schema` at line 1 column 2");
}

TEST(VerifyEvidenceStore, RefusesFilesBeyondTheBoundBeforeReadingThem) {
  TemporaryFolder root;
  const WrittenEvidenceStore written = write_evidence_store(root.path(), three_commit_plan());
  // The file grows to one byte past kStoredFileByteLimit, so the read is refused by its size
  // alone.
  const auto too_large = static_cast<off_t>(kStoredFileByteLimit + 1);
  // Commit 0 and its snapshot pass, so the oversized snapshot of the second commit is the first
  // fault.
  ASSERT_EQ(::truncate(written.snapshot_paths[1].c_str(), too_large), 0);
  EXPECT_EQ(verify_message(written.mission_folder),
            "Research snapshot read failed: file exceeds 67108864 bytes");
  // An oversized first commit stops the walk before the second snapshot is reached.
  ASSERT_EQ(::truncate(written.commit_paths[0].c_str(), too_large), 0);
  EXPECT_EQ(verify_message(written.mission_folder),
            "Research commit read failed: file exceeds 67108864 bytes");
}

TEST(LoadEvidenceStore, ChecksTheMissionIdAndFindsItsFolder) {
  struct Case {
    const char* name;
    std::string stored;     // the mission ID that names the written store's folder
    std::string requested;  // the mission ID handed to the load
    const char* message;
  };
  // 2048 bytes is the longest ID accepted; one more byte is refused.
  const std::string longest(2048, 'm');
  // The ID check trims Unicode white space such as U+3000 and U+00A0 only to test for blankness.
  // An ID of nothing but white space is refused, while " mission-a" passes the check, is then
  // looked up untrimmed and finds no folder.
  const Case cases[] = {
      {"plain", "mission-a", "mission-a", ""},
      {"longest", longest, longest, ""},
      {"another mission's store", "requested", "requested", ""},
      {"too long", longest + "m", longest + "m", kMissionId},
      {"spaces only", "   ", "   ", kMissionId},
      {"unicode white space", "\u3000\u00a0", "\u3000\u00a0", kMissionId},
      {"empty", "mission-a", "", kMissionId},
      {"untrimmed", "mission-a", " mission-a", "Research evidence mission does not exist."},
  };
  for (const Case& c : cases) {
    TemporaryFolder root;
    EvidenceStorePlan plan = three_commit_plan();
    plan.mission_id = c.stored;
    write_evidence_store(root.path(), plan);
    EXPECT_EQ(load_message(root.path(), c.requested), c.message) << c.name;
  }

  // The ledger keeps its own mission; the caller compares it.
  TemporaryFolder root;
  EvidenceStorePlan plan = three_commit_plan();
  plan.mission_id = "requested";
  write_evidence_store(root.path(), plan);
  EXPECT_EQ(load_evidence_store(root.path(), "requested")->header.mission_id, "mission-a");
}

TEST(LoadEvidenceStore, RequiresTheMissionFolderAndItsCommits) {
  TemporaryFolder root;
  const std::string mission = evidence_mission_folder(root.path(), "mission-a");
  // Each step adds what the one before lacked. An absent path and a regular file both fail the
  // folder test, an empty mission folder fails the commits listing, and an empty commits folder
  // has no commit to verify.
  EXPECT_EQ(load_message(root.path(), "mission-a"), "Research evidence mission does not exist.");
  write_test_file(mission, "");
  EXPECT_EQ(load_message(root.path(), "mission-a"), "Research evidence mission does not exist.");
  ASSERT_EQ(::unlink(mission.c_str()), 0);
  make_test_folder(mission);
  EXPECT_EQ(load_message(root.path(), "mission-a"),
            "Research evidence store directory is missing.");
  make_test_folder(join_path(mission, "commits"));
  EXPECT_EQ(load_message(root.path(), "mission-a"),
            "Research evidence mission has no committed snapshot.");

  // Links to folders serve as the folders.
  TemporaryFolder elsewhere;
  const WrittenEvidenceStore written = write_evidence_store(elsewhere.path(), three_commit_plan());
  // The empty commits folder is replaced by links into a sound store elsewhere. The mission folder
  // itself is real, and both listings accept links to folders.
  ASSERT_EQ(::rmdir(join_path(mission, "commits").c_str()), 0);
  make_test_symbolic_link(join_path(written.mission_folder, "commits"),
                          join_path(mission, "commits"));
  make_test_symbolic_link(join_path(written.mission_folder, "snapshots"),
                          join_path(mission, "snapshots"));
  EXPECT_EQ(load_message(root.path(), "mission-a"), "");
}

}  // namespace
}  // namespace quorvane
