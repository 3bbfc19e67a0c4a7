// The generated description of a large data folder, for benchmarks.
#include <cstdint>
#include <string>
#include <vector>

#include "make-data-folder/builder_support.h"
#include "make-data-folder/data_folder.h"

namespace quorvane {

using namespace data_folder;

namespace {

// Deterministic uniform numbers in [0, 1) (64-bit linear congruential).
class Uniform {
 public:
  // Doubling the seed and adding one makes the starting state odd, and distinct seeds below 2^63
  // give distinct starting states; seed 0 starts at state 1.
  explicit Uniform(std::uint64_t seed) : state_(seed * 2 + 1) {}
  double next() {
    // The state advances by unsigned 64-bit arithmetic, so the multiply and add wrap modulo 2^64
    // rather than overflow.
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    // Keeps the top 53 bits, which a double holds exactly, and scales them by 2^-53; the largest
    // value, 2^53 - 1, maps just under 1, so the result stays in [0, 1).
    return static_cast<double>(state_ >> 11) * 0x1.0p-53;
  }

 private:
  std::uint64_t state_;
};

// Left-pads the number with zeros to at least three digits and never truncates: ("-B", 7) gives
// "-B007" and ("-B", 1234) gives "-B1234".
std::string numbered(std::string_view prefix, std::size_t n) {
  std::string digits = std::to_string(n);
  return std::string(prefix) + std::string(digits.size() < 3 ? 3 - digits.size() : 0, '0') + digits;
}

// A time on the second day, `index` minutes after midnight.
std::string event_time(std::size_t index) {
  // The index is the number of events already in one evidence store, so each event lands one
  // minute after the previous one; index 75 gives "2025-01-02T01:15:00Z".
  const std::string hours = std::to_string(index / 60), minutes = std::to_string(index % 60);
  return "2025-01-02T" + std::string(2 - hours.size(), '0') + hours + ":" +
         std::string(2 - minutes.size(), '0') + minutes + ":00Z";
}

// Builds one branch's measurement, with every ID and fingerprint derived from the design and
// branch indices; d = 2 and b = 5 give tag "2/5", run "RUN-D2-B005" and proof key "PK-D2-B005".
// `common` must hold at least `observations` values.
MeasurementDescription measurement(std::size_t d, std::size_t b, std::string mission,
                                   const std::vector<double>& common, std::size_t observations) {
  const std::string tag = std::to_string(d) + "/" + std::to_string(b);
  MeasurementDescription m;
  m.run_id = "RUN-D" + std::to_string(d) + numbered("-B", b);
  m.research_mission_id = std::move(mission);
  m.proof_key = "PK-D" + std::to_string(d) + numbered("-B", b);
  m.research_evidence_receipt_sha256 = sha256_hex("evidence receipt " + tag);
  TrainingTraceDescription& t = m.trace;
  t.strategy_name = "Generated strategy " + tag;
  t.training_scope_fingerprint_sha256 = sha256_hex("training scope " + tag);
  t.candidate_universe_fingerprint_sha256 = sha256_hex("candidate universe " + tag);
  t.selected_candidate_fingerprint_sha256 = sha256_hex("selected candidate " + tag);
  t.return_series_method = "aligned_daily_returns_v1";
  t.raw_inner_trial_count = 4;
  t.inner_effective_trial_count = 2.5;
  t.inner_effective_trial_count_method = "vesk_inner_effective_trials_v1";
  // A common market factor and the branch's own noise, so that the series
  // correlate as the returns of related strategies do.
  Uniform own(d * 1000 + b + 1);
  t.aligned_training_returns.reserve(observations);
  for (std::size_t i = 0; i < observations; ++i) {
    // The common term 0.6 * [-0.02, 0.02) and the own term 0.4 * 0.04 * [-0.5, 0.5) keep each
    // return within [-0.02, 0.02).
    t.aligned_training_returns.push_back(0.6 * common[i] + 0.4 * (own.next() - 0.5) * 0.04);
  }
  t.statement = "Candidate " + tag + " was selected on training bars only.";
  t.limitation = "Training returns only; the holdout stays closed.";
  return m;
}

}  // namespace

DataFolderDescription large_data_folder_description(const LargeDataFolderSize& size) {
  DataFolderDescription folder;
  std::vector<double> common;
  Uniform market(0);
  for (std::size_t i = 0; i < size.observations; ++i) {
    // One shared market series in [-0.02, 0.02) is drawn once, so every branch of every Design
    // shares the same factor at the same bar.
    common.push_back((market.next() - 0.5) * 0.04);
  }

  for (std::size_t d = 0; d < size.designs; ++d) {
    const std::string design_tag = "D" + std::to_string(d);
    DesignFolderDescription design;
    design.name = "large-" + design_tag;
    NativeDesignDescription& n = design.design;
    n.objective = text("Generated Design " + design_tag + " at the compiler's limits.");
    n.asset = "BTC-USD";
    n.timeframe = "1d";
    n.selection_rule = text("highest_training_sharpe");
    n.catalog_fingerprint_sha256 = sha256_hex("catalog " + design_tag);
    n.proof_contract.schema = "quorvane.native_proof_contract.v1";
    n.proof_contract.proof_contract_fingerprint_sha256 = sha256_hex("proof contract");
    n.proof_contract.dataset = {"btc-usd-1d-generated", sha256_hex("dataset"), n.asset, n.timeframe,
                                size.observations,      "make-data-folder"};
    n.proof_contract.holdout_used_for_selection = false;
    // The branch budget equals the number of branches generated below, so every Design uses
    // exactly its full budget.
    n.budget = object_of({{"maxBranches", JsonValue::unsigned_int(size.branches_per_design)}});
    n.research_mission = text("Generated mission " + design_tag);
    n.proof_profile = "quick";
    n.created_at = "2025-01-01T00:00:00Z";

    // Branches are dealt to these stores round-robin below, and each store carries its own mission
    // ID.
    std::vector<EvidenceStoreDescription> stores(size.missions_per_design);
    for (std::size_t k = 0; k < stores.size(); ++k) {
      ResearchLedgerHeaderInput& h = stores[k].header;
      h.mission_id = "VESK-LARGE-" + design_tag + numbered("-M", k);
      h.objective = "Generated evidence of Design " + design_tag;
      // Copies the Design's dataset fingerprint so that the ledger header and the proof contract
      // agree.
      h.dataset_fingerprint_sha256 = n.proof_contract.dataset.fingerprint_sha256;
      h.protocol_version = "vesk-research-protocol-v2";
      h.created_at = "2025-01-01T00:00:00Z";
      h.actor = ResearchLedgerActor::System;
    }
    for (std::size_t b = 0; b < size.branches_per_design; ++b) {
      NativeBranchDescription branch;
      branch.branch_key = numbered("branch-", b);
      // Branches form chains of four: branch-000, branch-004 and branch-008 are roots, and
      // branch-005 names branch-004 as its parent.
      if (b % 4 != 0) branch.parent_branch_key = numbered("branch-", b - 1);
      branch.family = "family-" + design_tag + numbered("-", b);
      branch.seed = b;
      branch.hypothesis = "Generated hypothesis " + design_tag + "/" + std::to_string(b) +
                          " predicts next-bar returns.";
      branch.falsifier = "Training Sharpe ratio at or below zero.";
      n.branches.push_back(branch);

      // Round-robin assignment: with three stores, branch 4 goes to store 1, and its measurement
      // records that store's mission ID.
      EvidenceStoreDescription& store = stores[b % stores.size()];
      MeasurementDescription m =
          measurement(d, b, store.header.mission_id, common, size.observations);
      for (const ResearchLedgerEventType type :
           {ResearchLedgerEventType::HypothesisDeclared, ResearchLedgerEventType::BranchProposed,
            ResearchLedgerEventType::BranchMeasured, ResearchLedgerEventType::BranchSelected}) {
        // Each branch adds four events in a fixed order, so a store's n-th branch takes minutes 4n
        // to 4n+3; the third branch in a store writes 00:08 to 00:11.
        store.events.push_back(
            {type, m.run_id, event_time(store.events.size()), ResearchLedgerActor::Agent});
        // One commit after every event.
        store.commit_event_counts.push_back(store.events.size());
      }
      // Every branch gets a measurement under its own key, which the lineage's conclusion text
      // asserts.
      design.measurements.emplace(branch.branch_key, std::move(m));
    }
    design.lineage =
        LineageDescription{"ARM-LARGE-" + design_tag, sha256_hex("planner mission " + design_tag),
                           text(sha256_hex("planner receipt " + design_tag)),
                           text("Every declared branch was measured."), "2025-01-03T00:00:00Z"};
    folder.designs.push_back(std::move(design));
    for (EvidenceStoreDescription& store : stores) {
      // A store gets no events when there are more missions than branches, as with store k where k
      // ≥ branches_per_design; such stores are dropped rather than written empty.
      if (!store.events.empty()) folder.evidence_stores.push_back(std::move(store));
    }
  }

  // With no Programs the optional program list is left unengaged rather than empty.
  if (size.programs == 0) return folder;
  // Program p locks Designs p*designs_per_program up to but not including
  // (p+1)*designs_per_program, so 3 Programs of 2 Designs each need at least 6 Designs; Designs
  // past that range belong to no Program.
  if (size.programs * size.designs_per_program > size.designs) {
    abnormal_stop("large data folder: fewer Designs than its Programs lock");
  }
  folder.programs.emplace();
  for (std::size_t p = 0; p < size.programs; ++p) {
    const std::string program_tag = "P" + std::to_string(p);
    ProgramDescription program;
    program.name = "large-" + program_tag;
    program.objective = "Generated Program " + program_tag + " at the compiler's limits.";
    for (std::size_t d = p * size.designs_per_program; d < (p + 1) * size.designs_per_program;
         ++d) {
      // A Program refers to its Designs by folder name, not by design ID.
      program.designs.push_back(folder.designs[d].name);
    }
    // After every Design's lock and before every lineage record.
    program.locked_at = "2025-01-02T00:00:00Z";
    // Both lock-time fingerprints hash fixed labels, so every Program carries the same values.
    program.design_store_fingerprint_sha256_at_lock = sha256_hex("design store at lock");
    program.lineage_store_fingerprint_sha256_at_lock = sha256_hex("lineage store at lock");
    folder.programs->push_back(std::move(program));
  }
  return folder;
}

}  // namespace quorvane
