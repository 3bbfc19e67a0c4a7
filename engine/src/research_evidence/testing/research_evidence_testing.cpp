/*
 * Builds evidence ledgers for tests: a sample header, events with sample times and identities, and
 * a builder that appends events and copies a branch's identities from its latest proposal. Sealing
 * recomputes every sequence, chain link and fingerprint, so a sealed ledger passes the chain
 * checks, while its field and state rules depend only on the events given. Builder methods return
 * the appended event so a test can edit its fields before building, and build and build_prefix
 * seal copies, leaving the builder unchanged. Snapshot text writes a ledger's stored fields in
 * object or list form for the reader.
 */
#include "research_evidence/testing/research_evidence_testing.h"

#include <algorithm>
#include <utility>

namespace quorvane {

namespace {

// Writes only the last two decimal digits, so 7 gives "07" and 123 gives "23"; hours here are at
// most 23, so nothing is lost for them.
void append_two_digits(std::string& out, std::size_t value) {
  out += static_cast<char>('0' + value / 10 % 10);
  out += static_cast<char>('0' + value % 10);
}

// "2024-01-01THH:MM:SSZ" for `seconds` after midnight; later days wrap, which
// does not matter as ledger times are never parsed.
std::string sample_time(std::size_t seconds) {
  std::string out = "2024-01-01T";
  // For 3725 seconds: 3725 / 3600 = 1, 3725 / 60 % 60 = 2 and 3725 % 60 = 5, giving
  // "2024-01-01T01:02:05Z".
  append_two_digits(out, seconds / 3600 % 24);
  out += ':';
  append_two_digits(out, seconds / 60 % 60);
  out += ':';
  append_two_digits(out, seconds % 60);
  out += 'Z';
  return out;
}

// Writes the fifteen event fields in record order, each key only when `keys` is true, so one
// sequence serves both object and list forms; the caller opens and closes the container.
void write_event_fields(JsonWriter& writer, const ResearchLedgerEvent& event, bool keys) {
  auto field = [&](std::string_view key) {
    if (keys) writer.key(key);
  };
  field("sequence");
  writer.unsigned_int(event.sequence);
  field("previousEventSha256");
  writer.text(event.previous_event_sha256);
  field("payloadFingerprintSha256");
  writer.text(event.payload_fingerprint_sha256);
  field("eventFingerprintSha256");
  writer.text(event.event_fingerprint_sha256);
  field("eventType");
  write_research_ledger_event_type(writer, event.event_type);
  field("occurredAt");
  writer.text(event.occurred_at);
  field("actor");
  // The actor name is written as a bare text because write_research_ledger_actor_field always
  // writes its own key, which the list form must omit.
  writer.text(research_ledger_actor_name(event.actor));
  field("hypothesisId");
  writer.optional_text(event.hypothesis_id);
  field("branchId");
  writer.optional_text(event.branch_id);
  field("parentBranchId");
  writer.optional_text(event.parent_branch_id);
  field("candidateFingerprintSha256");
  writer.optional_text(event.candidate_fingerprint_sha256);
  field("runId");
  writer.optional_text(event.run_id);
  field("proofKey");
  writer.optional_text(event.proof_key);
  field("reason");
  writer.optional_text(event.reason);
  field("metadata");
  write_ledger_event_metadata(writer, event.metadata);
}

// The six header fields in the same order as write_research_ledger_header's object, without keys.
void write_header_list(JsonWriter& writer, const ResearchLedgerHeaderInput& header) {
  writer.begin_list();
  writer.text(header.mission_id);
  writer.text(header.objective);
  writer.text(header.dataset_fingerprint_sha256);
  writer.text(header.protocol_version);
  writer.text(header.created_at);
  writer.text(research_ledger_actor_name(header.actor));
  writer.end_list();
}

}  // namespace

// Only the mission ID varies; the dataset fingerprint of 64 'a' characters meets the 64-hex-digit
// rule of check_ledger_sha256.
ResearchLedgerHeaderInput sample_research_ledger_header(std::string mission_id) {
  return ResearchLedgerHeaderInput{
      .mission_id = std::move(mission_id),
      .objective = "Test objective",
      .dataset_fingerprint_sha256 = std::string(64, 'a'),
      .protocol_version = "v1",
      .created_at = "2024-01-01T00:00:00Z",
      .actor = ResearchLedgerActor::Human,
  };
}

// Equal seeds give equal candidates, as 64 lower-case hex digits.
std::string sample_candidate_fingerprint(std::string_view seed) { return sha256_hex(seed); }

ResearchLedgerEvent make_research_ledger_event(ResearchLedgerEventType type,
                                               std::optional<std::string> hypothesis_id,
                                               std::optional<std::string> branch_id,
                                               std::optional<std::string> candidate) {
  // Sets only type, time, actor and three identities; sequence, predecessor and fingerprints stay
  // empty until a seal fills them.
  ResearchLedgerEvent event;
  event.event_type = type;
  event.occurred_at = sample_time(1);
  event.actor = ResearchLedgerActor::Agent;
  event.hypothesis_id = std::move(hypothesis_id);
  event.branch_id = std::move(branch_id);
  event.candidate_fingerprint_sha256 = std::move(candidate);
  return event;
}

// Recomputes in chain order: header fingerprint, then each event's sequence from 1, predecessor,
// payload and event fingerprints, then the head and last the ledger fingerprint, which covers the
// head and event count. The schema is left as stored. Any edit to the header or events needs
// another reseal for the fingerprints to match.
void reseal_research_ledger(ResearchEvidenceLedger& ledger) {
  ledger.header_fingerprint_sha256 = hash_ledger_header(ledger.header);
  std::string previous(kResearchLedgerChainStart);
  std::uint64_t sequence = 0;
  for (ResearchLedgerEvent& event : ledger.events) {
    event.sequence = ++sequence;
    event.previous_event_sha256 = previous;
    // One payload serves both fingerprints, so the event fingerprint covers exactly the payload
    // that was hashed alone.
    const ResearchLedgerEventPayload payload = research_ledger_event_payload(event);
    event.payload_fingerprint_sha256 = hash_ledger_event_payload(payload);
    event.event_fingerprint_sha256 = hash_ledger_event(event.sequence, event.previous_event_sha256,
                                                       event.payload_fingerprint_sha256, payload);
    previous = event.event_fingerprint_sha256;
  }
  // With no events the head stays the chain start.
  ledger.head_event_sha256 = previous;
  ledger.ledger_fingerprint_sha256 = hash_evidence_ledger(ledger);
}

ResearchEvidenceLedger seal_research_ledger(ResearchLedgerHeaderInput header,
                                            std::vector<ResearchLedgerEvent> events) {
  ResearchEvidenceLedger ledger;
  ledger.schema = kResearchEvidenceLedgerSchema;
  ledger.header = std::move(header);
  ledger.events = std::move(events);
  reseal_research_ledger(ledger);
  return ledger;
}

ResearchLedgerBuilder::ResearchLedgerBuilder(ResearchLedgerHeaderInput header)
    : header_(std::move(header)) {}

// Each event's time is one second after the previous one's: the third event appended gets
// "2024-01-01T00:00:03Z", so times rise with sequence. The returned reference stays valid only
// until the next append.
ResearchLedgerEvent& ResearchLedgerBuilder::add_step(ResearchLedgerEventType type,
                                                     std::optional<std::string> hypothesis,
                                                     std::optional<std::string> branch,
                                                     std::optional<std::string> candidate) {
  ResearchLedgerEvent event = make_research_ledger_event(type, std::move(hypothesis),
                                                         std::move(branch), std::move(candidate));
  event.occurred_at = sample_time(events_.size() + 1);
  events_.push_back(std::move(event));
  return events_.back();
}

// Searching from the end means the latest proposal of the branch ID wins; its hypothesis ID and
// candidate are copied, its parent is not. Without a proposal the event carries only the branch
// ID, lacking what require_branch_identities asks of a branch event.
ResearchLedgerEvent& ResearchLedgerBuilder::add_branch_step(ResearchLedgerEventType type,
                                                            std::string_view branch_id) {
  // The identities of the branch's proposal; none when it was never proposed.
  const auto proposal = std::find_if(events_.rbegin(), events_.rend(), [&](const auto& event) {
    return event.event_type == ResearchLedgerEventType::BranchProposed && event.branch_id &&
           *event.branch_id == branch_id;
  });
  if (proposal == events_.rend()) {
    return add_step(type, std::nullopt, std::string(branch_id), std::nullopt);
  }
  return add_step(type, proposal->hypothesis_id, std::string(branch_id),
                  proposal->candidate_fingerprint_sha256);
}

ResearchLedgerEvent& ResearchLedgerBuilder::declare_hypothesis(std::string hypothesis_id) {
  return add_step(ResearchLedgerEventType::HypothesisDeclared, std::move(hypothesis_id),
                  std::nullopt, std::nullopt);
}

ResearchLedgerEvent& ResearchLedgerBuilder::propose_branch(
    std::string hypothesis_id, std::string branch_id, std::string candidate,
    std::optional<std::string> parent_branch_id) {
  ResearchLedgerEvent& event =
      add_step(ResearchLedgerEventType::BranchProposed, std::move(hypothesis_id),
               std::move(branch_id), std::move(candidate));
  // Set after add_step, which fills only the three identities; absent when no parent is given.
  event.parent_branch_id = std::move(parent_branch_id);
  return event;
}

ResearchLedgerEvent& ResearchLedgerBuilder::prune_branch(std::string_view branch_id,
                                                         std::string reason) {
  ResearchLedgerEvent& event =
      add_branch_step(ResearchLedgerEventType::BranchPrunedBeforeBacktest, branch_id);
  // The reason is always present here, even when the given text is empty.
  event.reason = std::move(reason);
  return event;
}

ResearchLedgerEvent& ResearchLedgerBuilder::measure_branch(std::string_view branch_id,
                                                           std::string run_id,
                                                           std::string proof_key) {
  ResearchLedgerEvent& event = add_branch_step(ResearchLedgerEventType::BranchMeasured, branch_id);
  // Run ID and proof key are both set, as present texts, on every measured event built here.
  event.run_id = std::move(run_id);
  event.proof_key = std::move(proof_key);
  return event;
}

ResearchLedgerEvent& ResearchLedgerBuilder::select_branch(std::string_view branch_id) {
  return add_branch_step(ResearchLedgerEventType::BranchSelected, branch_id);
}

ResearchLedgerEvent& ResearchLedgerBuilder::open_holdout(std::string_view branch_id) {
  return add_branch_step(ResearchLedgerEventType::HoldoutOpened, branch_id);
}

ResearchLedgerEvent& ResearchLedgerBuilder::reject_branch(std::string_view branch_id,
                                                          std::string reason) {
  ResearchLedgerEvent& event = add_branch_step(ResearchLedgerEventType::BranchRejected, branch_id);
  event.reason = std::move(reason);
  return event;
}

ResearchLedgerEvent& ResearchLedgerBuilder::cancel_branch(std::string_view branch_id,
                                                          std::string reason) {
  ResearchLedgerEvent& event = add_branch_step(ResearchLedgerEventType::BranchCanceled, branch_id);
  event.reason = std::move(reason);
  return event;
}

// Appends the event as given, without sample time or copied identities; a seal still overwrites
// its sequence, predecessor and fingerprints.
ResearchLedgerEvent& ResearchLedgerBuilder::add_event(ResearchLedgerEvent event) {
  events_.push_back(std::move(event));
  return events_.back();
}

// Seals a copy of header and events, so the builder can keep adding after a build.
ResearchEvidenceLedger ResearchLedgerBuilder::build() const {
  return seal_research_ledger(header_, events_);
}

// The count is clamped to the number of events: with 5 events, 7 gives all 5 and 0 gives an empty
// ledger whose head is the chain start. Each event's chain fields depend only on earlier events,
// so a prefix's events equal the first events of the full build.
ResearchEvidenceLedger ResearchLedgerBuilder::build_prefix(std::size_t event_count) const {
  const auto end =
      events_.begin() + static_cast<std::ptrdiff_t>(std::min(event_count, events_.size()));
  return seal_research_ledger(header_, std::vector<ResearchLedgerEvent>(events_.begin(), end));
}

// Writes the stored fields without recomputing anything, so a ledger edited after sealing keeps
// its mismatched fingerprints in the text. The list form holds the same values in the same order
// as the object form, without keys.
std::string research_ledger_snapshot_text(const ResearchEvidenceLedger& ledger,
                                          LedgerSnapshotForm form) {
  const bool keys = form == LedgerSnapshotForm::Object;
  std::string text;
  CanonicalWriter writer(text);
  auto field = [&](std::string_view key) {
    if (keys) writer.key(key);
  };
  // The same flag that drops keys turns every object into a list, at the top and in each event.
  keys ? writer.begin_object() : writer.begin_list();
  field("schema");
  writer.text(ledger.schema);
  field("header");
  if (keys) {
    write_research_ledger_header(writer, ledger.header);
  } else {
    write_header_list(writer, ledger.header);
  }
  field("headerFingerprintSha256");
  writer.text(ledger.header_fingerprint_sha256);
  field("events");
  writer.begin_list();
  for (const ResearchLedgerEvent& event : ledger.events) {
    keys ? writer.begin_object() : writer.begin_list();
    write_event_fields(writer, event, keys);
    keys ? writer.end_object() : writer.end_list();
  }
  writer.end_list();
  field("headEventSha256");
  writer.text(ledger.head_event_sha256);
  field("ledgerFingerprintSha256");
  writer.text(ledger.ledger_fingerprint_sha256);
  keys ? writer.end_object() : writer.end_list();
  return text;
}

}  // namespace quorvane
