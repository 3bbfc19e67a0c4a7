/*
 * Writes ledger records as JSON through a JsonWriter: the header, an event's eleven payload fields
 * and its metadata map. Keys go out in a fixed order, with the actor and event type as their
 * names. One template serves both the standalone payload type and the full event, so both are
 * written identically. The reader tests depend on this order, such as the header appearing as one
 * contiguous object and metadata being an event's last key.
 */
#include "research_evidence/research_evidence.h"

namespace quorvane {

void write_research_ledger_actor_field(JsonWriter& writer, std::string_view key,
                                       ResearchLedgerActor actor) {
  writer.key(key).text(research_ledger_actor_name(actor));
}

void write_research_ledger_event_type(JsonWriter& writer, ResearchLedgerEventType type) {
  writer.text(research_ledger_event_type_name(type));
}

// Entries follow the map's iteration order, and an empty map is still written as {}.
void write_ledger_event_metadata(JsonWriter& writer, const ResearchLedgerMetadata& metadata) {
  writer.begin_object();
  for (const auto& [key, value] : metadata) writer.key(key).text(value);
  writer.end_object();
}

// The key order here is the order the list form of a header uses for its six positional fields.
void write_research_ledger_header(JsonWriter& writer, const ResearchLedgerHeaderInput& header) {
  writer.begin_object();
  writer.key("missionId").text(header.mission_id);
  writer.key("objective").text(header.objective);
  writer.key("datasetFingerprintSha256").text(header.dataset_fingerprint_sha256);
  writer.key("protocolVersion").text(header.protocol_version);
  writer.key("createdAt").text(header.created_at);
  write_research_ledger_actor_field(writer, "actor", header.actor);
  writer.end_object();
}

namespace {

// The payload and the event name their eleven payload fields alike.
template <class PayloadFields>
void write_payload_fields(JsonWriter& writer, const PayloadFields& payload) {
  writer.begin_object();
  writer.key("eventType");
  write_research_ledger_event_type(writer, payload.event_type);
  writer.key("occurredAt").text(payload.occurred_at);
  write_research_ledger_actor_field(writer, "actor", payload.actor);
  writer.key("hypothesisId").optional_text(payload.hypothesis_id);
  writer.key("branchId").optional_text(payload.branch_id);
  writer.key("parentBranchId").optional_text(payload.parent_branch_id);
  writer.key("candidateFingerprintSha256").optional_text(payload.candidate_fingerprint_sha256);
  writer.key("runId").optional_text(payload.run_id);
  writer.key("proofKey").optional_text(payload.proof_key);
  writer.key("reason").optional_text(payload.reason);
  writer.key("metadata");
  write_ledger_event_metadata(writer, payload.metadata);
  writer.end_object();
}

}  // namespace

// Writes a standalone payload with the same keys and order as an event's payload part.
void write_ledger_event_payload(JsonWriter& writer, const ResearchLedgerEventPayload& payload) {
  write_payload_fields(writer, payload);
}

// Writes only the payload fields of an event. Its sequence, chain and fingerprint fields are not
// included.
void write_ledger_event_payload(JsonWriter& writer, const ResearchLedgerEvent& event) {
  write_payload_fields(writer, event);
}

}  // namespace quorvane
