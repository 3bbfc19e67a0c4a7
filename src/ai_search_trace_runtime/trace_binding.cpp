// The binding of a training trace to its mission's evidence ledger.
#include <charconv>
#include <string>
#include <system_error>

#include "ai_search_trace_runtime/ai_search_trace_runtime.h"
#include "research_evidence_store/research_evidence_store.h"

namespace quorvane {

namespace {

// An unsigned 64-bit decimal text: an optional single "+", then one or more
// digits (leading zeros allowed) and nothing else.
std::optional<std::uint64_t> parse_observation_count(std::string_view text) {
  // Only one leading "+" is dropped, and the next character must then be a digit, so "", "+",
  // "++1", "-1" and " 1" are all rejected; "+007" gives 7.
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Text after the digits fails the end check, so "12x" is rejected. A value past the 64-bit range
  // fails with a from_chars error, so "18446744073709551616" is rejected.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// An absent optional never matches, whatever the expected text is.
bool present_and_equal(const std::optional<std::string>& value, std::string_view expected) {
  return value && *value == expected;
}

bool metadata_equal(const ResearchLedgerMetadata& metadata, std::string_view key,
                    std::string_view expected) {
  const auto found = metadata.find(std::string(key));
  return found != metadata.end() && found->second == expected;
}

// The rows of the binding table, in order.
bool selected_event_matches_trace(const ResearchLedgerEvent& selected,
                                  const AiSearchTrainingTraceReceipt& trace) {
  const ResearchLedgerMetadata& m = selected.metadata;
  // Every row must hold. The first mismatch returns false and does not name the row, so the
  // caller's message stays general.
  if (!present_and_equal(selected.proof_key, trace.proof_key) ||
      !present_and_equal(selected.candidate_fingerprint_sha256,
                         trace.selected_candidate_fingerprint_sha256) ||
      !metadata_equal(m, "researchEvidenceReceiptSha256", trace.research_evidence_receipt_sha256) ||
      !metadata_equal(m, "candidateUniverseFingerprintSha256",
                      trace.candidate_universe_fingerprint_sha256) ||
      !metadata_equal(m, "aiSearchProofDatasetFingerprintSha256",
                      trace.proof_dataset_fingerprint_sha256) ||
      !metadata_equal(m, "aiSearchTrainingScopeFingerprintSha256",
                      trace.training_scope_fingerprint_sha256) ||
      !metadata_equal(m, "aiSearchTrainingReturnSeriesFingerprintSha256",
                      trace.training_return_series_fingerprint_sha256)) {
    return false;
  }
  // The count is stored as metadata text and compared as a number, so "+05" matches a count of 5
  // and "5.0" matches nothing.
  const auto count = m.find("aiSearchTrainingObservationCount");
  if (count == m.end()) return false;
  const auto parsed = parse_observation_count(count->second);
  return parsed && *parsed == trace.observation_count;
}

std::string verification_failure(const AiSearchTrainingTraceVerificationReceipt& receipt,
                                 const AiSearchTrainingTraceReceipt& trace) {
  // Mismatch names are joined by ", ", then the fingerprints follow in a fixed order. The stored
  // returns fingerprint comes from the trace and the canonical one from the receipt, so the two
  // can be compared in the text.
  std::string message = "AI search training trace verification failed: ";
  for (std::size_t i = 0; i < receipt.mismatches.size(); ++i) {
    if (i > 0) message += ", ";
    message += receipt.mismatches[i];
  }
  message += "; expected=" + receipt.expected_receipt_fingerprint_sha256;
  message += ", observed=" + receipt.observed_receipt_fingerprint_sha256;
  message += ", body=" + receipt.observed_body_fingerprint_sha256;
  message += ", stored_returns=" + trace.training_return_series_fingerprint_sha256;
  message += ", canonical_returns=" + receipt.canonical_return_series_fingerprint_sha256;
  message += '.';
  return message;
}

}  // namespace

std::string training_trace_path(std::string_view data_folder, std::string_view run_id) {
  // The run ID is stored only as its SHA-256 hex name under the trace folder, so the ID text
  // itself never forms part of the path.
  return join_path(join_path(data_folder, kTrainingTraceFolderName), sha256_hex(run_id) + ".json");
}

// The returned pointers point at elements of events, so they are valid only while that storage
// lives; the verifier keeps the ledger alive while it uses them.
std::vector<const ResearchLedgerEvent*> find_selected_branch_events(
    std::span<const ResearchLedgerEvent> events, const AiSearchTrainingTraceReceipt& trace) {
  std::vector<const ResearchLedgerEvent*> selected;
  for (const ResearchLedgerEvent& event : events) {
    if (event.event_type == ResearchLedgerEventType::BranchSelected &&
        present_and_equal(event.run_id, trace.run_id)) {
      selected.push_back(&event);
    }
  }
  return selected;
}

std::size_t count_matching_measured_events(std::span<const ResearchLedgerEvent> events,
                                           std::string_view branch_id,
                                           const AiSearchTrainingTraceReceipt& trace) {
  // A measured event counts only if all five fields agree. An event with any of those fields
  // absent never counts.
  std::size_t count = 0;
  for (const ResearchLedgerEvent& event : events) {
    if (event.event_type == ResearchLedgerEventType::BranchMeasured &&
        present_and_equal(event.branch_id, branch_id) &&
        present_and_equal(event.run_id, trace.run_id) &&
        present_and_equal(event.proof_key, trace.proof_key) &&
        present_and_equal(event.candidate_fingerprint_sha256,
                          trace.selected_candidate_fingerprint_sha256)) {
      ++count;
    }
  }
  return count;
}

RuntimeResult<void> verify_trace_against_evidence_ledger(const std::string& data_folder,
                                                         const AiSearchTrainingTraceReceipt& trace,
                                                         const FileSystem& fs) {
  // The run ID is checked before any file is read.
  if (!check_training_trace_text(trace.run_id)) {
    return runtime_failure("AI search training trace Run ID is invalid.");
  }
  const std::string root = join_path(data_folder, kResearchEvidenceFolderName);

  // The store is read and verified twice, once for its receipt and once for
  // its ledger.
  const auto receipt = build_evidence_store_receipt(root, trace.research_mission_id, fs);
  if (!receipt) return runtime_failure(format_engine_error(receipt.error()));
  // Only the exact status text "verified" is accepted.
  if (receipt->integrity_status != "verified") {
    return runtime_failure("AI search training trace research ledger is not verified.");
  }
  const auto ledger = load_evidence_store(root, trace.research_mission_id, fs);
  if (!ledger) return runtime_failure(format_engine_error(ledger.error()));
  if (ledger->header.mission_id != trace.research_mission_id) {
    return runtime_failure("AI search training trace mission identity is inconsistent.");
  }

  const auto selected_events = find_selected_branch_events(ledger->events, trace);
  // Both zero and several selected events are refused, since the binding needs one event to
  // compare with.
  if (selected_events.size() != 1) {
    return runtime_failure(
        "AI search training trace requires exactly one durable selected branch.");
  }
  const ResearchLedgerEvent& selected = *selected_events.front();
  // The receipt fingerprint stored on the selected event is the expected value the trace
  // verification checks against.
  const auto bound = selected.metadata.find("aiSearchTrainingTraceReceiptSha256");
  if (bound == selected.metadata.end()) {
    return runtime_failure("AI search training trace is not bound by the selected ledger branch.");
  }

  const auto verification = verify_ai_search_training_trace(trace, bound->second);
  if (!verification) return runtime_failure(format_engine_error(verification.error()));
  // A verification that ran but did not verify gets the detailed message listing mismatches and
  // fingerprints.
  if (!verification->verified) return runtime_failure(verification_failure(*verification, trace));

  // Field binding is checked only after the trace itself verified, so this failure means a valid
  // trace that belongs to another branch.
  if (!selected_event_matches_trace(selected, trace)) {
    return runtime_failure(
        "AI search training trace fields differ from the selected ledger branch.");
  }
  // The branch ID is needed to find the measured event, so a selected event without one cannot be
  // bound.
  if (!selected.branch_id) {
    return runtime_failure("Selected research ledger branch has no branch ID.");
  }
  // The selected branch needs exactly one measured event; none or a duplicate both fail.
  if (count_matching_measured_events(ledger->events, *selected.branch_id, trace) != 1) {
    return runtime_failure(
        "AI search training trace selected branch lacks one exact measured event.");
  }
  return {};
}

}  // namespace quorvane
