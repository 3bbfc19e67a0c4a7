// Writers, value forms and the fingerprint of the register receipt, its child
// receipts and the verification receipt, and the side-effect flags that every
// record of this runtime carries.
#include "ai_research_program_runtime/ai_research_program_runtime.h"

namespace quorvane {

// Writes the ten side-effect flags as bare members into an object the caller has already opened.
// It neither opens nor closes an object, so the register and verification writers call it between
// their own members, which fixes where these keys sit in each record.
void write_locked_program_side_effects(JsonWriter& writer, const LockedProgramSideEffects& flags) {
  writer.key("createsRun").boolean(flags.creates_run);
  writer.key("opensHoldout").boolean(flags.opens_holdout);
  writer.key("writesLedger").boolean(flags.writes_ledger);
  writer.key("writesClipboard").boolean(flags.writes_clipboard);
  writer.key("opensTradingView").boolean(flags.opens_trading_view);
  writer.key("publishesReport").boolean(flags.publishes_report);
  writer.key("placesOrders").boolean(flags.places_orders);
  writer.key("usesNetwork").boolean(flags.uses_network);
  writer.key("readsInputFiles").boolean(flags.reads_input_files);
  writer.key("writesFiles").boolean(flags.writes_files);
}

// Writes one child receipt as a closed object of nine text members in a fixed order. The register
// writer calls it once per element of child_receipts, inside the childReceipts list, so each child
// becomes one list element.
void write_locked_program_child_receipt(JsonWriter& writer,
                                        const LockedAiResearchProgramChildReceipt& receipt) {
  writer.begin_object();
  writer.key("designId").text(receipt.design_id);
  writer.key("designFingerprintSha256").text(receipt.design_fingerprint_sha256);
  writer.key("designLockedAt").text(receipt.design_locked_at);
  writer.key("lineageRecordedAt").text(receipt.lineage_recorded_at);
  writer.key("lineageReceiptId").text(receipt.lineage_receipt_id);
  writer.key("lineageRecordFingerprintSha256").text(receipt.lineage_record_fingerprint_sha256);
  writer.key("childRegisterReceiptSha256").text(receipt.child_register_receipt_sha256);
  writer.key("childTrialRegisterReceiptSha256").text(receipt.child_trial_register_receipt_sha256);
  writer.key("childVerificationReceiptSha256").text(receipt.child_verification_receipt_sha256);
  writer.end_object();
}

// Writes the register receipt in record order, with every member copied from the struct as it
// stands. receipt_fingerprint_sha256 is written as stored, and fingerprint_locked_program_receipt
// blanks that member in the value before hashing.
void write_locked_program_register_receipt(JsonWriter& writer,
                                           const LockedAiResearchProgramRegisterReceipt& receipt) {
  writer.begin_object();
  writer.key("schema").text(receipt.schema);
  writer.key("engine").text(receipt.engine);
  writer.key("status").text(receipt.status);
  writer.key("researchProgramId").text(receipt.research_program_id);
  writer.key("programFingerprintSha256").text(receipt.program_fingerprint_sha256);
  writer.key("authorityRecordFingerprintSha256").text(receipt.authority_record_fingerprint_sha256);
  writer.key("designStoreFingerprintSha256AtLock")
      .text(receipt.design_store_fingerprint_sha256_at_lock);
  writer.key("lineageStoreFingerprintSha256AtLock")
      .text(receipt.lineage_store_fingerprint_sha256_at_lock);
  writer.key("lockedAt").text(receipt.locked_at);
  writer.key("objectiveFingerprintSha256").text(receipt.objective_fingerprint_sha256);
  writer.key("authorityVerified").boolean(receipt.authority_verified);
  writer.key("temporalPredeclarationVerified").boolean(receipt.temporal_predeclaration_verified);
  writer.key("childRegistersVerified").boolean(receipt.child_registers_verified);
  // Children are written in the vector's own order, with no sorting or removal of repeats; an
  // empty vector yields an empty list.
  writer.key("childReceipts").begin_list();
  for (const LockedAiResearchProgramChildReceipt& child : receipt.child_receipts) {
    write_locked_program_child_receipt(writer, child);
  }
  writer.end_list();
  // key() is written alone here, and the serializer called next must write exactly one value for
  // it. Otherwise the object loses its key/value pairing.
  writer.key("programRegister");
  serialize_program_register_report(writer, receipt.program_register);
  // Same pattern as programRegister: a bare key, then the nested verification receipt written by
  // its own encoder.
  writer.key("programRegisterVerification");
  encode_program_register_verification_receipt(writer, receipt.program_register_verification);
  // The flags land between programRegisterVerification and statement, as siblings of the other
  // members rather than in a nested object.
  write_locked_program_side_effects(writer, receipt.side_effects);
  writer.key("statement").text(receipt.statement);
  writer.key("limitation").text(receipt.limitation);
  writer.key("receiptFingerprintSha256").text(receipt.receipt_fingerprint_sha256);
  writer.end_object();
}

// Writes each expected and recomputed fingerprint pair side by side. No comparison is made here:
// verified and accountingSafeToRead are written exactly as the caller set them.
void write_locked_program_verification_receipt(
    JsonWriter& writer, const LockedAiResearchProgramVerificationReceipt& receipt) {
  writer.begin_object();
  writer.key("schema").text(receipt.schema);
  writer.key("engine").text(receipt.engine);
  writer.key("status").text(receipt.status);
  writer.key("verified").boolean(receipt.verified);
  writer.key("accountingSafeToRead").boolean(receipt.accounting_safe_to_read);
  writer.key("researchProgramId").text(receipt.research_program_id);
  writer.key("expectedReceiptFingerprintSha256").text(receipt.expected_receipt_fingerprint_sha256);
  writer.key("recomputedReceiptFingerprintSha256")
      .text(receipt.recomputed_receipt_fingerprint_sha256);
  writer.key("expectedProgramRegisterReceiptSha256")
      .text(receipt.expected_program_register_receipt_sha256);
  writer.key("recomputedProgramRegisterReceiptSha256")
      .text(receipt.recomputed_program_register_receipt_sha256);
  writer.key("expectedAuthorityRecordFingerprintSha256")
      .text(receipt.expected_authority_record_fingerprint_sha256);
  writer.key("recomputedAuthorityRecordFingerprintSha256")
      .text(receipt.recomputed_authority_record_fingerprint_sha256);
  write_locked_program_side_effects(writer, receipt.side_effects);
  writer.key("receiptFingerprintSha256").text(receipt.receipt_fingerprint_sha256);
  writer.end_object();
}

// Builds a value tree by running the child writer through json_value_of. The lambda captures the
// receipt by reference and is used only within this call.
JsonValue locked_program_child_receipt_to_value(
    const LockedAiResearchProgramChildReceipt& receipt) {
  return json_value_of([&](JsonWriter& w) { write_locked_program_child_receipt(w, receipt); });
}

// Same construction for the whole register receipt, nested register, verification and child
// receipts included.
JsonValue locked_program_register_receipt_to_value(
    const LockedAiResearchProgramRegisterReceipt& receipt) {
  return json_value_of([&](JsonWriter& w) { write_locked_program_register_receipt(w, receipt); });
}

// Same construction for the verification receipt.
JsonValue locked_program_verification_receipt_to_value(
    const LockedAiResearchProgramVerificationReceipt& receipt) {
  return json_value_of(
      [&](JsonWriter& w) { write_locked_program_verification_receipt(w, receipt); });
}

// Fingerprints a register receipt from its value form, so the hashed content is whatever
// write_locked_program_register_receipt emits.
std::string fingerprint_locked_program_receipt(
    const LockedAiResearchProgramRegisterReceipt& receipt) {
  JsonValue value = locked_program_register_receipt_to_value(receipt);
  // write_locked_program_register_receipt always opens an object, so if_object() yields one here.
  // The fingerprint's own member is given empty text before hashing. Example: two receipts
  // identical except that one stores "" and the other a computed fingerprint in
  // receiptFingerprintSha256 produce the same result.
  value.if_object()->insert("receiptFingerprintSha256", JsonValue::text(""));
  // sorted_key_fingerprint works on the value tree, so it sorts keys rather than relying on the
  // writer's record order.
  return sorted_key_fingerprint(value);
}

}  // namespace quorvane
