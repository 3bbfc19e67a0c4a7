/*
 * Provides test support: the golden training trace and a helper that reseals a changed trace by
 * recomputing its series fingerprint and then its body fingerprint. Tests change a fixture and
 * call the reseal helper when they want its fingerprints to agree again. A third helper writes a
 * trace's value form as canonical JSON.
 */
#include "ai_search_training_trace/training_trace_testing.h"

namespace quorvane::test {

AiSearchTrainingTraceReceipt training_trace_fixture() {
  AiSearchTrainingTraceReceipt trace;
  trace.schema = kAiSearchTrainingTraceSchema;
  trace.engine = kAiSearchTrainingTraceEngine;
  // "complete" agrees with the eligibility derived below: count 2.5, status "complete", and raw
  // equal to measured at 3.
  trace.status = "complete";
  trace.research_mission_id = "MISSION-7";
  trace.run_id = "RUN-0001";
  trace.proof_key = "PK-0001";
  trace.source_kind = "native";
  trace.strategy_name = "Momentum caf\xc3\xa9";
  trace.proof_dataset_fingerprint_sha256 = std::string(64, '1');
  trace.training_scope_fingerprint_sha256 = std::string(64, '2');
  trace.candidate_universe_fingerprint_sha256 = std::string(64, '3');
  trace.selected_candidate_fingerprint_sha256 = std::string(64, '4');
  trace.research_evidence_receipt_sha256 = std::string(64, '5');
  trace.return_series_method = "aligned_daily_returns_v1";
  trace.aligned_training_returns = {0.0001220703125, -0.5, -1e-13, 0.1, -0.0, 3.0, 0.0003662109375};
  // The count is taken from the series itself, so it is 7 and agrees with the series.
  trace.observation_count = trace.aligned_training_returns.size();
  trace.raw_inner_trial_count = 3;
  trace.measured_inner_trial_count = 3;
  trace.inner_effective_trial_count = 2.5;
  trace.inner_effective_trial_count_status = "complete";
  trace.inner_effective_trial_count_method = "vesk_inner_effective_trials_v1";
  trace.canonical_decimal_places = 12;
  trace.eligible_for_ai_search_trial_register = true;
  trace.training_only = true;
  trace.holdout_used_for_selection = false;
  trace.statement = "Candidate \"C-1\" was selected on training data\twithout holdout.";
  trace.limitation = "Training returns only; the holdout stays closed.";
  // Sealing runs last so that both fingerprints cover every field set above.
  reseal_training_trace(trace);
  return trace;
}

void reseal_training_trace(AiSearchTrainingTraceReceipt& trace) {
  trace.training_return_series_fingerprint_sha256 =
      hash_training_return_series(trace.aligned_training_returns);
  // The body hash is taken after the series fingerprint is replaced, so it sees the new value.
  trace.receipt_fingerprint_sha256 = hash_ai_search_training_trace_body(trace);
}

std::string training_trace_file_text(const AiSearchTrainingTraceReceipt& trace) {
  // The file text is the canonical JSON of the receipt's value form.
  return canonical_json(ai_search_training_trace_receipt_to_value(trace));
}

}  // namespace quorvane::test
