// Compiling one locked native Design: the request, its branches against their
// lineage, and the durable-trace register.
#include <string>
#include <unordered_map>
#include <utility>

#include "ai_search_trace_runtime/ai_search_trace_runtime.h"

namespace quorvane {

namespace {

bool is_locked_design_id(std::string_view id) {
  // A valid ID is "ANR-" followed by exactly 16 uppercase hex digits, for example
  // "ANR-0123456789ABCDEF" (4 + 16 = 20 bytes). Lowercase hex fails.
  if (id.size() != 20 || !id.starts_with("ANR-")) return false;
  for (const char c : id.substr(4)) {
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}

std::unexpected<std::string> branch_failure(std::string_view before, std::string_view key,
                                            std::string_view after) {
  // Plain concatenation, so each caller supplies the spaces around the key.
  return runtime_failure(std::string(before) + std::string(key) + std::string(after));
}

// The checks of a measured branch's lineage evidence; adds its trace authority.
RuntimeResult<void> check_measured_lineage(const VerifiedNativeBranch& branch,
                                           const VerifiedLineageBranch& lineage,
                                           const LoadedNativeDesign& loaded,
                                           TraceAuthorityMap& trace_authority) {
  const std::string& key = branch.branch_key;
  // The checks run in a fixed order and the first failure is returned. The optional evidence
  // fields are tested only after state, verification and dataset have passed.
  if (lineage.state != "completed" || !lineage.identity_verified ||
      !lineage.proof_receipt_verified) {
    return branch_failure("Locked measured branch ", key, " is not terminal and proof verified.");
  }
  if (lineage.dataset_id != loaded.dataset_id ||
      lineage.dataset_fingerprint_sha256 != loaded.dataset_fingerprint_sha256) {
    return branch_failure("Locked measured branch ", key, " differs from the design dataset.");
  }
  if (!lineage.run_id) {
    return branch_failure("Locked measured branch ", key, " has no completed Run ID.");
  }
  if (!lineage.vesk_research_mission_id) {
    return branch_failure("Locked measured branch ", key, " has no Vesk research mission ID.");
  }
  if (!lineage.research_evidence_receipt_sha256) {
    return branch_failure("Locked measured branch ", key, " has no Research Evidence receipt.");
  }
  if (!lineage.run_fingerprint) {
    return branch_failure("Locked measured branch ", key, " has no proof fingerprint.");
  }
  // The entry is recorded only once every check has passed, so a failing branch leaves
  // trace_authority untouched. A repeated key would overwrite the earlier entry.
  trace_authority.insert_or_assign(
      key, LineageTraceAuthority{*lineage.vesk_research_mission_id,
                                 *lineage.research_evidence_receipt_sha256,
                                 loaded.dataset_fingerprint_sha256, *lineage.run_fingerprint});
  return {};
}

}  // namespace

RuntimeResult<LockedNativeDesignCompilation> compile_locked_native_design(
    const std::string& data_folder, const LockedNativeDesignRequest& request,
    const FileSystem& fs) {
  if (!is_locked_design_id(request.design_id)) {
    return runtime_failure("Locked native AI search design ID is invalid.");
  }
  // Both limits are inclusive. Both request checks happen before any store is read.
  if (request.minimum_pair_overlap < kLockedDesignMinimumPairOverlapMin ||
      request.minimum_pair_overlap > kLockedDesignMinimumPairOverlapMax) {
    return runtime_failure("Locked native AI search minimum pair overlap is invalid.");
  }
  auto loaded = load_locked_native_design(data_folder, request.design_id, fs);
  if (!loaded) return std::unexpected(std::move(loaded).error());

  // Built before the branch loop, so a parent later in Design order resolves.
  std::unordered_map<std::string, std::string> parents;
  index_branch_ids_by_key(loaded->branches, parents);

  LockedDesignTrialInput input;
  TraceAuthorityMap trace_authority;
  input.branches.reserve(loaded->branches.size());
  // Branches are handled in Design order and the first failing branch stops the whole compilation,
  // so no partial input is ever passed on.
  for (const VerifiedNativeBranch& branch : loaded->branches) {
    const std::string& key = branch.branch_key;
    const auto lineage_entry = loaded->lineage_branches.find(key);
    if (lineage_entry == loaded->lineage_branches.end()) {
      return branch_failure("Locked native design branch ", key, " is absent from its lineage.");
    }
    const VerifiedLineageBranch& lineage = lineage_entry->second;
    // A pruned branch must show the pruned state and no run, identity or proof evidence; any one
    // of these present is rejected.
    if (branch.disposition == AiSearchBranchDisposition::PruneBeforeBacktest) {
      if (lineage.state != "pruned_before_backtest" || lineage.run_id ||
          lineage.identity_verified || lineage.proof_receipt_verified) {
        return branch_failure("Locked pruned branch ", key, " carries execution evidence.");
      }
    } else if (auto ok = check_measured_lineage(branch, lineage, *loaded, trace_authority); !ok) {
      return std::unexpected(ok.error());
    }

    std::optional<std::string> parent_branch_id;
    // A parent key is resolved to its branch ID through the index built from all branches. An
    // unknown key fails instead of being left null.
    if (branch.parent_branch_key) {
      const auto parent = parents.find(*branch.parent_branch_key);
      if (parent == parents.end()) {
        return runtime_failure("Locked branch " + key + " references unknown parent " +
                               *branch.parent_branch_key + ".");
      }
      parent_branch_id = parent->second;
    }
    // Only a Measure branch carries its lineage Run ID into the trial input; every other
    // disposition gets none.
    const bool measured = branch.disposition == AiSearchBranchDisposition::Measure;
    input.branches.push_back(LockedTrialBranch{
        .branch_id = branch.branch_id,
        .branch_key = key,
        .hypothesis_fingerprint_sha256 = branch.hypothesis_fingerprint_sha256,
        .execution_fingerprint_sha256 = branch.execution_fingerprint_sha256,
        .family = branch.family,
        .parent_branch_id = std::move(parent_branch_id),
        .run_id = measured ? lineage.run_id : std::nullopt,
        .prune_reason = branch.prune_reason,
        .prune_evidence = branch.prune_evidence,
        .seed = branch.seed,
        .disposition = branch.disposition,
        .actor = branch.actor,
    });
  }
  // Design-wide fields are filled in after the loop, so they are set only when every branch has
  // passed.
  input.research_mission_id = loaded->authority.planner_mission_id;
  input.design_fingerprint_sha256 = loaded->authority.design_fingerprint_sha256;
  input.minimum_pair_overlap = request.minimum_pair_overlap;
  input.completeness_attestation = loaded->completeness_attestation;

  // trace_authority holds entries only for branches that passed the measured checks.
  auto compiled = compile_durable_trace_trial_register(data_folder, input, loaded->authority,
                                                       trace_authority, fs);
  if (!compiled) return std::unexpected(std::move(compiled).error());
  // Fields are moved out of both results, which are not used afterwards.
  return LockedNativeDesignCompilation{
      .compiled_register = std::move(compiled->compiled_register),
      .trial_register_input = std::move(compiled->trial_register_input),
      .design_view = std::move(loaded->view),
      .design_locked_at = std::move(loaded->design_locked_at),
      .lineage_recorded_at = std::move(loaded->lineage_recorded_at),
  };
}

}  // namespace quorvane
