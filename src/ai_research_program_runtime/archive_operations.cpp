// The archive of every stored Program, and the verification of an archive
// handed back against its own fingerprint and against the archive rebuilt now.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "ai_research_program_runtime/ai_research_program_runtime.h"

namespace quorvane {

namespace {

// A receipt that compile returns always has these five flags set; the test is
// made all the same, so that no entry is ever verified on a partial receipt.
bool receipt_is_verified(const LockedAiResearchProgramRegisterReceipt& receipt) {
  return receipt.authority_verified && receipt.temporal_predeclaration_verified &&
         receipt.child_registers_verified && receipt.program_register_verification.verified &&
         receipt.program_register_verification.accounting_safe_to_read;
}

// The sealed entry of one stored Program. Its identity fields come from the
// authority record, so a blocked entry still names its Program.
LockedAiResearchProgramArchiveEntry archive_entry(
    const ProgramAuthorityRecord& record,
    RuntimeResult<LockedAiResearchProgramRegisterReceipt> compiled) {
  LockedAiResearchProgramArchiveEntry entry;
  entry.schema = kLockedProgramArchiveEntrySchema;
  entry.research_program_id = record.research_program_id;
  entry.program_fingerprint_sha256 = record.program_fingerprint_sha256;
  entry.locked_at = record.locked_at;
  if (compiled && receipt_is_verified(*compiled)) {
    entry.status = compiled->status;
    entry.identity_status = "verified";
    entry.accounting_safe_to_read = true;
    entry.receipt = std::move(*compiled);
  } else {
    // The failure text, or the receipt, is dropped.
    entry.status = "blocked";
    entry.identity_status = "blocked";
    entry.accounting_safe_to_read = false;
    entry.blocked_reason = kLockedProgramBlockedReason;
  }
  entry.entry_fingerprint_sha256 =
      sorted_key_fingerprint(locked_program_archive_entry_to_value(entry));
  return entry;
}

// Every field of the archive handed in against the archive rebuilt now, its
// stored fingerprint against the rebuilt one.
bool archives_equal(const LockedAiResearchProgramArchive& a,
                    const LockedAiResearchProgramArchive& b) {
  return a.schema == b.schema && a.engine == b.engine && a.status == b.status &&
         a.program_count == b.program_count &&
         a.verified_program_count == b.verified_program_count &&
         a.blocked_program_count == b.blocked_program_count &&
         archive_entries_equal(a.programs, b.programs) && a.read_only == b.read_only &&
         a.training_only == b.training_only &&
         a.metrics_blocked_when_identity_is_unverified ==
             b.metrics_blocked_when_identity_is_unverified &&
         a.holdout_selection_allowed == b.holdout_selection_allowed &&
         a.cross_design_performance_ranking_allowed == b.cross_design_performance_ranking_allowed &&
         a.side_effects == b.side_effects &&
         a.archive_fingerprint_sha256 == b.archive_fingerprint_sha256;
}

bool archive_entry_equal(const LockedAiResearchProgramArchiveEntry& a,
                         const LockedAiResearchProgramArchiveEntry& b) {
  const bool receipts_equal =
      a.receipt ? b.receipt && locked_program_receipts_equal(*a.receipt, *b.receipt) : !b.receipt;
  return a.schema == b.schema && a.status == b.status && a.identity_status == b.identity_status &&
         a.accounting_safe_to_read == b.accounting_safe_to_read &&
         a.research_program_id == b.research_program_id &&
         a.program_fingerprint_sha256 == b.program_fingerprint_sha256 &&
         a.locked_at == b.locked_at && receipts_equal && a.blocked_reason == b.blocked_reason &&
         a.entry_fingerprint_sha256 == b.entry_fingerprint_sha256;
}

}  // namespace

bool archive_entries_equal(const std::vector<LockedAiResearchProgramArchiveEntry>& a,
                           const std::vector<LockedAiResearchProgramArchiveEntry>& b) {
  return std::ranges::equal(a, b, archive_entry_equal);
}

RuntimeResult<LockedAiResearchProgramArchive> archive_locked_ai_research_programs(
    const std::string& data_folder, const FileSystem& fs) {
  const auto store = load_program_authority_store(data_folder, fs);
  if (!store) return std::unexpected(store.error());

  LockedAiResearchProgramArchive archive;
  archive.programs.reserve(store->records.size());
  for (const ProgramAuthorityRecord& record : store->records) {
    // Each compile loads the store again: nothing is carried from one call to
    // the next.
    LockedAiResearchProgramArchiveEntry entry = archive_entry(
        record, compile_locked_ai_research_program(data_folder, record.research_program_id, fs));
    if (entry.receipt) ++archive.verified_program_count;
    archive.programs.push_back(std::move(entry));
  }
  archive.schema = kLockedProgramArchiveSchema;
  archive.engine = kLockedProgramCompilerEngine;
  archive.program_count = archive.programs.size();
  archive.blocked_program_count = archive.program_count - archive.verified_program_count;
  archive.status = archive.programs.empty()             ? "empty"
                   : archive.blocked_program_count != 0 ? "blocked"
                                                        : "verified";
  archive.read_only = true;
  archive.training_only = true;
  archive.metrics_blocked_when_identity_is_unverified = true;
  archive.holdout_selection_allowed = false;
  archive.cross_design_performance_ranking_allowed = false;
  archive.side_effects = kLockedProgramSideEffects;
  archive.archive_fingerprint_sha256 = fingerprint_locked_program_archive(archive);
  return archive;
}

RuntimeResult<LockedAiResearchProgramArchiveVerificationReceipt>
verify_locked_ai_research_program_archive(const std::string& data_folder,
                                          const LockedAiResearchProgramArchive& expected,
                                          const FileSystem& fs) {
  // The rebuild comes first: a store that cannot be read fails the operation
  // before the archive handed in is looked at.
  const auto current = archive_locked_ai_research_programs(data_folder, fs);
  if (!current) return std::unexpected(current.error());

  std::string recomputed = fingerprint_locked_program_archive(expected);
  const bool matches_body = expected.archive_fingerprint_sha256 == recomputed;
  const bool matches_current_store = archives_equal(expected, *current);
  const bool verified = matches_body && matches_current_store;

  LockedAiResearchProgramArchiveVerificationReceipt receipt{
      .schema = std::string(kLockedProgramArchiveVerificationSchema),
      .engine = std::string(kLockedProgramArchiveVerificationEngine),
      .status = verified ? "verified" : "identity_mismatch",
      .verified = verified,
      .safe_to_render_redacted_archive = verified,
      .expected_archive_fingerprint_sha256 = expected.archive_fingerprint_sha256,
      .recomputed_expected_archive_fingerprint_sha256 = std::move(recomputed),
      .current_archive_fingerprint_sha256 = current->archive_fingerprint_sha256,
      .expected_archive_fingerprint_matches_body = matches_body,
      .archive_matches_current_store = matches_current_store,
      .archive_status = expected.status,
      .program_count = expected.program_count,
      .verified_program_count = expected.verified_program_count,
      .blocked_program_count = expected.blocked_program_count,
      .side_effects = kLockedProgramSideEffects,
      .receipt_fingerprint_sha256 = {},
  };
  receipt.receipt_fingerprint_sha256 =
      sorted_key_fingerprint(locked_program_archive_verification_to_value(receipt));
  return receipt;
}

}  // namespace quorvane
