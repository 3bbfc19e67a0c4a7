/*
 * Turns a verified evidence store into a receipt of its identity and counts.
 * build_evidence_store_receipt checks the mission ID, verifies the store through
 * verify_evidence_store and hands the result to compute_evidence_store_receipt. That function
 * takes the mission and fingerprints from the latest ledger and the last commit, and the counts
 * from summarize_evidence_ledger. It then seals the record with a fingerprint over every other
 * field.
 */
#include <string>
#include <utility>

#include "research_evidence_store/research_evidence_store.h"

namespace quorvane {

namespace {

// sha256_hex of the sixteen fields' compact record-order text; the
// `receiptFingerprintSha256` key does not occur in it.
std::string hash_evidence_store_receipt(const ResearchEvidenceStoreReceipt& receipt) {
  // Keys are written in a fixed order, so the fingerprint depends on that order as well as on the
  // values. Renaming, reordering or adding a key changes every receipt fingerprint, including
  // those the golden tests pin.
  return json_fingerprint([&](JsonWriter& writer) {
    writer.begin_object();
    writer.key("schema").text(receipt.schema);
    writer.key("missionId").text(receipt.mission_id);
    writer.key("headerFingerprintSha256").text(receipt.header_fingerprint_sha256);
    writer.key("ledgerFingerprintSha256").text(receipt.ledger_fingerprint_sha256);
    writer.key("latestCommitFingerprintSha256").text(receipt.latest_commit_fingerprint_sha256);
    writer.key("latestSnapshotContentSha256").text(receipt.latest_snapshot_content_sha256);
    writer.key("eventCount").unsigned_int(receipt.event_count);
    writer.key("snapshotCount").unsigned_int(receipt.snapshot_count);
    writer.key("orphanSnapshotCount").unsigned_int(receipt.orphan_snapshot_count);
    writer.key("rawTrialCount").unsigned_int(receipt.raw_trial_count);
    writer.key("prunedBeforeBacktestCount").unsigned_int(receipt.pruned_before_backtest_count);
    writer.key("measuredBranchCount").unsigned_int(receipt.measured_branch_count);
    writer.key("selectedBranchCount").unsigned_int(receipt.selected_branch_count);
    writer.key("holdoutOpenedCount").unsigned_int(receipt.holdout_opened_count);
    writer.key("integrityStatus").text(receipt.integrity_status);
    writer.key("statement").text(receipt.statement);
    writer.end_object();
  });
}

}  // namespace

EngineResult<ResearchEvidenceStoreReceipt> compute_evidence_store_receipt(
    const VerifiedEvidenceStore& store) {
  const ResearchEvidenceLedger& ledger = store.latest_ledger;
  auto summary = summarize_evidence_ledger(ledger);
  // The ledger summary runs before the commit check, so a ledger that fails its summary is
  // reported even when the store has no commits.
  if (!summary) return std::unexpected(std::move(summary).error());
  if (store.commits.empty()) {
    return engine_failure("Research evidence store has no latest commit.");
  }
  // verify_evidence_store appends commits in chain order, so the last one is the latest.
  const StoreCommit& latest = store.commits.back();

  ResearchEvidenceStoreReceipt receipt{
      .schema = std::string(kResearchEvidenceStoreReceiptSchema),
      .mission_id = ledger.header.mission_id,
      .header_fingerprint_sha256 = ledger.header_fingerprint_sha256,
      .ledger_fingerprint_sha256 = ledger.ledger_fingerprint_sha256,
      .latest_commit_fingerprint_sha256 = latest.commit_fingerprint_sha256,
      .latest_snapshot_content_sha256 = latest.snapshot.content_fingerprint_sha256,
      .event_count = ledger.events.size(),
      .snapshot_count = store.commits.size(),
      .orphan_snapshot_count = store.orphan_snapshot_count,
      .raw_trial_count = summary->raw_trial_count,
      .pruned_before_backtest_count = summary->pruned_before_backtest_count,
      .measured_branch_count = summary->measured_branch_count,
      .selected_branch_count = summary->selected_branch_count,
      .holdout_opened_count = summary->holdout_opened_count,
      .integrity_status = "verified",
      .statement = std::string(kResearchEvidenceStoreStatement),
      .receipt_fingerprint_sha256 = {},
  };
  // Hashing comes last, once every other field holds its final value. The fingerprint field is
  // left out of the hash, so its empty placeholder has no effect.
  receipt.receipt_fingerprint_sha256 = hash_evidence_store_receipt(receipt);
  return receipt;
}

EngineResult<ResearchEvidenceStoreReceipt> build_evidence_store_receipt(std::string_view root,
                                                                        std::string_view mission_id,
                                                                        const FileSystem& fs) {
  // The ID is checked before it forms a path, so an empty or over-long ID fails without touching
  // the file system.
  if (auto ok = check_evidence_mission_id(mission_id); !ok) {
    return std::unexpected(std::move(ok).error());
  }
  auto store = verify_evidence_store(evidence_mission_folder(root, mission_id), fs);
  if (!store) return std::unexpected(std::move(store).error());
  return compute_evidence_store_receipt(*store);
}

}  // namespace quorvane
