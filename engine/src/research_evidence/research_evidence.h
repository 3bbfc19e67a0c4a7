// The research evidence ledger of one mission: a header followed by a
// hash-chained list of events recording how hypotheses and branches were
// declared, proposed, pruned, measured, selected, opened on the holdout,
// rejected or canceled. This module holds the in-memory records of one ledger
// snapshot, how a snapshot text is read into them, their fingerprints, the
// verification of a ledger (field rules, hash chain, hypothesis and branch
// state machine) and the ledger summary.
//
// Ledger texts are never trimmed, re-cased or otherwise normalized: they are
// held, hashed and compared exactly as stored.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "canonical_json/canonical_json.h"
#include "json_reader/json_reader.h"
#include "research_statistics/research_statistics.h"

namespace quorvane {

// The schema id of a ledger snapshot; also the constant schema of every event
// fingerprint object.
inline constexpr std::string_view kResearchEvidenceLedgerSchema =
    "quorvane.research_evidence_ledger.v1";

// The predecessor of a ledger's first event and the head of a ledger without
// events: 64 "0" characters.
inline constexpr std::string_view kResearchLedgerChainStart =
    "0000000000000000000000000000000000000000000000000000000000000000";

// What an event records. The declared order is the order of the branch state
// machine: every allowed transition moves to a later type.
enum class ResearchLedgerEventType : std::uint8_t {
  HypothesisDeclared,          // "hypothesis_declared"
  BranchProposed,              // "branch_proposed"
  BranchPrunedBeforeBacktest,  // "branch_pruned_before_backtest"
  BranchMeasured,              // "branch_measured"
  BranchSelected,              // "branch_selected"
  HoldoutOpened,               // "holdout_opened"
  BranchRejected,              // "branch_rejected"
  BranchCanceled,              // "branch_canceled"
};

// Who created the ledger or recorded an event.
enum class ResearchLedgerActor : std::uint8_t {
  Human,   // "human"
  Agent,   // "agent"
  System,  // "system"
};

// The names of the event types and actors as JSON writes them, in declared
// order.
inline constexpr std::array<std::string_view, 8> kResearchLedgerEventTypeNames = {
    "hypothesis_declared", "branch_proposed", "branch_pruned_before_backtest",
    "branch_measured",     "branch_selected", "holdout_opened",
    "branch_rejected",     "branch_canceled",
};
inline constexpr std::array<std::string_view, 3> kResearchLedgerActorNames = {"human", "agent",
                                                                              "system"};

// The name of an event type or actor as it is written in JSON.
inline std::string_view research_ledger_event_type_name(ResearchLedgerEventType type) {
  return kResearchLedgerEventTypeNames[static_cast<std::size_t>(type)];
}
inline std::string_view research_ledger_actor_name(ResearchLedgerActor actor) {
  return kResearchLedgerActorNames[static_cast<std::size_t>(actor)];
}

// The mission header of a ledger; fields in record order.
struct ResearchLedgerHeaderInput {
  std::string mission_id;
  std::string objective;
  std::string dataset_fingerprint_sha256;
  std::string protocol_version;
  std::string created_at;
  ResearchLedgerActor actor = ResearchLedgerActor::Human;

  friend bool operator==(const ResearchLedgerHeaderInput&,
                         const ResearchLedgerHeaderInput&) = default;
};

// Named evidence of an event, in ascending byte order of the keys.
using ResearchLedgerMetadata = std::map<std::string, std::string>;

// One ledger event; fields in record order. An absent optional text is written
// as null by the fingerprints; a present text may be empty.
struct ResearchLedgerEvent {
  std::uint64_t sequence = 0;
  std::string previous_event_sha256;
  std::string payload_fingerprint_sha256;
  std::string event_fingerprint_sha256;
  ResearchLedgerEventType event_type = ResearchLedgerEventType::HypothesisDeclared;
  std::string occurred_at;
  ResearchLedgerActor actor = ResearchLedgerActor::Human;
  std::optional<std::string> hypothesis_id;
  std::optional<std::string> branch_id;
  std::optional<std::string> parent_branch_id;
  std::optional<std::string> candidate_fingerprint_sha256;
  std::optional<std::string> run_id;
  std::optional<std::string> proof_key;
  std::optional<std::string> reason;
  ResearchLedgerMetadata metadata;

