// Register receipts and archives for the tests, built around a program
// register that the engine compiles and verifies from its test Programs, so the
// nested records are real.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "ai_research_program/program_test_fixture.h"
#include "ai_research_program_runtime/ai_research_program_runtime.h"

namespace quorvane::test {

// The sealed receipt of a Program of two Designs (the second with two pruned
// children), one child receipt per Design in designId order.
inline LockedAiResearchProgramRegisterReceipt sealed_register_receipt() {
  const AiResearchProgramRegisterInput input =
      program_input({child_design(1), child_design(2, 2, 2)});
  LockedAiResearchProgramRegisterReceipt receipt;
  receipt.program_register = compile_ai_research_program_register(input).value();
  receipt.program_register_verification =
      verify_ai_research_program_register(input, receipt.program_register).value();
  receipt.schema = kLockedProgramRegisterReceiptSchema;
  receipt.engine = kLockedProgramCompilerEngine;
  receipt.status = receipt.program_register.status;
  receipt.research_program_id = input.research_program_id;
  receipt.program_fingerprint_sha256 = hex64('4');
  receipt.authority_record_fingerprint_sha256 = hex64('5');
  receipt.design_store_fingerprint_sha256_at_lock = hex64('6');
  receipt.lineage_store_fingerprint_sha256_at_lock = hex64('8');
  receipt.locked_at = "2026-03-01T12:00:00Z";
  receipt.objective_fingerprint_sha256 = input.objective_fingerprint_sha256;
  receipt.authority_verified = true;
  receipt.temporal_predeclaration_verified = true;
  receipt.child_registers_verified = true;
  for (unsigned i = 0; i < input.designs.size(); ++i) {
    const AiResearchProgramDesignInput& design = input.designs[i];
    receipt.child_receipts.push_back({
        .design_id = design.design_id,
        .design_fingerprint_sha256 = design.design_fingerprint_sha256,
        .design_locked_at = "2026-02-0" + std::to_string(i + 1) + "T09:30:00Z",
        .lineage_recorded_at = "2026-03-0" + std::to_string(i + 2) + "T08:00:00+01:00",
        .lineage_receipt_id = "NRL-00000000000000A" + std::to_string(i),
        .lineage_record_fingerprint_sha256 = indexed_fingerprint('3', i),
        .child_register_receipt_sha256 = indexed_fingerprint('2', i),
        .child_trial_register_receipt_sha256 = design.trial_register.receipt_fingerprint_sha256,
        .child_verification_receipt_sha256 = indexed_fingerprint('1', i),
    });
  }
  receipt.side_effects = kLockedProgramSideEffects;
  receipt.statement = kLockedProgramReceiptStatement;
  receipt.limitation = kLockedProgramReceiptLimitation;
  receipt.receipt_fingerprint_sha256 = fingerprint_locked_program_receipt(receipt);
  return receipt;
}

// `entry` with its fingerprint taken while that field holds "".
inline LockedAiResearchProgramArchiveEntry sealed_entry(LockedAiResearchProgramArchiveEntry entry) {
  entry.entry_fingerprint_sha256.clear();
  entry.entry_fingerprint_sha256 =
      sorted_key_fingerprint(locked_program_archive_entry_to_value(entry));
  return entry;
}

// The sealed entry of a Program whose receipt is `receipt`.
inline LockedAiResearchProgramArchiveEntry verified_entry(
    LockedAiResearchProgramRegisterReceipt receipt) {
  LockedAiResearchProgramArchiveEntry entry;
  entry.schema = kLockedProgramArchiveEntrySchema;
  entry.status = receipt.status;
  entry.identity_status = "verified";
  entry.accounting_safe_to_read = true;
  entry.research_program_id = receipt.research_program_id;
  entry.program_fingerprint_sha256 = receipt.program_fingerprint_sha256;
  entry.locked_at = receipt.locked_at;
  entry.receipt = std::move(receipt);
  return sealed_entry(std::move(entry));
}

// The sealed entry of a Program that did not compile.
inline LockedAiResearchProgramArchiveEntry blocked_entry(std::string research_program_id) {
  LockedAiResearchProgramArchiveEntry entry;
  entry.schema = kLockedProgramArchiveEntrySchema;
  entry.status = "blocked";
  entry.identity_status = "blocked";
  entry.research_program_id = std::move(research_program_id);
  entry.program_fingerprint_sha256 = hex64('9');
  entry.locked_at = "2026-01-15 10:00:00.25z";
  entry.blocked_reason = kLockedProgramBlockedReason;
  return sealed_entry(std::move(entry));
}

// The sealed archive of `entries`, its status and counts as their outcomes give.
inline LockedAiResearchProgramArchive sealed_archive(
    std::vector<LockedAiResearchProgramArchiveEntry> entries) {
  LockedAiResearchProgramArchive archive;
  archive.schema = kLockedProgramArchiveSchema;
  archive.engine = kLockedProgramCompilerEngine;
  archive.program_count = entries.size();
  for (const LockedAiResearchProgramArchiveEntry& entry : entries) {
    if (entry.identity_status == "verified") ++archive.verified_program_count;
  }
  archive.blocked_program_count = archive.program_count - archive.verified_program_count;
  archive.status = entries.empty()                      ? "empty"
                   : archive.blocked_program_count != 0 ? "blocked"
                                                        : "verified";
  archive.programs = std::move(entries);
  archive.read_only = true;
  archive.training_only = true;
  archive.metrics_blocked_when_identity_is_unverified = true;
  archive.side_effects = kLockedProgramSideEffects;
  archive.archive_fingerprint_sha256 = fingerprint_locked_program_archive(archive);
  return archive;
}

}  // namespace quorvane::test
