/*
 * Verifies a research evidence ledger and checks single events. Field rules bound texts and
 * metadata by bytes and require or forbid fields by event type. verify_evidence_ledger walks the
 * events in order: it checks each event's sequence, its chain link to the previous event and its
 * field rules, then recomputes its payload and event fingerprints. Only then does
 * ResearchStateMachine apply the event, tracking declared hypotheses and each branch's lifecycle
 * state. The first failing check ends verification, and its message is returned.
 */
#include <algorithm>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "research_evidence/research_evidence.h"
#include "unicode/unicode.h"

namespace quorvane {

namespace {

// Limits count bytes, not characters: 1024 two-byte letters make 2048 bytes and pass, while one
// more byte fails. The failure messages spell out 64 themselves.
constexpr std::size_t kMaxLedgerTextBytes = 2048;
constexpr std::size_t kMaxMetadataEntries = 64;
constexpr std::size_t kMaxMetadataKeyBytes = 128;
constexpr std::size_t kMaxMetadataValueBytes = 2048;

using Type = ResearchLedgerEventType;

// The checks below take a ResearchLedgerEventPayload or the ResearchLedgerEvent
// itself, which name their eleven payload fields alike, so that a ledger is
// verified without copying its events.

template <class PayloadFields>
EngineResult<void> require_identities(const PayloadFields& payload) {
  if (!payload.hypothesis_id || !payload.branch_id || !payload.candidate_fingerprint_sha256) {
    return engine_failure(
        "A research branch event requires hypothesis, branch and candidate identities.");
  }
  return {};
}

// An absent field passes. A present one must pass check_ledger_text, so an empty string that is
// present fails where absence would not.
EngineResult<void> check_optional_text(const std::optional<std::string>& text,
                                       std::string_view label) {
  if (!text) return {};
  return check_ledger_text(*text, label);
}

// The fields that the event's type requires or forbids, in the order they are
// checked.
template <class PayloadFields>
EngineResult<void> check_event_type_requirements(const PayloadFields& payload) {
  // Either a Run ID or a ProofKey alone already counts as claiming a proof.
  const bool claims_no_proof = !payload.run_id && !payload.proof_key;
  switch (payload.event_type) {
    case Type::HypothesisDeclared:
      // Any other optional fields are allowed on a declaration, including a parent branch, Run ID,
      // ProofKey and reason.
      if (!payload.hypothesis_id || payload.branch_id) {
        return engine_failure(
            "A hypothesis declaration requires a hypothesis ID and no branch ID.");
      }
      return {};
    case Type::BranchProposed:
      // Identities are checked before any proof rule, so a proposal that has lost an identity
      // reports the identity fault.
      if (auto ok = require_identities(payload); !ok) return ok;
      if (!claims_no_proof)
        return engine_failure("A proposed branch cannot already claim a proof.");
      return {};
    case Type::BranchPrunedBeforeBacktest:
      if (auto ok = require_identities(payload); !ok) return ok;
      // The reason is checked before the proof rule, so a pruned event with a Run ID but no reason
      // reports the missing reason.
      if (!payload.reason) return engine_failure("A pruned branch requires an explicit reason.");
      if (!claims_no_proof) {
        return engine_failure("A branch pruned before backtest cannot claim a proof.");
      }
      return {};
    case Type::BranchMeasured:
      if (auto ok = require_identities(payload); !ok) return ok;
      // Both values are required. A reason or parent branch may also be present.
      if (!payload.run_id || !payload.proof_key) {
        return engine_failure("A measured branch requires both Run ID and ProofKey.");
      }
      return {};
    case Type::BranchSelected:
    case Type::HoldoutOpened: return require_identities(payload);
    case Type::BranchRejected:
    case Type::BranchCanceled:
      if (auto ok = require_identities(payload); !ok) return ok;
      if (!payload.reason) {
        return engine_failure("A rejected or canceled branch requires an explicit reason.");
      }
      return {};
  }
  return {};
}

template <class PayloadFields>
EngineResult<void> check_event_fields(const PayloadFields& payload) {
  if (auto ok = check_ledger_text(payload.occurred_at, "event timestamp"); !ok) return ok;
  // The count is checked before any entry, so 65 entries that include a blank key report the
  // count.
  if (payload.metadata.size() > kMaxMetadataEntries) {
    return engine_failure("A research event cannot contain more than 64 metadata fields.");
  }
  // Entries are visited in the map's iteration order, so the first bad entry in that order decides
  // the message. An empty value is allowed.
  for (const auto& [key, value] : payload.metadata) {
    if (trim_unicode_white_space(key).empty() || key.size() > kMaxMetadataKeyBytes) {
      return engine_failure("A research event metadata key is empty or too long.");
    }
    if (value.size() > kMaxMetadataValueBytes) {
      return engine_failure("A research event metadata value is too long.");
    }
  }
  // Only the form is checked here: upper-case hex passes. The state machine later compares
  // fingerprints byte for byte.
  if (payload.candidate_fingerprint_sha256) {
    if (auto ok =
            check_ledger_sha256(*payload.candidate_fingerprint_sha256, "candidate fingerprint");
        !ok) {
      return ok;
    }
  }
  if (auto ok = check_optional_text(payload.hypothesis_id, "hypothesis ID"); !ok) return ok;
  if (auto ok = check_optional_text(payload.branch_id, "branch ID"); !ok) return ok;
  if (auto ok = check_optional_text(payload.parent_branch_id, "parent branch ID"); !ok) return ok;
  if (auto ok = check_optional_text(payload.run_id, "Run ID"); !ok) return ok;
  if (auto ok = check_optional_text(payload.proof_key, "ProofKey"); !ok) return ok;
  if (auto ok = check_optional_text(payload.reason, "reason"); !ok) return ok;
  return check_event_type_requirements(payload);
}

// The event types a tracked branch may move to from its current state.
bool transition_allowed(Type from, Type to) {
  switch (from) {
    case Type::BranchProposed:
      return to == Type::BranchPrunedBeforeBacktest || to == Type::BranchMeasured ||
             to == Type::BranchCanceled;
    case Type::BranchMeasured:
      return to == Type::BranchSelected || to == Type::BranchRejected || to == Type::BranchCanceled;
    case Type::BranchSelected:
      return to == Type::HoldoutOpened || to == Type::BranchRejected || to == Type::BranchCanceled;
    case Type::HoldoutOpened: return to == Type::BranchRejected;
    default: return false;  // pruned, rejected and canceled are final
  }
}

// `candidate_fingerprint_sha256` views the proposing event's text, and each later event for the
// branch must match it exactly. `state` is the type of the last event applied to the branch.
struct TrackedResearchBranch {
  std::string_view candidate_fingerprint_sha256;
  Type state = Type::BranchProposed;
};

// The hypotheses declared and the branches proposed so far, keyed by their
// exact texts. Only lookups and insertions are made, never iteration. The texts
// are views of the events, which outlive the state machine.
class ResearchStateMachine {
 public:
  // Applies one event whose field rules have passed, so a branch event carries
  // its hypothesis ID, branch ID and candidate fingerprint.
  EngineResult<void> apply(const ResearchLedgerEvent& event) {
    // Hypothesis IDs are keyed by exact text, so "H1" and "h1" are different hypotheses.
    if (event.event_type == Type::HypothesisDeclared) {
      if (!hypotheses_.insert(*event.hypothesis_id).second) {
        return engine_failure("A research hypothesis cannot be declared twice.");
      }
      return {};
    }
    // This check precedes the branch lookup. An event may name any hypothesis declared earlier,
    // not only the one its branch was proposed under.
    if (!hypotheses_.contains(*event.hypothesis_id)) {
      return engine_failure("A research branch references an undeclared hypothesis.");
    }
    const std::string_view branch_id = *event.branch_id;
    if (event.event_type == Type::BranchProposed) {
      // Branches stay tracked after a final state, so re-proposing a canceled branch fails here.
      // This check comes before the parent rule.
      if (branches_.contains(branch_id)) {
        return engine_failure("A research branch cannot be proposed twice.");
      }
      // The parent only has to be tracked: a parent in any state, including rejected, is accepted.
      if (event.parent_branch_id &&
          (*event.parent_branch_id == branch_id || !branches_.contains(*event.parent_branch_id))) {
        return engine_failure("A parent branch must already exist and differ from its child.");
      }
      branches_.emplace(branch_id, TrackedResearchBranch{*event.candidate_fingerprint_sha256,
                                                         Type::BranchProposed});
      return {};
    }
    const auto tracked = branches_.find(branch_id);
    if (tracked == branches_.end()) {
      return engine_failure("A branch event references an untracked branch.");
    }
    // Compared byte for byte, so a fingerprint re-spelled in another letter case counts as
    // changed. This is checked before the transition.
    if (tracked->second.candidate_fingerprint_sha256 != *event.candidate_fingerprint_sha256) {
      return engine_failure("A branch candidate fingerprint changed after proposal.");
    }
    if (!transition_allowed(tracked->second.state, event.event_type)) {
      return engine_failure("Research branch state transition is not allowed.");
    }
    // The new state is the event's type, which is what transition_allowed takes as `from` next
    // time.
    tracked->second.state = event.event_type;
    return {};
  }