  friend bool operator==(const ResearchLedgerEvent&, const ResearchLedgerEvent&) = default;
};

// One ledger snapshot; fields in record order.
struct ResearchEvidenceLedger {
  std::string schema;
  ResearchLedgerHeaderInput header;
  std::string header_fingerprint_sha256;
  std::vector<ResearchLedgerEvent> events;  // in sequence order
  std::string head_event_sha256;
  std::string ledger_fingerprint_sha256;

  friend bool operator==(const ResearchEvidenceLedger&, const ResearchEvidenceLedger&) = default;
};

// The eleven event fields that an event's payload fingerprint covers, in the
// order of the payload fingerprint object.
struct ResearchLedgerEventPayload {
  ResearchLedgerEventType event_type = ResearchLedgerEventType::HypothesisDeclared;
  std::string occurred_at;
  ResearchLedgerActor actor = ResearchLedgerActor::Human;
  std::optional<std::string> hypothesis_id;
  std::optional<std::string> branch_id;
  std::optional<std::string> parent_branch_id;
  std::optional<std::string> candidate_fingerprint_sha256;
  std::optional<std::string> run_id;
  std::optional<std::string> proof_key;
  std::optional<std::string> reason;
  ResearchLedgerMetadata metadata;
};

// Distinct branch IDs per kind of branch event of a verified ledger.
struct ResearchEvidenceLedgerSummary {
  std::uint64_t raw_trial_count = 0;  // branch_proposed, pruned branches included
  std::uint64_t pruned_before_backtest_count = 0;
  std::uint64_t measured_branch_count = 0;
  std::uint64_t selected_branch_count = 0;
  std::uint64_t holdout_opened_count = 0;

  friend bool operator==(const ResearchEvidenceLedgerSummary&,
                         const ResearchEvidenceLedgerSummary&) = default;
};

// ---------------------------------------------------------------------------
// Writers (compact record-order JSON)

// Writes one object member: `key` and the actor's name as a string.
void write_research_ledger_actor_field(JsonWriter& writer, std::string_view key,
                                       ResearchLedgerActor actor);

// Writes the event type's name as a string value.
void write_research_ledger_event_type(JsonWriter& writer, ResearchLedgerEventType type);

// Writes the metadata as an object of string values in ascending key order;
// `{}` when empty.
void write_ledger_event_metadata(JsonWriter& writer, const ResearchLedgerMetadata& metadata);

// Writes the header's six fields as an object in record order.
void write_research_ledger_header(JsonWriter& writer, const ResearchLedgerHeaderInput& header);

// Writes the payload fingerprint object: the eleven payload fields in order,
// absent texts as null. The second form takes them from the event itself.
void write_ledger_event_payload(JsonWriter& writer, const ResearchLedgerEventPayload& payload);
void write_ledger_event_payload(JsonWriter& writer, const ResearchLedgerEvent& event);

// ---------------------------------------------------------------------------
// Fingerprints: sha256_hex (64 lower-case digits) of a fixed object's compact
// record-order text, built from the stored values exactly as they are.

// The eleven payload fields of `event`.
ResearchLedgerEventPayload research_ledger_event_payload(const ResearchLedgerEvent& event);

// Fingerprint of the header's six fields.
std::string hash_ledger_header(const ResearchLedgerHeaderInput& header);

// Fingerprint of the payload object.
std::string hash_ledger_event_payload(const ResearchLedgerEventPayload& payload);

// Fingerprint of the event object {schema (the constant ledger schema),
// sequence, previousEventSha256, payloadFingerprintSha256, payload}.
std::string hash_ledger_event(std::uint64_t sequence, std::string_view previous_event_sha256,
                              std::string_view payload_fingerprint_sha256,
                              const ResearchLedgerEventPayload& payload);

// The payload and event fingerprints of one event after another. Each payload
// text is written once and hashed both alone and inside the event object; the
// buffers and the hash state serve every event in turn.
class LedgerEventHasher {
 public:
  // Writes the payload text of the payload or of the event's payload fields,
  // for the two fingerprints below.
  void write_payload(const ResearchLedgerEventPayload& payload);
  void write_payload(const ResearchLedgerEvent& event);

