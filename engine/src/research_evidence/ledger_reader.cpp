/*
 * Turns ledger JSON text into a ResearchEvidenceLedger; parse_evidence_ledger then verifies its
 * fingerprints before returning it. Each record is read through a static RecordDescriptor, which
 * maps each JSON key to a field together with a presence rule and a field reader. The readers for
 * the header, the events, the enums and the metadata plug into those descriptors.
 * read_whole_json_text applies the top-level record reader to the whole text.
 */
#include <utility>

#include "json_reader/json_reader.h"
#include "research_evidence/research_evidence.h"

namespace quorvane {

namespace {

// Accepts only the names listed in kResearchLedgerEventTypeNames; any other text fails the read.
JsonReadResult<ResearchLedgerEventType> read_research_ledger_event_type(JsonReader& reader) {
  return read_json_enum<ResearchLedgerEventType>(reader, kResearchLedgerEventTypeNames);
}

// Accepts only the names listed in kResearchLedgerActorNames.
JsonReadResult<ResearchLedgerActor> read_research_ledger_actor(JsonReader& reader) {
  return read_json_enum<ResearchLedgerActor>(reader, kResearchLedgerActorNames);
}

// A JSON object of string values; a repeated key keeps its last value.
JsonReadResult<ResearchLedgerMetadata> read_ledger_event_metadata(JsonReader& reader) {
  return read_json_text_map(reader);
}

JsonReadResult<ResearchLedgerHeaderInput> read_research_ledger_header(JsonReader& reader) {
  using H = ResearchLedgerHeaderInput;
  constexpr auto required = FieldPresence::Required;
  // Because the descriptor is a function-local static, its table is built once, on the first call,
  // and then reused. C++ makes that first initialization safe when several threads reach it at the
  // same time.
  static const RecordDescriptor<H> descriptor(
      "ResearchLedgerHeaderInput", UndeclaredKeys::Skip,
      {
          {"missionId", required, read_into<&H::mission_id, read_json_text>},
          {"objective", required, read_into<&H::objective, read_json_text>},
          {"datasetFingerprintSha256", required,
           read_into<&H::dataset_fingerprint_sha256, read_json_text>},
          {"protocolVersion", required, read_into<&H::protocol_version, read_json_text>},
          {"createdAt", required, read_into<&H::created_at, read_json_text>},
          {"actor", required, read_into<&H::actor, read_research_ledger_actor>},
      });
  return descriptor.read(reader);
}

JsonReadResult<ResearchLedgerEvent> read_research_ledger_event(JsonReader& reader) {
  using E = ResearchLedgerEvent;
  constexpr auto required = FieldPresence::Required;
  constexpr auto optional = FieldPresence::Optional;
  constexpr auto read_optional_text = read_json_optional<read_json_text>;
  // sequence and the three chain fingerprints are required and are read exactly as stored; whether
  // they are correct is decided later, by verify_evidence_ledger, not here. metadata is Defaulted,
  // while the other descriptive fields are Optional.
  static const RecordDescriptor<E> descriptor(
      "ResearchLedgerEvent", UndeclaredKeys::Skip,
      {
          {"sequence", required, read_into<&E::sequence, read_json_usize>},
          {"previousEventSha256", required, read_into<&E::previous_event_sha256, read_json_text>},
          {"payloadFingerprintSha256", required,
           read_into<&E::payload_fingerprint_sha256, read_json_text>},
          {"eventFingerprintSha256", required,
           read_into<&E::event_fingerprint_sha256, read_json_text>},
          {"eventType", required, read_into<&E::event_type, read_research_ledger_event_type>},
          {"occurredAt", required, read_into<&E::occurred_at, read_json_text>},
          {"actor", required, read_into<&E::actor, read_research_ledger_actor>},
          {"hypothesisId", optional, read_into<&E::hypothesis_id, read_optional_text>},
          {"branchId", optional, read_into<&E::branch_id, read_optional_text>},
          {"parentBranchId", optional, read_into<&E::parent_branch_id, read_optional_text>},
          {"candidateFingerprintSha256", optional,
           read_into<&E::candidate_fingerprint_sha256, read_optional_text>},
          {"runId", optional, read_into<&E::run_id, read_optional_text>},
          {"proofKey", optional, read_into<&E::proof_key, read_optional_text>},
          {"reason", optional, read_into<&E::reason, read_optional_text>},
          {"metadata", FieldPresence::Defaulted,
           read_into<&E::metadata, read_ledger_event_metadata>},
      });
  return descriptor.read(reader);
}

// A JSON array of events in ledger order; no bound on their number.
JsonReadResult<std::vector<ResearchLedgerEvent>> read_research_ledger_events(JsonReader& reader) {
  return read_json_list<read_research_ledger_event>(reader);
}

JsonReadResult<ResearchEvidenceLedger> read_ledger_record(JsonReader& reader) {
  using L = ResearchEvidenceLedger;
  constexpr auto required = FieldPresence::Required;
  // Both the header and ledger fingerprints are taken as plain text; whether they match the
  // content is left to verification.
  static const RecordDescriptor<L> descriptor(
      "ResearchEvidenceLedger", UndeclaredKeys::Skip,
      {
          {"schema", required, read_into<&L::schema, read_json_text>},
          {"header", required, read_into<&L::header, read_research_ledger_header>},
          {"headerFingerprintSha256", required,
           read_into<&L::header_fingerprint_sha256, read_json_text>},
          {"events", required, read_into<&L::events, read_research_ledger_events>},
          {"headEventSha256", required, read_into<&L::head_event_sha256, read_json_text>},
          {"ledgerFingerprintSha256", required,
           read_into<&L::ledger_fingerprint_sha256, read_json_text>},
      });
  return descriptor.read(reader);
}

}  // namespace

// Checks only that the JSON has the right structure; no fingerprint is checked here.
JsonReadResult<ResearchEvidenceLedger> read_research_evidence_ledger(std::string_view text) {
  return read_whole_json_text(text, read_ledger_record);
}

EngineResult<ResearchEvidenceLedger> parse_evidence_ledger(std::string_view text) {
  auto ledger = read_research_evidence_ledger(text);
  // Prefixes the reader's error text so that the message says the failure came from the research
  // ledger JSON.
  if (!ledger) return engine_failure("Research ledger JSON failed: " + ledger.error().text());
  // A ledger that parses but fails verification is rejected with the verifier's own error, passed
  // through unchanged.
  if (auto verified = verify_evidence_ledger(*ledger); !verified) {
    return std::unexpected(std::move(verified).error());
  }
  // Moves the ledger out so that its events vector is not copied.
  return std::move(*ledger);
}

}  // namespace quorvane