 private:
  // Keys view strings inside the ledger's events, so the ledger must stay alive and unchanged
  // while the state machine is in use.
  std::unordered_set<std::string_view> hypotheses_;
  std::unordered_map<std::string_view, TrackedResearchBranch> branches_;
};

}  // namespace

EngineResult<void> check_ledger_text(std::string_view text, std::string_view label) {
  // A text made only of Unicode white space counts as empty. The text itself is never trimmed: " a
  // " passes and is stored and hashed with its spaces.
  if (trim_unicode_white_space(text).empty() || text.size() > kMaxLedgerTextBytes) {
    std::string message = "Research ledger ";
    message.append(label);
    message += " is empty or too long.";
    // The message embeds the label, for example "Research ledger branch ID is empty or too long."
    return engine_failure(std::move(message));
  }
  return {};
}

EngineResult<void> check_ledger_sha256(std::string_view text, std::string_view label) {
  if (!is_sha256_hex(text)) {
    std::string message = "Research ledger ";
    message.append(label);
    message += " must be SHA-256.";
    return engine_failure(std::move(message));
  }
  return {};
}

// The header fields are checked in this order, and the first failure is returned.
EngineResult<void> check_ledger_header(const ResearchLedgerHeaderInput& header) {
  if (auto ok = check_ledger_text(header.mission_id, "mission ID"); !ok) return ok;
  if (auto ok = check_ledger_text(header.objective, "objective"); !ok) return ok;
  if (auto ok = check_ledger_sha256(header.dataset_fingerprint_sha256, "dataset fingerprint");
      !ok) {
    return ok;
  }
  if (auto ok = check_ledger_text(header.protocol_version, "protocol version"); !ok) return ok;
  return check_ledger_text(header.created_at, "creation timestamp");
}

EngineResult<void> require_branch_identities(const ResearchLedgerEventPayload& payload) {
  return require_identities(payload);
}

EngineResult<void> check_research_event(const ResearchLedgerEventPayload& payload) {
  return check_event_fields(payload);
}

EngineResult<void> check_research_event(const ResearchLedgerEvent& event) {
  return check_event_fields(event);
}

// Checks run in a fixed order, each one's message reported only if every earlier check passed. The
// header's rules come before its fingerprint, so a bad field reports its rule rather than a
// mismatch.
EngineResult<void> verify_evidence_ledger(const ResearchEvidenceLedger& ledger) {
  if (ledger.schema != kResearchEvidenceLedgerSchema) {
    return engine_failure("Research evidence ledger schema is not supported.");
  }
  if (auto ok = check_ledger_header(ledger.header); !ok) return ok;
  // The comparison is exact, so an upper-case spelling of the right fingerprint fails.
  if (hash_ledger_header(ledger.header) != ledger.header_fingerprint_sha256) {
    return engine_failure("Research evidence ledger header fingerprint mismatch.");
  }

  // The chain starts from a fixed start value. An empty ledger must therefore carry that value as
  // its head.
  std::string expected_previous(kResearchLedgerChainStart);
  ResearchStateMachine state;
  LedgerEventHasher hasher;
  std::uint64_t position = 0;
  for (const ResearchLedgerEvent& event : ledger.events) {
    // Sequences are 1-based and contiguous, so the first event must be 1 and a gap fails.
    ++position;
    if (event.sequence != position) {
      return engine_failure("Research evidence ledger sequence is not contiguous.");
    }
    if (event.previous_event_sha256 != expected_previous) {
      return engine_failure("Research evidence ledger chain predecessor mismatch.");
    }
    // Field rules run before hashing and before apply, which dereferences the identities that
    // these rules require.
    if (auto ok = check_research_event(event); !ok) return ok;
    // The payload fingerprint is recomputed from the event's own fields, so any change to a
    // payload field without resealing is caught here.
    hasher.write_payload(event);
    if (hasher.payload_fingerprint() != event.payload_fingerprint_sha256) {
      return engine_failure("Research evidence ledger event payload fingerprint mismatch.");
    }
    // The event fingerprint binds the sequence, the predecessor and the payload fingerprint. It
    // becomes the next event's expected predecessor.
    if (hasher.event_fingerprint(event.sequence, event.previous_event_sha256,
                                 event.payload_fingerprint_sha256) !=
        event.event_fingerprint_sha256) {
      return engine_failure("Research evidence ledger event fingerprint mismatch.");
    }
    // Lifecycle rules apply only to events whose fingerprints matched, so a fingerprint fault is
    // reported ahead of any state fault.
    if (auto ok = state.apply(event); !ok) return ok;
    expected_previous = event.event_fingerprint_sha256;
  }

  if (ledger.head_event_sha256 != expected_previous) {
    return engine_failure("Research evidence ledger head fingerprint mismatch.");
  }
  // Checked last. It also catches edits the chain checks miss, such as an event removed from the
  // end with the ledger otherwise resealed.
  if (hash_evidence_ledger(ledger) != ledger.ledger_fingerprint_sha256) {
    return engine_failure("Research evidence ledger fingerprint mismatch.");
  }
  return {};
}

bool ledger_events_equal(std::span<const ResearchLedgerEvent> a,
                         std::span<const ResearchLedgerEvent> b) {
  // The event's equality compares all fifteen fields: texts byte for byte,
  // optional texts present-and-equal or both absent, metadata entry by entry.
  return std::ranges::equal(a, b);
}

}  // namespace quorvane