  // The payload fingerprint of the payload written last.
  std::string payload_fingerprint();

  // The event fingerprint of the payload written last, with the other fields
  // of the event object.
  std::string event_fingerprint(std::uint64_t sequence, std::string_view previous_event_sha256,
                                std::string_view payload_fingerprint_sha256);

 private:
  std::string payload_text_;
  std::string buffer_;  // the event object's text on its way into the hash
  Sha256Stream hash_;
};

// Fingerprint of the ledger object {schema (as stored), headerFingerprintSha256,
// eventCount, headEventSha256}.
std::string hash_evidence_ledger(const ResearchEvidenceLedger& ledger);

// ---------------------------------------------------------------------------
// Reading a snapshot

// Reads the whole text of one snapshot file as one ledger, in object or list
// form at every level, followed by nothing but whitespace. Undeclared keys are
// skipped with their values; a missing `metadata` is the empty map and a
// repeated metadata key keeps its last value. Only shape and types are checked
// here; the field rules are verify_evidence_ledger's.
JsonReadResult<ResearchEvidenceLedger> read_research_evidence_ledger(std::string_view text);

// Reads a snapshot text and verifies the ledger. A reading failure becomes
// "Research ledger JSON failed: " followed by the reader's error text.
EngineResult<ResearchEvidenceLedger> parse_evidence_ledger(std::string_view text);

// ---------------------------------------------------------------------------
// Verification. Every failure is a Parse error with a fixed message; the first
// failing check ends the operation.

// A ledger text must be non-empty after trimming Unicode white space and at
// most 2048 bytes as stored: "Research ledger {label} is empty or too long.".
EngineResult<void> check_ledger_text(std::string_view text, std::string_view label);

// Exactly 64 hexadecimal digits of either case:
// "Research ledger {label} must be SHA-256.".
EngineResult<void> check_ledger_sha256(std::string_view text, std::string_view label);

// The header's field rules in record order (the actor needs none).
EngineResult<void> check_ledger_header(const ResearchLedgerHeaderInput& header);

// A branch event must carry a hypothesis ID, a branch ID and a candidate
// fingerprint.
EngineResult<void> require_branch_identities(const ResearchLedgerEventPayload& payload);

// The field rules of one event: timestamp, metadata bounds (at most 64 entries,
// keys non-empty after trimming and at most 128 bytes, values at most 2048
// bytes), candidate fingerprint, the other optional texts, then the fields
// required and forbidden by the event's type. The second form checks the
// payload fields of the event itself.
EngineResult<void> check_research_event(const ResearchLedgerEventPayload& payload);
EngineResult<void> check_research_event(const ResearchLedgerEvent& event);

// Proves a ledger internally consistent: schema, header rules and fingerprint;
// for each event its sequence, predecessor, field rules, payload and event
// fingerprints and the hypothesis and branch state machine; then the head and
// the ledger fingerprint.
EngineResult<void> verify_evidence_ledger(const ResearchEvidenceLedger& ledger);

// True when both lists hold the same number of events and every pair is equal
// in all fifteen fields (texts byte for byte, absent only equal to absent).
// Takes views so that a prefix of a longer list compares without a copy.
bool ledger_events_equal(std::span<const ResearchLedgerEvent> a,
                         std::span<const ResearchLedgerEvent> b);

// ---------------------------------------------------------------------------
// Summary

// Verifies the ledger (its failure is returned unchanged), then counts the
// distinct branch IDs of each kind of branch event.
EngineResult<ResearchEvidenceLedgerSummary> summarize_evidence_ledger(
    const ResearchEvidenceLedger& ledger);

}  // namespace quorvane
