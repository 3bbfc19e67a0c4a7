// A small valid trial register input for the tests: two measured branches and
// one pruned child of the first.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "ai_search_trials/ai_search_trials.h"

namespace quorvane::test {

// Sixty-four copies of one character, a well-formed SHA-256 text whenever the character is a hex
// digit.
inline std::string hex64(char digit) { return std::string(64, digit); }

inline AiSearchInnerTrialReceipt valid_inner_receipt() {
  // Effective 4.5 lies between 1 and raw 5. The status is exactly complete and the method is
  // identity text, so every inner evidence rule passes.
  return {5, 4.5, "complete", "vesk_inner_v1", hex64('f')};
}

// `digit` makes the branch's fingerprints distinct from its siblings'.
inline AiSearchTrialBranchInput measured_branch(std::string id, std::string key, char digit,
                                                std::vector<double> returns) {
  AiSearchTrialBranchInput branch;
  branch.branch_id = std::move(id);
  branch.branch_key = std::move(key);
  // Both fingerprints use the same digit, so execution fingerprints stay unique only while sibling
  // branches get different digits.
  branch.hypothesis_fingerprint_sha256 = hex64(digit);
  branch.execution_fingerprint_sha256 = hex64(digit);
  branch.family = "momentum";
  branch.seed = 7;
  branch.actor = AiSearchActor::Agent;
  branch.disposition = AiSearchBranchDisposition::Measure;
  branch.measured_training_returns = std::move(returns);
  branch.proof_receipt_sha256 = hex64('d');
  branch.inner_trial_evidence = valid_inner_receipt();
  return branch;
}

inline AiSearchTrialBranchInput pruned_branch(std::string id, std::string key, char digit) {
  // Sets no returns, proof or inner receipt, which pruned branches must not carry.
  AiSearchTrialBranchInput branch;
  branch.branch_id = std::move(id);
  branch.branch_key = std::move(key);
  branch.hypothesis_fingerprint_sha256 = hex64(digit);
  branch.execution_fingerprint_sha256 = hex64(digit);
  branch.family = "momentum";
  branch.actor = AiSearchActor::Human;
  branch.disposition = AiSearchBranchDisposition::PruneBeforeBacktest;
  // Reason and evidence are both above the 12-byte minimum required of pruned branches.
  branch.prune_reason = "Weak prior evidence";
  branch.prune_evidence = "Ledger entry 7 records the prune";
  return branch;
}

// Branches, in order: br-a (measured), br-b (measured), br-c (pruned, parent br-a).
inline AiSearchTrialRegisterInput valid_input() {
  // Tests address branches by these indices before validation sorts them; the keys are already in
  // sorted order.
  AiSearchTrialRegisterInput input;
  input.schema = kAiSearchTrialRegisterInputSchema;
  input.research_mission_id = "MISSION-1";
  input.design_fingerprint_sha256 = hex64('9');
  input.completeness_attestation = {true, true, AiSearchActor::Human};
  input.minimum_pair_overlap = 3;
  // Three observations each, equal to minimum_pair_overlap, so the aligned length sits exactly at
  // the declared overlap.
  input.branches.push_back(measured_branch("br-a", "key-a", '1', {0.5, -0.25, 1.0}));
  input.branches.push_back(measured_branch("br-b", "key-b", '2', {0.1, 0.3, 0.2}));
  input.branches.push_back(pruned_branch("br-c", "key-c", '3'));
  // The parent link makes every test exercise the graph check; br-a exists, so it resolves.
  input.branches.back().parent_branch_id = "br-a";
  return input;
}

}  // namespace quorvane::test
