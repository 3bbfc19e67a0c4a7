// Loads the largest Program authority store allowed: 128 Programs of 8 Designs
// with 32 branches in all, their texts long enough to bring the file close to
// its 64 MiB bound, and reports the speed over the file's bytes (read, parse,
// sensitive-key walk, store, record, Program, registry and branch registry
// fingerprints, every check).
#include <cstdint>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "ai_research_program_runtime/ai_research_program_runtime.h"
#include "generated_texts.h"
#include "make-data-folder/data_folder.h"
#include "store_file_timing.h"

namespace quorvane {
namespace {

constexpr std::size_t kBranchesPerDesign = kProgramBranchMax / kProgramDesignMax;

std::string branch_key(std::size_t design, std::size_t branch) {
  return long_text("branch " + std::to_string(design) + "/" + std::to_string(branch), 3500);
}

// Eight Designs of one market, each of four chained branches, all measured.
DesignRecordsByName largest_designs() {
  DesignRecordsByName records;
  for (std::size_t d = 0; d < kProgramDesignMax; ++d) {
    NativeDesignDescription design = default_native_design_description();
    design.objective = JsonValue::text("Design " + std::to_string(d));
    design.asset = long_text("asset", 3000);
    design.timeframe = long_text("timeframe", 3000);
    NativeDatasetDescription& dataset = design.proof_contract.dataset;
    dataset.asset = design.asset;
    dataset.timeframe = design.timeframe;
    dataset.dataset_id = long_text("dataset", 3000);
    dataset.generator = long_text("generator", 3000);
    design.proof_contract.schema = long_text("proof contract", 3000);
    const NativeBranchDescription measured = design.branches[0];
    design.branches.clear();
    for (std::size_t b = 0; b < kBranchesPerDesign; ++b) {
      NativeBranchDescription branch = measured;
      branch.branch_key = branch_key(d, b);
      if (b > 0) branch.parent_branch_key = branch_key(d, b - 1);
      branch.family = long_text("family " + std::to_string(d) + "/" + std::to_string(b), 3500);
      branch.seed = b;
      design.branches.push_back(std::move(branch));
    }
    records.emplace("d" + std::to_string(d), seal_native_design(design).record);
  }
  return records;
}

JsonValue largest_store() {
  const DesignRecordsByName designs = largest_designs();
  std::vector<ProgramDescription> programs;
  for (std::size_t p = 0; p < kProgramStoreRecordMax; ++p) {
    ProgramDescription program;
    program.name = "p" + std::to_string(p);
    program.objective = long_text("Program " + std::to_string(p), kProgramObjectiveMaxBytes);
    for (const auto& [name, record] : designs) program.designs.push_back(name);
    program.review_nomination = ProgramNominationDescription{"d0", branch_key(0, 0)};
    program.locked_at = "2024-03-01T12:00:00Z";
    program.design_store_fingerprint_sha256_at_lock = sha256_hex("design store");
    program.lineage_store_fingerprint_sha256_at_lock = sha256_hex("lineage store");
    programs.push_back(std::move(program));
  }
  return seal_program_authority_store(programs, designs);
}

void BM_LoadLargestProgramStore(benchmark::State& state) {
  time_store_file_reads(
      state,
      [](const std::string& folder) {
        return write_program_authority_store(folder, largest_store());
      },
      [](const std::string& folder) { return load_program_authority_store(folder); });
}
BENCHMARK(BM_LoadLargestProgramStore)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace
}  // namespace quorvane

BENCHMARK_MAIN();
