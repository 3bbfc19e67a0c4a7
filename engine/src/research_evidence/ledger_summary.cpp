/*
 * Summarizes a verified ledger by counting distinct branch IDs per event kind. Any verification
 * failure is returned unchanged and no counts are made. Events without a branch ID, and rejections
 * and cancellations, are not counted.
 */
#include <string>
#include <unordered_set>

#include "research_evidence/research_evidence.h"

namespace quorvane {

EngineResult<ResearchEvidenceLedgerSummary> summarize_evidence_ledger(
    const ResearchEvidenceLedger& ledger) {
  if (auto ok = verify_evidence_ledger(ledger); !ok) return std::unexpected(ok.error());

  // Sets count each branch once per kind. For example, proposing B1 to B3, pruning B3, measuring
  // B1 and B2, then selecting B1 and opening its holdout gives {3, 1, 2, 1, 1}.
  std::unordered_set<std::string> proposed, pruned, measured, selected, holdout_opened;
  for (const ResearchLedgerEvent& event : ledger.events) {
    // Hypothesis declarations carry no branch ID and are skipped here.
    if (!event.branch_id) continue;
    switch (event.event_type) {
      case ResearchLedgerEventType::BranchProposed: proposed.insert(*event.branch_id); break;
      case ResearchLedgerEventType::BranchPrunedBeforeBacktest:
        pruned.insert(*event.branch_id);
        break;
      case ResearchLedgerEventType::BranchMeasured: measured.insert(*event.branch_id); break;
      case ResearchLedgerEventType::BranchSelected: selected.insert(*event.branch_id); break;
      case ResearchLedgerEventType::HoldoutOpened: holdout_opened.insert(*event.branch_id); break;
      // Rejected and canceled branches have no count in the summary.
      default: break;
    }
  }
  return ResearchEvidenceLedgerSummary{
      .raw_trial_count = proposed.size(),
      .pruned_before_backtest_count = pruned.size(),
      .measured_branch_count = measured.size(),
      .selected_branch_count = selected.size(),
      .holdout_opened_count = holdout_opened.size(),
  };
}

}  // namespace quorvane
