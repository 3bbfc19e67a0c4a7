/*
 * Computes the SHA-256 fingerprints that tie a research ledger together: one for its header, one
 * for each event's payload, one for each event bound to its sequence, its predecessor and its
 * payload fingerprint, and one for the ledger as a whole. LedgerEventHasher writes a payload once
 * as canonical text and reuses that text for both the payload fingerprint and the event
 * fingerprint, so write_payload must be called before either. The free hash_ functions wrap the
 * hasher, or json_fingerprint, for single use.
 */
#include "research_evidence/research_evidence.h"

namespace quorvane {

// Copies only the content fields and leaves out sequence and the chain fingerprints, so the
// payload fingerprint covers what the event says and not where it sits in the chain.
ResearchLedgerEventPayload research_ledger_event_payload(const ResearchLedgerEvent& event) {
  return ResearchLedgerEventPayload{
      .event_type = event.event_type,
      .occurred_at = event.occurred_at,
      .actor = event.actor,
      .hypothesis_id = event.hypothesis_id,
      .branch_id = event.branch_id,
      .parent_branch_id = event.parent_branch_id,
      .candidate_fingerprint_sha256 = event.candidate_fingerprint_sha256,
      .run_id = event.run_id,
      .proof_key = event.proof_key,
      .reason = event.reason,
      .metadata = event.metadata,
  };
}

std::string hash_ledger_header(const ResearchLedgerHeaderInput& header) {
  return json_fingerprint(
      [&](JsonWriter& writer) { write_research_ledger_header(writer, header); });
}

std::string hash_ledger_event_payload(const ResearchLedgerEventPayload& payload) {
  LedgerEventHasher hasher;
  hasher.write_payload(payload);
  return hasher.payload_fingerprint();
}

std::string hash_ledger_event(std::uint64_t sequence, std::string_view previous_event_sha256,
                              std::string_view payload_fingerprint_sha256,
                              const ResearchLedgerEventPayload& payload) {
  LedgerEventHasher hasher;
  hasher.write_payload(payload);
  return hasher.event_fingerprint(sequence, previous_event_sha256, payload_fingerprint_sha256);
}

void LedgerEventHasher::write_payload(const ResearchLedgerEventPayload& payload) {
  // Clearing first lets one hasher be reused across events without the previous payload's text
  // running into the next one.
  payload_text_.clear();
  CanonicalWriter writer(payload_text_);
  write_ledger_event_payload(writer, payload);
}

void LedgerEventHasher::write_payload(const ResearchLedgerEvent& event) {
  payload_text_.clear();
  CanonicalWriter writer(payload_text_);
  write_ledger_event_payload(writer, event);
}

// Hashes the canonical text written by the most recent write_payload call.
std::string LedgerEventHasher::payload_fingerprint() {
  hash_.update(payload_text_);
  return hash_.finish_hex();
}

std::string LedgerEventHasher::event_fingerprint(std::uint64_t sequence,
                                                 std::string_view previous_event_sha256,
                                                 std::string_view payload_fingerprint_sha256) {
  buffer_.clear();
  // The writer is handed hash_, and the result is read from hash_ after flush, so the event
  // object's bytes reach the hash through this writer. buffer_ is cleared first so it starts
  // empty.
  CanonicalWriter writer(buffer_, &hash_);
  writer.begin_object();
  // This is the constant schema, not a ledger's stored schema, so changing ledger.schema leaves
  // event fingerprints unchanged.
  writer.key("schema").text(kResearchEvidenceLedgerSchema);
  writer.key("sequence").unsigned_int(sequence);
  writer.key("previousEventSha256").text(previous_event_sha256);
  writer.key("payloadFingerprintSha256").text(payload_fingerprint_sha256);
  writer.key("payload");
  // The payload goes in as the canonical text already written, so the event fingerprint covers
  // exactly the bytes behind the payload fingerprint.
  writer.canonical_text(payload_text_);
  writer.end_object();
  writer.flush();
  return hash_.finish_hex();
}

// Covers only the summary fields: the stored schema, the header fingerprint, the event count and
// the head event fingerprint. The events themselves enter only through the head fingerprint, which
// chains back through each predecessor.
std::string hash_evidence_ledger(const ResearchEvidenceLedger& ledger) {
  return json_fingerprint([&](JsonWriter& writer) {
    writer.begin_object();
    writer.key("schema").text(ledger.schema);
    writer.key("headerFingerprintSha256").text(ledger.header_fingerprint_sha256);
    writer.key("eventCount").unsigned_int(ledger.events.size());
    writer.key("headEventSha256").text(ledger.head_event_sha256);
    writer.end_object();
  });
}

}  // namespace quorvane
