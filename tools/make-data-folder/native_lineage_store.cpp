// Builds and seals native lineage records and stores.
#include <string>
#include <utility>
#include <vector>

#include "ai_search_trace_runtime/ai_search_trace_runtime.h"
#include "make-data-folder/builder_support.h"
#include "make-data-folder/data_folder.h"

namespace quorvane {

using namespace data_folder;

namespace {

// Everything except the run ID, dataset ID and evidence receipt is fixed: the status is always
// verified and every effect flag is false.
JsonValue proof_verification_value(const MeasurementDescription& m, std::string_view dataset_id) {
  const JsonValue no = JsonValue::boolean(false);
  return object_of({
      {"schema", text(kLocalProofVerificationSchema)},
      {"runId", text(m.run_id)},
      {"status", text("verified")},
      {"consistent", JsonValue::boolean(true)},
      {"verified", JsonValue::boolean(true)},
      {"safeToReadMetrics", JsonValue::boolean(true)},
      {"identity", object_of({{"sourceKind", text("native")}, {"datasetId", text(dataset_id)}})},
      {"receipts",
       object_of({{"researchEvidenceReceiptSha256", text(m.research_evidence_receipt_sha256)}})},
      {"effects", object_of({{"createsRun", no},
                             {"opensHoldout", no},
                             {"writesLedger", no},
                             {"changesRoute", no},
                             {"runChanged", no},
                             {"ledgerChanged", no},
                             {"routeChanged", no}})},
  });
}

// The lineage branch of one Design branch; `measurement` is null for a pruned
// branch.
JsonValue lineage_branch_value(const NativeBranchDescription& b, const SealedNativeBranch& sealed,
                               const MeasurementDescription* measurement,
                               const NativeDatasetDescription& dataset) {
  JsonValue value = object_of({
      {"branchKey", text(b.branch_key)},
      {"branchId", text(sealed.branch_id)},
      {"parentBranchKey", optional_text(b.parent_branch_key)},
      {"hypothesisFingerprintSha256", text(sealed.hypothesis_fingerprint_sha256)},
      {"executionFingerprintSha256", text(sealed.execution_fingerprint_sha256)},
      {"family", text(b.family)},
      {"seed", JsonValue::unsigned_int(b.seed)},
      {"actor", text(ai_search_actor_text(b.actor))},
      {"disposition", text(ai_search_branch_disposition_text(b.disposition))},
  });
  JsonObject& o = *value.if_object();
  // Whether a branch counts as measured depends only on whether a measurement was found, not on
  // its disposition, so a Measure branch without a measurement is written as
  // pruned_before_backtest.
  const bool measured = measurement != nullptr;
  o.insert("state", text(measured ? "completed" : "pruned_before_backtest"));
  o.insert("runId", measured ? text(measurement->run_id) : JsonValue::null());
  o.insert("identityVerified", JsonValue::boolean(measured));
  o.insert("proofReceiptVerified", JsonValue::boolean(measured));
  if (!measured) {
    o.insert("pruneReason", optional_text(b.prune_reason));
    o.insert("pruneEvidence", optional_text(b.prune_evidence));
    return value;
  }
  // The proof object is fingerprinted before it is moved into the branch, so the stored
  // fingerprint matches the stored object.
  JsonValue proof = proof_verification_value(*measurement, dataset.dataset_id);
  o.insert("datasetId", text(dataset.dataset_id));
  o.insert("datasetFingerprintSha256", text(dataset.fingerprint_sha256));
  o.insert("researchEvidenceReceiptSha256", text(measurement->research_evidence_receipt_sha256));
  o.insert("veskResearchMissionId", text(measurement->research_mission_id));
  o.insert("runFingerprint", text(measurement->proof_key));
  o.insert("proofVerificationFingerprintSha256", text(sorted_key_fingerprint(proof)));
  o.insert("proofVerification", std::move(proof));
  return value;
}

// The lineage policy is the same for every receipt: evidence-only, receipts required before
// metrics, and every holdout, export, publish, navigation and broker flag false.
JsonValue lineage_policy_value() {
  const JsonValue no = JsonValue::boolean(false);
  return object_of({{"evidenceOnly", JsonValue::boolean(true)},
                    {"proofReceiptRequiredBeforeMetrics", JsonValue::boolean(true)},
                    {"holdoutUsedForSelection", no},
                    {"adaptiveRetuningFromHoldout", no},
                    {"exportEnabled", no},
                    {"publishEnabled", no},
                    {"tradingViewNavigationEnabled", no},
                    {"brokerActionsEnabled", no}});
}

// Called both at first sealing and when resealing an edited record, so both fingerprint the same
// receipt keys and use the "NRL-" prefix.
void seal_receipt(JsonValue& receipt) {
  seal_identity(receipt, projection(receipt, kNativeLineageReceiptFingerprintKeys),
                "lineageReceiptId", "NRL-");
}

}  // namespace

// `sealed` must come from seal_native_design on the same Design, because branch i is matched with
// sealed.branches[i]; measurements are looked up by branch key, so measurements under keys of no
// branch are ignored.
SealedNativeLineage seal_native_lineage(const DesignFolderDescription& design,
                                        const SealedNativeDesign& sealed) {
  const NativeDesignDescription& d = design.design;
  const NativeDatasetDescription& dataset = d.proof_contract.dataset;
  JsonList branches;
  std::uint64_t measured = 0;
  for (std::size_t i = 0; i < d.branches.size(); ++i) {
    const auto run = design.measurements.find(d.branches[i].branch_key);
    const MeasurementDescription* measurement =
        run != design.measurements.end() ? &run->second : nullptr;
    if (measurement != nullptr) ++measured;
    branches.push_back(
        lineage_branch_value(d.branches[i], sealed.branches[i], measurement, dataset));
  }
  // Trial accounting is recounted here from the measurements found, not taken from the Design's
  // own trial_accounting: with 5 branches and 3 measured it gives raw 5, pruned 2, and 3 for each
  // of the other four counts.
  const std::uint64_t n = d.branches.size();
  const LineageDescription& l = design.lineage;
  JsonValue receipt = object_of({
      {"schema", text(kNativeLineageReceiptSchema)},
      {"designId", text(sealed.design_id)},
      {"designFingerprintSha256", text(sealed.design_fingerprint_sha256)},
      {"missionId", text(l.mission_id)},
      {"missionFingerprintSha256", text(l.mission_fingerprint_sha256)},
      {"proofContractFingerprintSha256", text(d.proof_contract.proof_contract_fingerprint_sha256)},
      {"dataset", object_of({{"datasetId", text(dataset.dataset_id)},
                             {"fingerprintSha256", text(dataset.fingerprint_sha256)}})},
      {"trialAccounting",
       object_of({{"rawTrialCount", JsonValue::unsigned_int(n)},
                  {"plannedMeasurementCount", JsonValue::unsigned_int(measured)},
                  {"prunedBeforeBacktestCount", JsonValue::unsigned_int(n - measured)},
                  {"completedProofCount", JsonValue::unsigned_int(measured)},
                  {"identityVerifiedProofCount", JsonValue::unsigned_int(measured)},
                  {"proofReceiptVerifiedProofCount", JsonValue::unsigned_int(measured)}})},
      {"branches", JsonValue::list(std::move(branches))},
      {"plannerReceiptFingerprintSha256", l.planner_receipt_fingerprint_sha256},
      {"conclusion", l.conclusion},
      {"policy", lineage_policy_value()},
  });
  // The receipt is sealed before it is wrapped, so the record can copy its ID and fingerprint.
  seal_receipt(receipt);

  SealedNativeLineage out;
  out.lineage_receipt_id = text_member(receipt, "lineageReceiptId");
  out.lineage_fingerprint_sha256 = text_member(receipt, "fingerprintSha256");
  // The record takes its time from the lineage description, independent of the Design's lock time.
  out.record = object_of({
      {"schema", text(kNativeLineageRecordSchema)},
      {"lineageReceiptId", text(out.lineage_receipt_id)},
      {"lineageFingerprintSha256", text(out.lineage_fingerprint_sha256)},
      {"designId", text(sealed.design_id)},
      {"missionId", text(l.mission_id)},
      {"recordedAt", text(l.recorded_at)},
      {"receipt", std::move(receipt)},
  });
  // Sealed last because the record fingerprint covers the receipt ID and fingerprint copied into
  // it.
  seal_record_fingerprint(out.record, kNativeLineageRecordFingerprintKeys);
  out.record_fingerprint_sha256 = text_member(out.record, "recordFingerprintSha256");
  return out;
}

// The inner receipt is resealed first, then the record, mirroring reseal_native_design_record.
void reseal_native_lineage_record(JsonValue& record) {
  seal_receipt(member(record, "receipt"));
  reseal_record(record, "receipt", "lineageReceiptId", "lineageFingerprintSha256",
                kNativeLineageRecordFingerprintKeys);
}

JsonValue native_lineage_store(std::vector<JsonValue> records) {
  return sealed_store(kNativeLineageStoreSchema, std::move(records));
}

}  // namespace quorvane
