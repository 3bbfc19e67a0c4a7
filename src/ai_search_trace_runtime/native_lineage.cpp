// Verification of one native research lineage record against the verified
// Design it names.
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "ai_search_trace_runtime/ai_search_trace_runtime.h"

namespace quorvane {

namespace {

// Labels passed to the shared readers, so their errors name the object whose member failed.
constexpr std::string_view kRecordLabel = "lineage record";
constexpr std::string_view kReceiptLabel = "lineage receipt";
constexpr std::string_view kBranchLabel = "lineage branch";
constexpr std::string_view kProofLabel = "proof verification";

// Receipt policy flags that must be false, read in this order, so the first true one is named.
constexpr std::string_view kPolicyFalseKeys[] = {
    "holdoutUsedForSelection", "adaptiveRetuningFromHoldout",  "exportEnabled",
    "publishEnabled",          "tradingViewNavigationEnabled", "brokerActionsEnabled"};
// Proof-verification effect flags; every one must be false.
constexpr std::string_view kProofEffectKeys[] = {"createsRun",   "opensHoldout", "writesLedger",
                                                 "changesRoute", "runChanged",   "ledgerChanged",
                                                 "routeChanged"};

std::unexpected<std::string> fail_naming(std::string_view before, std::string_view value,
                                         std::string_view after) {
  // Builds a failure whose message embeds a key or ID between fixed texts.
  return runtime_failure(std::string(before) + std::string(value) + std::string(after));
}

// The receipt's identities that the record and the branches are held to.
struct ReceiptIdentity {
  // Copies kept apart from the output because verify_receipt_identity moves its strings into the
  // output; branch and record checks compare against these copies.
  std::string fingerprint;
  std::string lineage_receipt_id;
  std::string design_id;
  std::string mission_id;
  std::string dataset_id;
  std::string dataset_fingerprint;
};

RuntimeResult<void> verify_receipt_identity(const JsonValue& receipt,
                                            const VerifiedNativeDesign& design,
                                            ReceiptIdentity& identity, VerifiedNativeLineage& out) {
  // The fingerprint is computed over the projected keys before the stored value is read, so a
  // projection failure is reported first.
  const auto computed =
      projected_fingerprint(receipt, kNativeLineageReceiptFingerprintKeys, kReceiptLabel);
  if (!computed) return std::unexpected(computed.error());
  auto fingerprint = require_lowercase_sha256(receipt, "fingerprintSha256", kReceiptLabel);
  if (!fingerprint) return std::unexpected(fingerprint.error());
  auto receipt_id = require_bounded_string(receipt, "lineageReceiptId", kReceiptLabel);
  if (!receipt_id) return std::unexpected(receipt_id.error());
  // Both the stored fingerprint and the receipt ID must derive from the recomputed content, and
  // either mismatch gives one message.
  if (*fingerprint != *computed || *receipt_id != content_addressed_id("NRL-", *computed)) {
    return runtime_failure("Native research lineage fingerprint does not match its content.");
  }

  auto design_id = require_bounded_string(receipt, "designId", kReceiptLabel);
  if (!design_id) return std::unexpected(design_id.error());
  auto design_fingerprint =
      require_lowercase_sha256(receipt, "designFingerprintSha256", kReceiptLabel);
  if (!design_fingerprint) return std::unexpected(design_fingerprint.error());
  // ID and fingerprint are both compared, so a design with a matching ID but different content is
  // refused.
  if (*design_id != design.design_id || *design_fingerprint != design.design_fingerprint_sha256) {
    return runtime_failure("Native research lineage references a foreign design.");
  }

  auto mission_id = require_bounded_string(receipt, "missionId", kReceiptLabel);
  if (!mission_id) return std::unexpected(mission_id.error());
  // Only the prefix of the mission ID is checked; the mission fingerprint below is read for its
  // shape and copied, not compared.
  if (!mission_id->starts_with("ARM-")) {
    return runtime_failure("Native research lineage mission ID is invalid.");
  }
  auto mission_fingerprint =
      require_lowercase_sha256(receipt, "missionFingerprintSha256", kReceiptLabel);
  if (!mission_fingerprint) return std::unexpected(mission_fingerprint.error());

  auto proof_contract =
      require_lowercase_sha256(receipt, "proofContractFingerprintSha256", kReceiptLabel);
  if (!proof_contract) return std::unexpected(proof_contract.error());
  if (*proof_contract != design.proof_contract_fingerprint_sha256) {
    return runtime_failure("Native research lineage proof contract is foreign.");
  }

  const auto dataset = require_field(receipt, "dataset", kReceiptLabel);
  if (!dataset) return std::unexpected(dataset.error());
  // The dataset member uses its own label, so errors name the lineage dataset rather than the
  // receipt.
  auto dataset_id = require_bounded_string(**dataset, "datasetId", "lineage dataset");
  if (!dataset_id) return std::unexpected(dataset_id.error());
  auto dataset_fingerprint =
      require_lowercase_sha256(**dataset, "fingerprintSha256", "lineage dataset");
  if (!dataset_fingerprint) return std::unexpected(dataset_fingerprint.error());
  if (*dataset_id != design.dataset_id ||
      *dataset_fingerprint != design.dataset_fingerprint_sha256) {
    return runtime_failure("Native research lineage dataset is foreign.");
  }

  // The copies are taken before the moves below; reversing the order would leave the identity with
  // moved-from strings. Neither output is touched on any earlier failure.
  identity = ReceiptIdentity{*fingerprint, *receipt_id, *design_id,
                             *mission_id,  *dataset_id, *dataset_fingerprint};
  out.lineage_receipt_id = std::move(*receipt_id);
  out.lineage_fingerprint_sha256 = std::move(*fingerprint);
  out.design_id = std::move(*design_id);
  out.design_fingerprint_sha256 = std::move(*design_fingerprint);
  out.mission_id = std::move(*mission_id);
  out.mission_fingerprint_sha256 = std::move(*mission_fingerprint);
  out.proof_contract_fingerprint_sha256 = std::move(*proof_contract);
  out.dataset_id = std::move(*dataset_id);
  out.dataset_fingerprint_sha256 = std::move(*dataset_fingerprint);
  return {};
}

RuntimeResult<void> verify_policy(const JsonValue& receipt) {
  constexpr std::string_view kLabel = "lineage policy";
  const auto policy = require_field(receipt, "policy", kReceiptLabel);
  if (!policy) return std::unexpected(policy.error());
  // A missing or non-boolean flag reports the reader's error; a false one gets the generic
  // incomplete-policy message without naming the key.
  for (const std::string_view key : {"evidenceOnly", "proofReceiptRequiredBeforeMetrics"}) {
    const auto flag = require_boolean(**policy, key, kLabel);
    if (!flag) return std::unexpected(flag.error());
    if (!*flag) return runtime_failure("Native research lineage safety policy is incomplete.");
  }
  for (const std::string_view key : kPolicyFalseKeys) {
    const auto flag = require_boolean(**policy, key, kLabel);
    if (!flag) return std::unexpected(flag.error());
    if (*flag) return fail_naming("Native research lineage policy ", key, " must be false.");
  }
  return {};
}

// Compares each read field of a lineage branch with its Design branch, in
// order, each read before the next comparison.
RuntimeResult<void> verify_branch_against_design(const JsonValue& element,
                                                 const VerifiedNativeBranch& d,
                                                 std::string_view key) {
  // Every mismatch gives the same message naming the branch key, not which field differed.
  const auto differs = [key] {
    return fail_naming("Native research lineage branch ", key, " differs from its locked design.");
  };
  const auto branch_id = require_bounded_string(element, "branchId", kBranchLabel);
  if (!branch_id) return std::unexpected(branch_id.error());
  if (*branch_id != d.branch_id) return differs();
  // A root branch reads as an empty optional and must match a design branch that also has no
  // parent.
  const auto parent = require_nullable_bounded_string(element, "parentBranchKey", kBranchLabel);
  if (!parent) return std::unexpected(parent.error());
  if (*parent != d.parent_branch_key) return differs();
  // Both fingerprints are read and compared in turn, hypothesis first.
  for (const auto& [field, expected] :
       {std::pair<std::string_view, const std::string*>{"hypothesisFingerprintSha256",
                                                        &d.hypothesis_fingerprint_sha256},
        {"executionFingerprintSha256", &d.execution_fingerprint_sha256}}) {
    const auto fingerprint = require_lowercase_sha256(element, field, kBranchLabel);
    if (!fingerprint) return std::unexpected(fingerprint.error());
    if (*fingerprint != *expected) return differs();
  }
  const auto family = require_bounded_string(element, "family", kBranchLabel);
  if (!family) return std::unexpected(family.error());
  if (*family != d.family) return differs();
  const auto seed = require_unsigned_integer(element, "seed", kBranchLabel);
  if (!seed) return std::unexpected(seed.error());
  if (*seed != d.seed) return differs();
  const auto actor_text = require_bounded_string(element, "actor", kBranchLabel);
  if (!actor_text) return std::unexpected(actor_text.error());
  // The actor text must parse first; an unknown actor reports the parser's error rather than a
  // difference.
  const auto actor = parse_native_actor(*actor_text);
  if (!actor) return std::unexpected(actor.error());
  if (*actor != d.actor) return differs();
  const auto disposition_text = require_bounded_string(element, "disposition", kBranchLabel);
  if (!disposition_text) return std::unexpected(disposition_text.error());
  // Dispositions are parsed the same way, so an unknown value fails in the parser.
  const auto disposition = parse_native_disposition(*disposition_text);
  if (!disposition) return std::unexpected(disposition.error());
  if (*disposition != d.disposition) return differs();
  return {};
}

// The prune texts of a pruned branch; every failure, a reader's included, is
// reported as the branch's invalid evidence.
bool prune_texts_match(const JsonValue& element, const VerifiedNativeBranch& d) {
  for (const auto& [field, expected] :
       {std::pair<std::string_view, const std::optional<std::string>*>{"pruneReason",
                                                                       &d.prune_reason},
        {"pruneEvidence", &d.prune_evidence}}) {
    // Comparing optionals means both texts absent on each side also counts as a match.
    const auto text = require_nullable_bounded_string(element, field, kBranchLabel);
    if (!text || *text != *expected) return false;
  }
  return true;
}

// The measured outcome of a lineage branch, after its state, Run ID and flags
// were read; `entry` receives what was read.
RuntimeResult<void> verify_measured_branch(const JsonValue& element, std::string_view key,
                                           const ReceiptIdentity& receipt,
                                           std::unordered_set<std::string>& run_ids,
                                           VerifiedLineageBranch& entry) {
  // Uses what verify_branches already read: the state must be "completed" and both verification
  // flags true.
  if (entry.state != "completed" || !entry.identity_verified || !entry.proof_receipt_verified) {
    return fail_naming("Measured lineage branch ", key, " is not completed and verified.");
  }
  if (!entry.run_id) return fail_naming("Measured lineage branch ", key, " has no Run ID.");
  // The set is shared across the whole receipt, so a Run ID may appear on only one measured
  // branch.
  if (!run_ids.insert(*entry.run_id).second) {
    return fail_naming("Native research lineage reuses Run ID ", *entry.run_id, ".");
  }
  // All five members are read before the dataset comparison, so a missing later member is reported
  // ahead of a foreign dataset.
  auto dataset_id = require_bounded_string(element, "datasetId", kBranchLabel);
  if (!dataset_id) return std::unexpected(dataset_id.error());
  auto dataset_fingerprint =
      require_lowercase_sha256(element, "datasetFingerprintSha256", kBranchLabel);
  if (!dataset_fingerprint) return std::unexpected(dataset_fingerprint.error());
  auto evidence_receipt =
      require_lowercase_sha256(element, "researchEvidenceReceiptSha256", kBranchLabel);
  if (!evidence_receipt) return std::unexpected(evidence_receipt.error());
  auto vesk_mission = require_bounded_string(element, "veskResearchMissionId", kBranchLabel);
  if (!vesk_mission) return std::unexpected(vesk_mission.error());
  auto run_fingerprint = require_bounded_string(element, "runFingerprint", kBranchLabel);
  if (!run_fingerprint) return std::unexpected(run_fingerprint.error());
  // The receipt's dataset already matched the design, so this ties each measured branch to the
  // design's dataset.
  if (*dataset_id != receipt.dataset_id || *dataset_fingerprint != receipt.dataset_fingerprint) {
    return fail_naming("Measured lineage branch ", key, " uses a foreign dataset.");
  }
  // The proof must name this branch's Run ID and dataset and attest its evidence receipt.
  if (auto ok =
          verify_lineage_proof_verification(element, *entry.run_id, *dataset_id, *evidence_receipt);
      !ok) {
    return ok;
  }
  // The entry is filled only after the proof verification passes.
  entry.dataset_id = std::move(*dataset_id);
  entry.dataset_fingerprint_sha256 = std::move(*dataset_fingerprint);
  entry.research_evidence_receipt_sha256 = std::move(*evidence_receipt);
  entry.vesk_research_mission_id = std::move(*vesk_mission);
  entry.run_fingerprint = std::move(*run_fingerprint);
  return {};
}

// Every lineage branch against the Design; gives the number measured.
RuntimeResult<std::uint64_t> verify_branches(const JsonValue& receipt,
                                             const VerifiedNativeDesign& design,
                                             const ReceiptIdentity& identity,
                                             VerifiedNativeLineage& out) {
  // Keys are views into the design's strings, so the design must outlive this map.
  std::unordered_map<std::string_view, const VerifiedNativeBranch*> design_branches;
  for (const VerifiedNativeBranch& branch : design.branches) {
    design_branches.emplace(branch.branch_key, &branch);
  }
  std::unordered_set<std::string> run_ids;
  std::uint64_t measured = 0;

  const auto elements = require_array(receipt, "branches", kReceiptLabel);
  if (!elements) return std::unexpected(elements.error());
  // With equal sizes, every key required to be a design key and repeats rejected below, each
  // design branch appears exactly once.
  if ((*elements)->size() != design.branches.size()) {
    return runtime_failure("Native research lineage branch set is incomplete.");
  }
  for (const JsonValue& element : **elements) {
    auto key = require_bounded_string(element, "branchKey", kBranchLabel);
    if (!key) return std::unexpected(key.error());
    const auto found = design_branches.find(*key);
    if (found == design_branches.end()) {
      return fail_naming("Native research lineage branch ", *key, " is undeclared.");
    }
    const VerifiedNativeBranch& d = *found->second;
    if (auto ok = verify_branch_against_design(element, d, *key); !ok) {
      return std::unexpected(ok.error());
    }

    // State, Run ID and both flags are read for every branch, whatever its disposition.
    VerifiedLineageBranch entry;
    auto state = require_bounded_string(element, "state", kBranchLabel);
    if (!state) return std::unexpected(state.error());
    entry.state = std::move(*state);
    auto run_id = require_nullable_bounded_string(element, "runId", kBranchLabel);
    if (!run_id) return std::unexpected(run_id.error());
    entry.run_id = std::move(*run_id);
    const auto identity_verified = require_boolean(element, "identityVerified", kBranchLabel);
    if (!identity_verified) return std::unexpected(identity_verified.error());
    entry.identity_verified = *identity_verified;
    const auto proof_verified = require_boolean(element, "proofReceiptVerified", kBranchLabel);
    if (!proof_verified) return std::unexpected(proof_verified.error());
    entry.proof_receipt_verified = *proof_verified;

    if (d.disposition == AiSearchBranchDisposition::PruneBeforeBacktest) {
      // A pruned branch must be marked pruned, carry no Run ID, have both flags false and repeat
      // the design's prune texts; any failure, including a reader's, gives one message.
      if (entry.state != "pruned_before_backtest" || entry.run_id || entry.identity_verified ||
          entry.proof_receipt_verified || !prune_texts_match(element, d)) {
        return fail_naming("Pruned lineage branch ", *key, " carries invalid evidence.");
      }
    } else {
      // Every disposition other than pruning is treated as measured.
      if (auto ok = verify_measured_branch(element, *key, identity, run_ids, entry); !ok) {
        return std::unexpected(ok.error());
      }
      ++measured;
    }
    // Duplicates are detected only after the branch fully verified, so a repeated key whose copy
    // has its own fault reports that fault instead.
    if (!out.branches.emplace(*key, std::move(entry)).second) {
      return fail_naming("Native research lineage branch ", *key, " is duplicated.");
    }
  }
  return measured;
}

RuntimeResult<void> verify_trial_accounting(const JsonValue& receipt, std::uint64_t branches,
                                            std::uint64_t measured) {
  const auto accounting = require_field(receipt, "trialAccounting", kReceiptLabel);
  if (!accounting) return std::unexpected(accounting.error());
  // Expected counts: raw is the design's branch count, pruned is the difference, and the four
  // measurement counts all equal the measured number; two branches with one measured expect 2, 1,
  // 1, 1, 1, 1. Measured never exceeds the branch count, so the subtraction cannot wrap.
  const std::pair<std::string_view, std::uint64_t> counts[] = {
      {"rawTrialCount", branches},
      {"plannedMeasurementCount", measured},
      {"prunedBeforeBacktestCount", branches - measured},
      {"completedProofCount", measured},
      {"identityVerifiedProofCount", measured},
      {"proofReceiptVerifiedProofCount", measured}};
  for (const auto& [key, expected] : counts) {
    const auto count = require_unsigned_integer(**accounting, key, "lineage accounting");
    if (!count) return std::unexpected(count.error());
    // A mismatch gives one message without naming the count.
    if (*count != expected) {
      return runtime_failure("Native research lineage trial accounting is incomplete.");
    }
  }
  return {};
}

RuntimeResult<void> verify_record_identity(const JsonValue& record, const ReceiptIdentity& receipt,
                                           VerifiedNativeLineage& out) {
  auto recorded_at = require_bounded_string(record, "recordedAt", kRecordLabel);
  if (!recorded_at) return std::unexpected(recorded_at.error());
  // The record time is stored in the output before any comparison; it is not checked against
  // anything.
  out.recorded_at = std::move(*recorded_at);

  const auto inconsistent = [] {
    return runtime_failure("Native research lineage record identity is inconsistent.");
  };
  // The record's copies must equal the receipt identity gathered earlier, in this order, each read
  // before its comparison.
  const auto receipt_id = require_bounded_string(record, "lineageReceiptId", kRecordLabel);
  if (!receipt_id) return std::unexpected(receipt_id.error());
  if (*receipt_id != receipt.lineage_receipt_id) return inconsistent();
  const auto fingerprint =
      require_lowercase_sha256(record, "lineageFingerprintSha256", kRecordLabel);
  if (!fingerprint) return std::unexpected(fingerprint.error());
  if (*fingerprint != receipt.fingerprint) return inconsistent();
  const auto design_id = require_bounded_string(record, "designId", kRecordLabel);
  if (!design_id) return std::unexpected(design_id.error());
  if (*design_id != receipt.design_id) return inconsistent();
  const auto mission_id = require_bounded_string(record, "missionId", kRecordLabel);
  if (!mission_id) return std::unexpected(mission_id.error());
  if (*mission_id != receipt.mission_id) return inconsistent();

  // The record fingerprint is computed only after the identity comparisons, so an identity
  // mismatch is reported first.
  const auto computed =
      projected_fingerprint(record, kNativeLineageRecordFingerprintKeys, kRecordLabel);
  if (!computed) return std::unexpected(computed.error());
  auto stored = require_lowercase_sha256(record, "recordFingerprintSha256", kRecordLabel);
  if (!stored) return std::unexpected(stored.error());
  if (*stored != *computed) {
    return runtime_failure("Native research lineage record fingerprint is inconsistent.");
  }
  out.record_fingerprint_sha256 = std::move(*stored);
  return {};
}

}  // namespace

RuntimeResult<VerifiedNativeLineage> verify_native_lineage_record(
    const JsonValue& record, const VerifiedNativeDesign& design) {
  // Checks run in a fixed order: record schema, receipt member and schema, receipt identity,
  // policy, branches, accounting, then record identity; the first failure is returned and the
  // partly filled output is dropped.
  if (auto ok = require_schema(record, kNativeLineageRecordSchema, kRecordLabel); !ok) {
    return std::unexpected(ok.error());
  }
  const auto receipt_member = require_field(record, "receipt", kRecordLabel);
  if (!receipt_member) return std::unexpected(receipt_member.error());
  const JsonValue& receipt = **receipt_member;
  if (auto ok = require_schema(receipt, kNativeLineageReceiptSchema, kReceiptLabel); !ok) {
    return std::unexpected(ok.error());
  }

  VerifiedNativeLineage out;
  ReceiptIdentity identity;
  if (auto ok = verify_receipt_identity(receipt, design, identity, out); !ok) {
    return std::unexpected(ok.error());
  }
  if (auto ok = verify_policy(receipt); !ok) return std::unexpected(ok.error());
  const auto measured = verify_branches(receipt, design, identity, out);
  if (!measured) return std::unexpected(measured.error());
  // The design's branch count equals the receipt's, which verify_branches has required.
  if (auto ok = verify_trial_accounting(receipt, design.branches.size(), *measured); !ok) {
    return std::unexpected(ok.error());
  }
  if (auto ok = verify_record_identity(record, identity, out); !ok) {
    return std::unexpected(ok.error());
  }
  return out;
}

RuntimeResult<void> verify_lineage_proof_verification(const JsonValue& branch,
                                                      std::string_view run_id,
                                                      std::string_view dataset_id,
                                                      std::string_view research_evidence_receipt) {
  // Every content mismatch gives this one message, naming the branch's Run ID.
  const auto inconsistent = [run_id] {
    return fail_naming("Lineage branch ", run_id, " proof verification is inconsistent.");
  };
  const auto proof_member = require_field(branch, "proofVerification", kBranchLabel);
  if (!proof_member) return std::unexpected(proof_member.error());
  const JsonValue& proof = **proof_member;
  // The stored fingerprint sits on the branch, beside the proof object it covers.
  const auto stored =
      require_lowercase_sha256(branch, "proofVerificationFingerprintSha256", kBranchLabel);
  if (!stored) return std::unexpected(stored.error());
  // The fingerprint is checked before the contents, so any change to the proof object is reported
  // as an inconsistency.
  if (*stored != sorted_key_fingerprint(proof)) return inconsistent();

  // Schema, Run ID and status must equal these exact texts.
  for (const auto& [key, expected] :
       {std::pair<std::string_view, std::string_view>{"schema", kLocalProofVerificationSchema},
        {"runId", run_id},
        {"status", "verified"}}) {
    const auto text = require_bounded_string(proof, key, kProofLabel);
    if (!text) return std::unexpected(text.error());
    if (*text != expected) return inconsistent();
  }
  for (const std::string_view key : {"consistent", "verified", "safeToReadMetrics"}) {
    const auto flag = require_boolean(proof, key, kProofLabel);
    if (!flag) return std::unexpected(flag.error());
    if (!*flag) return inconsistent();
  }

  constexpr std::string_view kIdentityLabel = "proof verification identity";
  const auto identity = require_field(proof, "identity", kProofLabel);
  if (!identity) return std::unexpected(identity.error());
  // The identity must be native and name the branch's dataset; a mismatch reports a foreign
  // identity.
  for (const auto& [key, expected] :
       {std::pair<std::string_view, std::string_view>{"sourceKind", "native"},
        {"datasetId", dataset_id}}) {
    const auto text = require_bounded_string(**identity, key, kIdentityLabel);
    if (!text) return std::unexpected(text.error());
    if (*text != expected) {
      return fail_naming("Lineage branch ", run_id, " proof verification identity is foreign.");
    }
  }

  const auto receipts = require_field(proof, "receipts", kProofLabel);
  if (!receipts) return std::unexpected(receipts.error());
  const auto attested = require_lowercase_sha256(**receipts, "researchEvidenceReceiptSha256",
                                                 "proof verification receipts");
  if (!attested) return std::unexpected(attested.error());
  // The proof must attest the same research evidence receipt the branch declares.
  if (*attested != research_evidence_receipt) {
    return fail_naming("Lineage branch ", run_id,
                       " Research Evidence attestation is inconsistent.");
  }

  const auto effects = require_field(proof, "effects", kProofLabel);
  if (!effects) return std::unexpected(effects.error());
  for (const std::string_view key : kProofEffectKeys) {
    const auto flag = require_boolean(**effects, key, "proof verification effects");
    if (!flag) return std::unexpected(flag.error());
    // Any effect flag set to true fails with the side-effects message.
    if (*flag) {
      return fail_naming("Lineage branch ", run_id, " proof verification has side effects.");
    }
  }
  return {};
}

std::string absent_lineage_design_error(const JsonValue& record) {
  // Used when a record's design is not in the verified store; the receipt ID is read from the
  // record's top level and replaced by "(unknown)" when unreadable, so building the message never
  // fails.
  const auto receipt_id = require_bounded_string(record, "lineageReceiptId", kRecordLabel);
  return "Native research lineage " + (receipt_id ? *receipt_id : std::string("(unknown)")) +
         " references a design absent from the verified design store.";
}

}  // namespace quorvane
