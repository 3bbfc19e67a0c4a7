// Value forms of the trial register records: the JSON value of each record's
// one writer, so the keys and values are those of the record-order text.
#include "ai_search_trials/ai_search_trials.h"

namespace quorvane {

JsonValue completeness_attestation_to_value(const AiSearchCompletenessAttestation& attestation) {
  return json_value_of([&](JsonWriter& w) { write_completeness_attestation(w, attestation); });
}

JsonValue inner_trial_receipt_to_value(const AiSearchInnerTrialReceipt& receipt) {
  return json_value_of([&](JsonWriter& w) { write_inner_trial_receipt(w, receipt); });
}

JsonValue trial_branch_receipt_to_value(const AiSearchTrialBranchReceipt& receipt) {
  return json_value_of([&](JsonWriter& w) { write_trial_branch_receipt(w, receipt); });
}

JsonValue trial_register_report_to_value(const AiSearchTrialRegisterReport& report) {
  return json_value_of([&](JsonWriter& w) { serialize_trial_register_report(w, report); });
}

}  // namespace quorvane
