// Verifying a register receipt handed back: the Program compiled again and
// the two receipts compared in every field.
#include <string>
#include <utility>
#include <vector>

#include "ai_research_program_runtime/ai_research_program_runtime.h"

namespace quorvane {

// Vector equality compares lengths, then each pair in order, so the same children in another order
// compare unequal.
bool locked_program_child_receipts_equal(
    const std::vector<LockedAiResearchProgramChildReceipt>& a,
    const std::vector<LockedAiResearchProgramChildReceipt>& b) {
  return a == b;
}

// Compares every field, handing the nested register report and its verification to their own
// comparers. The stored receipt fingerprint is one of the compared texts, so a receipt whose other
// fields all match but whose fingerprint differs still counts as unequal.
bool locked_program_receipts_equal(const LockedAiResearchProgramRegisterReceipt& a,
                                   const LockedAiResearchProgramRegisterReceipt& b) {
  return a.schema == b.schema && a.engine == b.engine && a.status == b.status &&
         a.research_program_id == b.research_program_id &&
         a.program_fingerprint_sha256 == b.program_fingerprint_sha256 &&
         a.authority_record_fingerprint_sha256 == b.authority_record_fingerprint_sha256 &&
         a.design_store_fingerprint_sha256_at_lock == b.design_store_fingerprint_sha256_at_lock &&
         a.lineage_store_fingerprint_sha256_at_lock == b.lineage_store_fingerprint_sha256_at_lock &&
         a.locked_at == b.locked_at &&
         a.objective_fingerprint_sha256 == b.objective_fingerprint_sha256 &&
         a.authority_verified == b.authority_verified &&
         a.temporal_predeclaration_verified == b.temporal_predeclaration_verified &&
         a.child_registers_verified == b.child_registers_verified &&
         locked_program_child_receipts_equal(a.child_receipts, b.child_receipts) &&
         program_register_reports_equal(a.program_register, b.program_register) &&
         program_register_verifications_equal(a.program_register_verification,
                                              b.program_register_verification) &&
         a.side_effects == b.side_effects && a.statement == b.statement &&
         a.limitation == b.limitation &&
         a.receipt_fingerprint_sha256 == b.receipt_fingerprint_sha256;
}

// Recompiles the program named by `expected` from `data_folder` through `fs` and compares the
// result with `expected`. A failed compile returns its error and no receipt. Otherwise the receipt
// holds both sides' receipt, program register and authority fingerprints, and the status
// "verified" or "identity_mismatch".
RuntimeResult<LockedAiResearchProgramVerificationReceipt> verify_locked_ai_research_program(
    const std::string& data_folder, const LockedAiResearchProgramRegisterReceipt& expected,
    const FileSystem& fs) {
  // The compile checks the ID's form first, before any file is read, so a
  // malformed ID fails here with the ID's text.
  const auto recomputed =
      compile_locked_ai_research_program(data_folder, expected.research_program_id, fs);
  if (!recomputed) return std::unexpected(recomputed.error());
  // The expected receipt's own fingerprint is compared like any other text,
  // never recomputed from its body.
  const bool equal = locked_program_receipts_equal(expected, *recomputed);
  // `verified` and `accounting_safe_to_read` both come from the one comparison, so a difference in
  // any field also marks the accounting unsafe to read.
  LockedAiResearchProgramVerificationReceipt receipt{
      .schema = std::string(kLockedProgramVerificationReceiptSchema),
      .engine = std::string(kLockedProgramVerificationEngine),
      .status = equal ? "verified" : "identity_mismatch",
      .verified = equal,
      .accounting_safe_to_read = equal,
      .research_program_id = expected.research_program_id,
      .expected_receipt_fingerprint_sha256 = expected.receipt_fingerprint_sha256,
      .recomputed_receipt_fingerprint_sha256 = recomputed->receipt_fingerprint_sha256,
      .expected_program_register_receipt_sha256 =
          expected.program_register.receipt_fingerprint_sha256,
      .recomputed_program_register_receipt_sha256 =
          recomputed->program_register.receipt_fingerprint_sha256,
      .expected_authority_record_fingerprint_sha256 = expected.authority_record_fingerprint_sha256,
      .recomputed_authority_record_fingerprint_sha256 =
          recomputed->authority_record_fingerprint_sha256,
      .side_effects = kLockedProgramSideEffects,
      .receipt_fingerprint_sha256 = {},
  };
  // The fingerprint is taken after every other field is set and while this field is still empty,
  // so a reader recomputing it must clear the field first.
  receipt.receipt_fingerprint_sha256 =
      sorted_key_fingerprint(locked_program_verification_receipt_to_value(receipt));
  return receipt;
}

}  // namespace quorvane
