// Writers, value forms and the fingerprint of the archive, its entries and the
// archive verification receipt.
#include "ai_research_program_runtime/ai_research_program_runtime.h"

namespace quorvane {

// Writes members in a fixed order: the same sequence feeds the output and, through
// locked_program_archive_entry_to_value, the entry fingerprint that archive_entry computes.
void write_locked_program_archive_entry(JsonWriter& writer,
                                        const LockedAiResearchProgramArchiveEntry& entry) {
  writer.begin_object();
  writer.key("schema").text(entry.schema);
  writer.key("status").text(entry.status);
  writer.key("identityStatus").text(entry.identity_status);
  writer.key("accountingSafeToRead").boolean(entry.accounting_safe_to_read);
  writer.key("researchProgramId").text(entry.research_program_id);
  writer.key("programFingerprintSha256").text(entry.program_fingerprint_sha256);
  writer.key("lockedAt").text(entry.locked_at);
  // The "receipt" key is always written, as null for a blocked entry, so a verified entry and a
  // blocked one have the same key set.
  writer.key("receipt");
  if (entry.receipt) {
    write_locked_program_register_receipt(writer, *entry.receipt);
  } else {
    writer.null();
  }
  // blocked_reason is set only on the blocked path of archive_entry, so a verified entry passes
  // its unset value here.
  writer.key("blockedReason").optional_text(entry.blocked_reason);
  // archive_entry takes the entry fingerprint from this value before assigning the field, so what
  // is hashed includes the field's default value, not the fingerprint itself.
  writer.key("entryFingerprintSha256").text(entry.entry_fingerprint_sha256);
  writer.end_object();
}

void write_locked_program_archive(JsonWriter& writer,
                                  const LockedAiResearchProgramArchive& archive) {
  writer.begin_object();
  writer.key("schema").text(archive.schema);
  writer.key("engine").text(archive.engine);
  writer.key("status").text(archive.status);
  writer.key("programCount").unsigned_int(archive.program_count);
  writer.key("verifiedProgramCount").unsigned_int(archive.verified_program_count);
  writer.key("blockedProgramCount").unsigned_int(archive.blocked_program_count);
  // Entries go out in stored order through the entry writer, so the archive fingerprint covers
  // each entry's receipt and entry fingerprint too.
  writer.key("programs").begin_list();
  for (const LockedAiResearchProgramArchiveEntry& entry : archive.programs) {
    write_locked_program_archive_entry(writer, entry);
  }
  writer.end_list();
  writer.key("readOnly").boolean(archive.read_only);
  writer.key("trainingOnly").boolean(archive.training_only);
  writer.key("metricsBlockedWhenIdentityIsUnverified")
      .boolean(archive.metrics_blocked_when_identity_is_unverified);
  writer.key("holdoutSelectionAllowed").boolean(archive.holdout_selection_allowed);
  writer.key("crossDesignPerformanceRankingAllowed")
      .boolean(archive.cross_design_performance_ranking_allowed);
  // The shared side-effects writer is also used by the verification receipt, so both carry the
  // same form of this block.
  write_locked_program_side_effects(writer, archive.side_effects);
  // Written here in full; fingerprint_locked_program_archive replaces it in the value before
  // hashing.
  writer.key("archiveFingerprintSha256").text(archive.archive_fingerprint_sha256);
  writer.end_object();
}

void write_locked_program_archive_verification(
    JsonWriter& writer, const LockedAiResearchProgramArchiveVerificationReceipt& receipt) {
  writer.begin_object();
  writer.key("schema").text(receipt.schema);
  writer.key("engine").text(receipt.engine);
  writer.key("status").text(receipt.status);
  writer.key("verified").boolean(receipt.verified);
  writer.key("safeToRenderRedactedArchive").boolean(receipt.safe_to_render_redacted_archive);
  writer.key("expectedArchiveFingerprintSha256").text(receipt.expected_archive_fingerprint_sha256);
  writer.key("recomputedExpectedArchiveFingerprintSha256")
      .text(receipt.recomputed_expected_archive_fingerprint_sha256);
  writer.key("currentArchiveFingerprintSha256").text(receipt.current_archive_fingerprint_sha256);
  writer.key("expectedArchiveFingerprintMatchesBody")
      .boolean(receipt.expected_archive_fingerprint_matches_body);
  writer.key("archiveMatchesCurrentStore").boolean(receipt.archive_matches_current_store);
  writer.key("archiveStatus").text(receipt.archive_status);
  writer.key("programCount").unsigned_int(receipt.program_count);
  writer.key("verifiedProgramCount").unsigned_int(receipt.verified_program_count);
  writer.key("blockedProgramCount").unsigned_int(receipt.blocked_program_count);
  write_locked_program_side_effects(writer, receipt.side_effects);
  // verify_locked_ai_research_program_archive hashes the receipt while this field still holds its
  // default, then stores the result here.
  writer.key("receiptFingerprintSha256").text(receipt.receipt_fingerprint_sha256);
  writer.end_object();
}

// Building the value with the same writer as the serialized form means a key added to the writer
// reaches both the output and the fingerprint.
JsonValue locked_program_archive_entry_to_value(const LockedAiResearchProgramArchiveEntry& entry) {
  return json_value_of([&](JsonWriter& w) { write_locked_program_archive_entry(w, entry); });
}

JsonValue locked_program_archive_to_value(const LockedAiResearchProgramArchive& archive) {
  return json_value_of([&](JsonWriter& w) { write_locked_program_archive(w, archive); });
}

JsonValue locked_program_archive_verification_to_value(
    const LockedAiResearchProgramArchiveVerificationReceipt& receipt) {
  return json_value_of(
      [&](JsonWriter& w) { write_locked_program_archive_verification(w, receipt); });
}

// Recomputed by verify_locked_ai_research_program_archive from an archive handed back, then
// compared with that archive's stored field.
std::string fingerprint_locked_program_archive(const LockedAiResearchProgramArchive& archive) {
  JsonValue value = locked_program_archive_to_value(archive);
  // A fixed text is put under the archive's own fingerprint key before hashing, so the stored
  // fingerprint does not feed into its own hash.
  value.if_object()->insert("archiveFingerprintSha256", JsonValue::text(""));
  return sorted_key_fingerprint(value);
}

}  // namespace quorvane
