// The largest stores the stored-document readers accept, built for
// benchmarks.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "ai_research_program_runtime/ai_research_program_runtime.h"
#include "ai_search_trace_runtime/ai_search_trace_runtime.h"
#include "generated_texts.h"
#include "make-data-folder/data_folder.h"

namespace quorvane {

// The largest native design store allowed: 256 Designs of 32 branches each,
// their texts long enough to bring the file close to its 64 MiB bound.
inline JsonValue largest_native_design_store() {
  // Every Design starts from the default description and keeps only its first branch as a
  // template. That template is copied kNativeDesignBranchMax times, and each copy differs in key,
  // seed and the tagged long texts.
  std::vector<JsonValue> records;
  for (std::size_t d = 0; d < kNativeStoreRecordMax; ++d) {
    NativeDesignDescription design = default_native_design_description();
    design.objective = JsonValue::text("Design " + std::to_string(d));
    // The template is copied before the list is cleared, so the default description must have at
    // least one branch.
    const NativeBranchDescription measured = design.branches[0];
    design.branches.clear();
    for (std::size_t b = 0; b < kNativeDesignBranchMax; ++b) {
      NativeBranchDescription branch = measured;
      // Keys start at 100, so up to 900 branches share one digit count and text order matches
      // numeric order.
      branch.branch_key = "branch-" + std::to_string(100 + b);
      branch.seed = b;
      const std::string tag = std::to_string(d) + "/" + std::to_string(b);
      branch.hypothesis = long_text("hypothesis " + tag, kBoundedTextMaxBytes);
      branch.falsifier = long_text("falsifier " + tag, kBoundedTextMaxBytes - 1024);
      design.branches.push_back(std::move(branch));
    }
    records.push_back(seal_native_design(design).record);
  }
  // Records are ordered by the designId that sealing derives. find and if_text are dereferenced
  // unchecked, so every sealed record must be an object with a text designId.
  std::sort(records.begin(), records.end(), [](const JsonValue& a, const JsonValue& b) {
    return *a.if_object()->find("designId")->if_text() <
           *b.if_object()->find("designId")->if_text();
  });
  return native_design_store(std::move(records));
}

// Integer division: any remainder of kProgramBranchMax over kProgramDesignMax is dropped.
inline constexpr std::size_t kLargestStoreBranchesPerDesign = kProgramBranchMax / kProgramDesignMax;

inline std::string largest_store_branch_key(std::size_t design, std::size_t branch) {
  // The design/branch tag at the front of each 3500-byte text keeps every key distinct.
  return long_text("branch " + std::to_string(design) + "/" + std::to_string(branch), 3500);
}

// Eight Designs of one market, each of four chained branches, all measured.
inline DesignRecordsByName largest_program_designs() {
  DesignRecordsByName records;
  for (std::size_t d = 0; d < kProgramDesignMax; ++d) {
    NativeDesignDescription design = default_native_design_description();
    design.objective = JsonValue::text("Design " + std::to_string(d));
    design.asset = long_text("asset", 3000);
    design.timeframe = long_text("timeframe", 3000);
    NativeDatasetDescription& dataset = design.proof_contract.dataset;
    // The dataset repeats the Design's asset and timeframe, so the two agree.
    dataset.asset = design.asset;
    dataset.timeframe = design.timeframe;
    dataset.dataset_id = long_text("dataset", 3000);
    dataset.generator = long_text("generator", 3000);
    design.proof_contract.schema = long_text("proof contract", 3000);
    const NativeBranchDescription measured = design.branches[0];
    design.branches.clear();
    for (std::size_t b = 0; b < kLargestStoreBranchesPerDesign; ++b) {
      NativeBranchDescription branch = measured;
      branch.branch_key = largest_store_branch_key(d, b);
      // Each later branch names its predecessor by rebuilding that key with the same function,
      // which chains the branches 0 to 1 to 2 and so on.
      if (b > 0) branch.parent_branch_key = largest_store_branch_key(d, b - 1);
      branch.family = long_text("family " + std::to_string(d) + "/" + std::to_string(b), 3500);
      branch.seed = b;
      design.branches.push_back(std::move(branch));
    }
    records.emplace("d" + std::to_string(d), seal_native_design(design).record);
  }
  return records;
}

// The largest Program authority store allowed: 128 Programs of 8 Designs with
// 32 branches in all, their texts long enough to bring the file close to its
// 64 MiB bound.
inline JsonValue largest_program_authority_store() {
  // One set of Designs is built once and shared by every Program. Each Program lists every Design
  // name in the map's sorted order.
  const DesignRecordsByName designs = largest_program_designs();
  std::vector<ProgramDescription> programs;
  for (std::size_t p = 0; p < kProgramStoreRecordMax; ++p) {
    ProgramDescription program;
    program.name = "p" + std::to_string(p);
    program.objective = long_text("Program " + std::to_string(p), kProgramObjectiveMaxBytes);
    for (const auto& [name, record] : designs) program.designs.push_back(name);
    program.review_nomination = ProgramNominationDescription{"d0", largest_store_branch_key(0, 0)};
    program.locked_at = "2024-03-01T12:00:00Z";
    // The lock fingerprints are hashes of fixed texts, the same for every Program.
    program.design_store_fingerprint_sha256_at_lock = sha256_hex("design store");
    program.lineage_store_fingerprint_sha256_at_lock = sha256_hex("lineage store");
    programs.push_back(std::move(program));
  }
  return seal_program_authority_store(programs, designs);
}

}  // namespace quorvane
