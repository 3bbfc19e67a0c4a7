// Value forms of the program register records: the JSON value of each record's
// one writer, so the keys and values are those of the record-order text.
#include "ai_research_program/ai_research_program.h"

namespace quorvane {

JsonValue program_completeness_attestation_to_value(
    const AiResearchProgramCompletenessAttestation& attestation) {
  return json_value_of(
      [&](JsonWriter& w) { write_program_completeness_attestation(w, attestation); });
}

JsonValue program_design_receipt_to_value(const AiResearchProgramDesignReceipt& receipt) {
  return json_value_of([&](JsonWriter& w) { write_program_design_receipt(w, receipt); });
}

JsonValue program_branch_receipt_to_value(const AiResearchProgramBranchReceipt& receipt) {
  return json_value_of([&](JsonWriter& w) { write_program_branch_receipt(w, receipt); });
}

JsonValue program_review_receipt_to_value(const AiResearchProgramReviewReceipt& receipt) {
  return json_value_of([&](JsonWriter& w) { write_program_review_receipt(w, receipt); });
}

JsonValue program_register_report_to_value(const AiResearchProgramRegisterReport& report) {
  return json_value_of([&](JsonWriter& w) { serialize_program_register_report(w, report); });
}

JsonValue program_register_verification_to_value(
    const AiResearchProgramRegisterVerificationReceipt& receipt) {
  return json_value_of(
      [&](JsonWriter& w) { encode_program_register_verification_receipt(w, receipt); });
}

}  // namespace quorvane
