// Valid Programs for the tests: child Designs whose trial registers are built
// by the real trial register code, and a Program input around them.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ai_research_program/ai_research_program.h"
#include "ai_search_trials/trial_test_fixture.h"

namespace quorvane::test {

// 64 hexadecimal digits: `filler`, then `index` in the last four digits.
inline std::string indexed_fingerprint(char filler, unsigned index) {
  std::string text(64, filler);
  for (int at = 63; at >= 60; --at, index /= 16) text[at] = "0123456789abcdef"[index % 16];
  return text;
}

// "ANR-" and 16 upper-case hexadecimal digits ending in `index`.
inline std::string design_id(unsigned index) {
  std::string id = "ANR-0000000000000000";
  for (int at = 19; at >= 4 && index != 0; --at, index /= 16)
    id[at] = "0123456789ABCDEF"[index % 16];
  return id;
}

// A varying training series for branch `branch` of Design `design`.
inline std::vector<double> training_series(unsigned design, unsigned branch,
                                           std::size_t observations) {
  std::vector<double> series(observations);
  for (std::size_t t = 0; t < observations; ++t) {
    series[t] = 0.01 * static_cast<double>((t * 37 + branch * 11 + design * 5) % 13) - 0.06 +
                0.001 * static_cast<double>(t);
  }
  return series;
}

// The child trial-register input of Design `index`: `measured` measured root
// branches br-0, br-1, ... and `pruned` pruned children of br-0, keys key-0,
// key-1, ... in the same order. Execution fingerprints are unique across
// Designs.
inline AiSearchTrialRegisterInput child_trial_input(unsigned index, unsigned measured,
                                                    unsigned pruned, std::size_t observations) {
  AiSearchTrialRegisterInput input;
  input.schema = kAiSearchTrialRegisterInputSchema;
  input.research_mission_id = "mission-" + std::to_string(index);
  input.design_fingerprint_sha256 = indexed_fingerprint('d', index);
  input.completeness_attestation = {true, true, AiSearchActor::Agent};
  input.minimum_pair_overlap = 3;
  for (unsigned k = 0; k < measured + pruned; ++k) {
    const std::string id = "br-" + std::to_string(k);
    const std::string key = "key-" + std::to_string(k);
    AiSearchTrialBranchInput branch =
        k < measured ? measured_branch(id, key, '1', training_series(index, k, observations))
                     : pruned_branch(id, key, '1');
    if (k >= measured) branch.parent_branch_id = "br-0";
    branch.hypothesis_fingerprint_sha256 = indexed_fingerprint('c', index * 64 + k);
    branch.execution_fingerprint_sha256 = indexed_fingerprint('e', index * 64 + k);
    input.branches.push_back(std::move(branch));
  }
  return input;
}

// A Design input whose child register is compiled from its child input.
inline AiResearchProgramDesignInput design_from(unsigned index, AiSearchTrialRegisterInput child) {
  AiResearchProgramDesignInput design;
  design.design_id = design_id(index);
  design.design_fingerprint_sha256 = indexed_fingerprint('d', index);
  design.dataset_fingerprint_sha256 = hex64('a');
  design.proof_contract_fingerprint_sha256 = hex64('b');
  design.trial_register = compile_ai_search_trial_register(child).value();
  design.trial_register_input = std::move(child);
  return design;
}

inline AiResearchProgramDesignInput child_design(unsigned index, unsigned measured = 2,
                                                 unsigned pruned = 1,
                                                 std::size_t observations = 5) {
  return design_from(index, child_trial_input(index, measured, pruned, observations));
}

inline AiResearchProgramRegisterInput program_input(
    std::vector<AiResearchProgramDesignInput> designs) {
  AiResearchProgramRegisterInput input;
  input.schema = kAiResearchProgramRegisterInputSchema;
  input.research_program_id = "ARP-0123456789ABCDEF";
  input.objective_fingerprint_sha256 = hex64('7');
  input.completeness_attestation = {true, true, AiSearchActor::Human};
  input.minimum_pair_overlap = 3;
  input.holdout_used_for_program_selection = false;
  input.designs = std::move(designs);
  return input;
}

// The record-order text of a report, for byte comparisons.
inline std::string report_text(const AiResearchProgramRegisterReport& report) {
  std::string text;
  CanonicalWriter writer(text);
  serialize_program_register_report(writer, report);
  return text;
}

}  // namespace quorvane::test
