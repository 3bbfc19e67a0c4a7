/*
 * Pins the store's on-disk bytes and its receipts. The writer must reproduce a checked-in golden
 * store byte for byte, and receipts built from that store have fixed fingerprints, so any change
 * to file layout, JSON text or hashing shows up here. The other tests trace the receipt's counts
 * through a longer ledger and check that rebuilding gives the same receipt. They also check that
 * an orphan snapshot changes only its count and the fingerprint, that the mission ID comes from
 * the ledger rather than the folder name, and how compute_evidence_store_receipt fails on its own.
 */
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/testing/platform_testing.h"
#include "research_evidence_store/research_evidence_store.h"
#include "research_evidence_store/testing/research_evidence_store_testing.h"

namespace quorvane {
namespace {

const std::string kGoldenRoot = std::string(QUORVANE_STORE_TESTDATA) + "/golden-store";

// The golden store's content: mission "mission-a", hypothesis H1 declared,
// then branch B1 proposed, committed after each event.
EvidenceStorePlan golden_plan() {
  ResearchLedgerBuilder builder;
  builder.declare_hypothesis("H1");
  builder.propose_branch("H1", "B1", sample_candidate_fingerprint("candidate-1"));
  EvidenceStorePlan plan;
  plan.events = builder.events();
  // Two commits, one after the first event and one after both, so the store holds two commits and
  // two snapshots.
  plan.commit_event_counts = {1, 2};
  return plan;
}

// Every regular file below `folder` as (path relative to it, bytes), sorted.
std::vector<std::pair<std::string, std::string>> file_tree(const std::string& folder,
                                                           const std::string& prefix = "") {
  const FileSystem& fs = real_file_system();
  std::vector<std::pair<std::string, std::string>> files;
  const auto entries = fs.list_folder(folder);
  EXPECT_TRUE(entries) << folder;
  if (!entries) return files;
  for (const FolderEntry& entry : *entries) {
    const std::string path = join_path(folder, entry.name);
    const std::string relative = prefix + entry.name;
    if (entry.kind == FileKind::Folder) {
      for (auto& file : file_tree(path, relative + "/")) files.push_back(std::move(file));
    } else {
      // An unreadable file is recorded as "?", so the comparison fails instead of the test
      // stopping.
      files.emplace_back(relative, fs.read_file(path, kStoredFileByteLimit).value_or("?"));
    }
  }
  // Sorting makes the result independent of the order in which the platform lists a folder.
  std::sort(files.begin(), files.end());
  return files;
}

TEST(EvidenceStoreGolden, TheWriterReproducesTheGoldenStoreByteForByte) {
  TemporaryFolder root;
  write_evidence_store(root.path(), golden_plan());
  const auto golden = file_tree(kGoldenRoot);
  // Two commit files and two snapshot files.
  ASSERT_EQ(golden.size(), 4u);
  EXPECT_EQ(file_tree(root.path()), golden);
}

TEST(EvidenceStoreGolden, TheGoldenStoreHasItsDerivedReceipt) {
  const auto receipt = build_evidence_store_receipt(kGoldenRoot, "mission-a");
  ASSERT_TRUE(receipt) << receipt.error().text;
  EXPECT_EQ(receipt->schema, "quorvane.research_evidence_store_receipt.v1");
  EXPECT_EQ(receipt->mission_id, "mission-a");
  EXPECT_EQ(receipt->header_fingerprint_sha256,
            "9a3e36467dc75d4d8210a27b146275349537bcccbb902197fb10ee1ed20d8eff");
  EXPECT_EQ(receipt->latest_commit_fingerprint_sha256,
            "bc39b4294b23f314bb634666306d3a8f0ee7cbf44d44aff4aed8b93aa31c4128");
  EXPECT_EQ(receipt->latest_snapshot_content_sha256,
            "5292b9aa7fd2e62abf752e7772d766a75fef1aeb14aacfad4ad493b21d301540");
  EXPECT_EQ(receipt->event_count, 2u);
  EXPECT_EQ(receipt->snapshot_count, 2u);
  EXPECT_EQ(receipt->raw_trial_count, 1u);
  EXPECT_EQ(receipt->integrity_status, "verified");
  // Only the statement's length is pinned; its text still enters the receipt fingerprint checked
  // next.
  EXPECT_EQ(receipt->statement.size(), 176u);
  EXPECT_EQ(receipt->receipt_fingerprint_sha256,
            "774cbde857b649359b5d6ef4798beb238c3ab66c041ca552998cda6f0c55c894");

  // The store of the first commit alone.
  TemporaryFolder root;
  EvidenceStorePlan plan = golden_plan();
  // Committing only after the first event gives a different store, and so a different receipt
  // fingerprint.
  plan.commit_event_counts = {1};
  write_evidence_store(root.path(), plan);
  EXPECT_EQ(build_evidence_store_receipt(root.path(), "mission-a")->receipt_fingerprint_sha256,
            "5f1af1093b6c74ed7440b2ba58b59319262f6b163009ea92755310a217e6187b");
}

TEST(EvidenceStoreReceipt, CountsTheLatestLedgersBranches) {
  ResearchLedgerBuilder builder;
  builder.declare_hypothesis("H1");
  builder.propose_branch("H1", "B1", sample_candidate_fingerprint("candidate-1"));
  builder.propose_branch("H1", "B2", sample_candidate_fingerprint("candidate-2"));
  builder.prune_branch("B2", "duplicate idea");
  builder.measure_branch("B1", "run-1", "proof-1");
  builder.select_branch("B1");
  builder.open_holdout("B1");
  EvidenceStorePlan plan;
  plan.events = builder.events();

  struct Case {
    std::size_t events;
    std::vector<std::uint64_t> counts;  // events, raw, pruned, measured, selected, holdout
  };
  // At four events the ledger holds the hypothesis, B1, B2 and B2's pruning: two raw trials, one
  // pruned and nothing measured. At seven, measuring, selecting and opening the holdout of B1 add
  // one to each of the last three counts. Each plan has a single commit, so events after it are
  // not counted.
  for (const Case& c : {Case{4, {4, 2, 1, 0, 0, 0}}, Case{7, {7, 2, 1, 1, 1, 1}}}) {
    TemporaryFolder root;
    plan.commit_event_counts = {c.events};
    write_evidence_store(root.path(), plan);
    const auto r = build_evidence_store_receipt(root.path(), "mission-a");
    ASSERT_TRUE(r) << r.error().text;
    EXPECT_EQ(r->snapshot_count, 1u);
    EXPECT_EQ((std::vector<std::uint64_t>{r->event_count, r->raw_trial_count,
                                          r->pruned_before_backtest_count, r->measured_branch_count,
                                          r->selected_branch_count, r->holdout_opened_count}),
              c.counts);
  }
}

TEST(EvidenceStoreReceipt, FollowsTheStoreAsItGrows) {
  TemporaryFolder root;
  const EvidenceStorePlan plan = golden_plan();
  write_evidence_store(root.path(), plan);
  const auto first = build_evidence_store_receipt(root.path(), "mission-a");
  ASSERT_TRUE(first) << first.error().text;
  // Building twice from unchanged files gives an equal receipt.
  EXPECT_EQ(build_evidence_store_receipt(root.path(), "mission-a"), first);

  // An orphan changes only its count and the fingerprint.
  const std::string snapshots =
      join_path(evidence_mission_folder(root.path(), "mission-a"), "snapshots");
  // An empty orphan.json is listed but never read. Its stem is not a referenced content
  // fingerprint, so it counts as one orphan.
  write_test_file(join_path(snapshots, "orphan.json"), "");
  const auto orphaned = build_evidence_store_receipt(root.path(), "mission-a");
  ASSERT_TRUE(orphaned) << orphaned.error().text;
  ResearchEvidenceStoreReceipt expected = *first;
  expected.orphan_snapshot_count = 1;
  // The new fingerprint is copied in, so the comparison covers every other field.
  expected.receipt_fingerprint_sha256 = orphaned->receipt_fingerprint_sha256;
  EXPECT_EQ(*orphaned, expected);
  EXPECT_NE(orphaned->receipt_fingerprint_sha256, first->receipt_fingerprint_sha256);

  // A store named for another mission reports its own.
  TemporaryFolder other;
  EvidenceStorePlan renamed = plan;
  renamed.mission_id = "requested";
  write_evidence_store(other.path(), renamed);
  const auto own = build_evidence_store_receipt(other.path(), "requested");
  ASSERT_TRUE(own) << own.error().text;
  EXPECT_EQ(own->mission_id, "mission-a");
  // The folder name is not part of the receipt. The ledger's header keeps "mission-a", so the
  // fingerprint equals that of the first store.
  EXPECT_EQ(own->receipt_fingerprint_sha256, first->receipt_fingerprint_sha256);

  EXPECT_EQ(build_evidence_store_receipt(root.path(), std::string(2049, 'm')).error().text,
            "Research evidence mission ID is empty or too long.");
  EXPECT_EQ(build_evidence_store_receipt(root.path(), "mission-b").error().text,
            "Research evidence mission does not exist.");
}

TEST(EvidenceStoreReceipt, NeedsAVerifiedLedgerAndALatestCommit) {
  const ResearchEvidenceLedger ledger = seal_research_ledger(sample_research_ledger_header(), {});
  VerifiedEvidenceStore store{.latest_ledger = ledger, .commits = {}, .orphan_snapshot_count = 0};
  EXPECT_EQ(compute_evidence_store_receipt(store).error().text,
            "Research evidence store has no latest commit.");
  // A changed ledger fingerprint fails the summary, which runs before the commit check, so its
  // message replaces the one above.
  store.latest_ledger.ledger_fingerprint_sha256 = std::string(64, '0');
  EXPECT_EQ(compute_evidence_store_receipt(store).error().text,
            "Research evidence ledger fingerprint mismatch.");
}

}  // namespace
}  // namespace quorvane
