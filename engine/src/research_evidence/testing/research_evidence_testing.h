// Test support for code that consumes research ledgers: valid sample headers,
// a builder of event lists that follow the branch state machine, sealing
// (sequences, hash chain and every fingerprint filled in) and the snapshot
// texts a store would hold.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "research_evidence/research_evidence.h"

namespace quorvane {

// A header that passes every field rule: mission `mission_id`, objective
// "Test objective", dataset fingerprint of 64 "a", protocol "v1", created at
// "2024-01-01T00:00:00Z" by a human.
ResearchLedgerHeaderInput sample_research_ledger_header(std::string mission_id = "mission-a");

// A valid candidate fingerprint derived from `seed` (its sha256_hex).
std::string sample_candidate_fingerprint(std::string_view seed);

// An event of `type` recorded by an agent at "2024-01-01T00:00:01Z" with the
// given identities; sequence, chain and fingerprints are left empty for
// seal_research_ledger to fill in.
ResearchLedgerEvent make_research_ledger_event(ResearchLedgerEventType type,
                                               std::optional<std::string> hypothesis_id,
                                               std::optional<std::string> branch_id = std::nullopt,
                                               std::optional<std::string> candidate = std::nullopt);

// A ledger of the standard schema over `header` and `events` with every derived
// field computed: each event's sequence (its position from 1), predecessor,
// payload and event fingerprints, the head, the header and ledger fingerprints.
// The events' own fields are kept as given, valid or not.
ResearchEvidenceLedger seal_research_ledger(ResearchLedgerHeaderInput header,
                                            std::vector<ResearchLedgerEvent> events);

// Recomputes every derived field of `ledger` in place, keeping its schema,
// header and event fields; for tests that change a sealed ledger.
void reseal_research_ledger(ResearchEvidenceLedger& ledger);

// Builds an event list step by step. The branch steps after a proposal copy the
// hypothesis ID and candidate fingerprint of the branch's proposal, so a
// sequence of steps along allowed transitions gives a ledger that verifies.
// Each step returns the event it added, for the caller to adjust (the
// reference is valid until the next step).
class ResearchLedgerBuilder {
 public:
  explicit ResearchLedgerBuilder(
      ResearchLedgerHeaderInput header = sample_research_ledger_header());

  ResearchLedgerEvent& declare_hypothesis(std::string hypothesis_id);
  ResearchLedgerEvent& propose_branch(std::string hypothesis_id, std::string branch_id,
                                      std::string candidate,
                                      std::optional<std::string> parent_branch_id = std::nullopt);
  ResearchLedgerEvent& prune_branch(std::string_view branch_id, std::string reason);
  ResearchLedgerEvent& measure_branch(std::string_view branch_id, std::string run_id,
                                      std::string proof_key);
  ResearchLedgerEvent& select_branch(std::string_view branch_id);
  ResearchLedgerEvent& open_holdout(std::string_view branch_id);
  ResearchLedgerEvent& reject_branch(std::string_view branch_id, std::string reason);
  ResearchLedgerEvent& cancel_branch(std::string_view branch_id, std::string reason);
  // Appends `event` as given (its occurrence time included).
  ResearchLedgerEvent& add_event(ResearchLedgerEvent event);

  ResearchLedgerHeaderInput& header() { return header_; }
  std::vector<ResearchLedgerEvent>& events() { return events_; }

  // The sealed ledger of all events so far.
  ResearchEvidenceLedger build() const;
  // The sealed ledger of the first `event_count` events (at most all of them),
  // as an earlier snapshot of the same ledger.
  ResearchEvidenceLedger build_prefix(std::size_t event_count) const;

 private:
  ResearchLedgerEvent& add_step(ResearchLedgerEventType type, std::optional<std::string> hypothesis,
                                std::optional<std::string> branch,
                                std::optional<std::string> candidate);
  ResearchLedgerEvent& add_branch_step(ResearchLedgerEventType type, std::string_view branch_id);

  ResearchLedgerHeaderInput header_;
  std::vector<ResearchLedgerEvent> events_;
};

// The snapshot text of a ledger as compact JSON in record order: the object
// form, or the array form in which the ledger, its header and every event are
// lists of their values (the metadata stays an object).
enum class LedgerSnapshotForm { Object, List };
std::string research_ledger_snapshot_text(const ResearchEvidenceLedger& ledger,
                                          LedgerSnapshotForm form = LedgerSnapshotForm::Object);

}  // namespace quorvane
