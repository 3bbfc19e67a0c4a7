/*
 * Tests ledger verification and single-event checks. Small helpers turn each result into its
 * message, or an empty string on success. Each table-driven test starts from a valid builder
 * ledger or payload, applies one change and expects a single exact message. The tables pin the
 * order of checks: header, sequence, chain link, field rules, fingerprints, state machine, head,
 * and whole-ledger fingerprint. They also cover the byte bounds, the per-type field rules, every
 * lifecycle transition and the equality of events.
 */
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "research_evidence/research_evidence.h"
#include "research_evidence/testing/research_evidence_testing.h"

namespace quorvane {
namespace {

using Type = ResearchLedgerEventType;

const std::string kCandidate = sample_candidate_fingerprint("candidate-1");

// "" when the ledger verifies, else the failure's message.
std::string verify_message(const ResearchEvidenceLedger& ledger) {
  const auto result = verify_evidence_ledger(ledger);
  return result ? std::string() : result.error().text;
}

std::string check_message(const ResearchLedgerEventPayload& payload) {
  const auto result = check_research_event(payload);
  return result ? std::string() : result.error().text;
}

// Only the letters a to f are raised, so a lower-case hex fingerprint becomes the same value in
// upper case. That is enough to test the exact comparisons.
std::string upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// Hypothesis H1, branch B1 proposed and measured, branch B2 proposed.
ResearchLedgerBuilder valid_builder() {
  // The built events are, in order, 0 the declaration, 1 the proposal of B1, 2 its measurement and
  // 3 the proposal of B2. The cases below refer to them by these indices.
  ResearchLedgerBuilder builder;
  builder.declare_hypothesis("H1");
  builder.propose_branch("H1", "B1", kCandidate);
  builder.measure_branch("B1", "run-1", "proof-1");
  builder.propose_branch("H1", "B2", sample_candidate_fingerprint("candidate-2"));
  return builder;
}

TEST(VerifyLedger, AcceptsValidLedgersWithAndWithoutEvents) {
  EXPECT_EQ(verify_message(ResearchLedgerBuilder().build()), "");
  EXPECT_EQ(verify_message(valid_builder().build()), "");
}

TEST(VerifyLedger, ReportsTheFirstFailingLedgerCheck) {
  struct Case {
    const char* name;
    std::function<void(ResearchEvidenceLedger&)> change;
    // Without a reseal, the stored fingerprints stay stale, so the change also trips whatever
    // fingerprint covers it.
    bool reseal;  // recompute every fingerprint after the change
    const char* message;
  };
  // Each case breaks one thing. Cases named "before" break two, to show which check is reported
  // first.
  const Case cases[] = {
      {"schema", [](auto& l) { l.schema += " "; }, true,
       "Research evidence ledger schema is not supported."},
      {"mission blank", [](auto& l) { l.header.mission_id = " \t\xe3\x80\x80"; }, true,
       "Research ledger mission ID is empty or too long."},
      {"objective empty", [](auto& l) { l.header.objective = ""; }, true,
       "Research ledger objective is empty or too long."},
      {"dataset short", [](auto& l) { l.header.dataset_fingerprint_sha256.pop_back(); }, true,
       "Research ledger dataset fingerprint must be SHA-256."},
      {"protocol long", [](auto& l) { l.header.protocol_version = std::string(2049, 'v'); }, true,
       "Research ledger protocol version is empty or too long."},
      {"created blank", [](auto& l) { l.header.created_at = "  "; }, true,
       "Research ledger creation timestamp is empty or too long."},
      {"header rule before fingerprint", [](auto& l) { l.header.objective = ""; }, false,
       "Research ledger objective is empty or too long."},
      {"header changed", [](auto& l) { l.header.objective = "Other"; }, false,
       "Research evidence ledger header fingerprint mismatch."},
      {"header sha upper case",
       [](auto& l) { l.header_fingerprint_sha256 = upper(l.header_fingerprint_sha256); }, false,
       "Research evidence ledger header fingerprint mismatch."},
      {"first sequence 0", [](auto& l) { l.events[0].sequence = 0; }, false,
       "Research evidence ledger sequence is not contiguous."},
      {"sequence gap", [](auto& l) { l.events[2].sequence = 4; }, false,
       "Research evidence ledger sequence is not contiguous."},
      {"first predecessor",
       [](auto& l) { l.events[0].previous_event_sha256 = std::string(64, '1'); }, false,
       "Research evidence ledger chain predecessor mismatch."},
      {"later predecessor",
       [](auto& l) { l.events[2].previous_event_sha256 = l.events[0].event_fingerprint_sha256; },
       false, "Research evidence ledger chain predecessor mismatch."},
      {"field rule before payload fingerprint", [](auto& l) { l.events[1].reason = ""; }, false,
       "Research ledger reason is empty or too long."},
      {"payload changed", [](auto& l) { l.events[1].metadata["k"] = "v"; }, false,
       "Research evidence ledger event payload fingerprint mismatch."},
      {"payload sha upper case",
       [](auto& l) {
         // The payload fingerprint is compared exactly, although candidate fingerprints may be
         // upper case.
         l.events[1].payload_fingerprint_sha256 = upper(l.events[1].payload_fingerprint_sha256);
       },
       false, "Research evidence ledger event payload fingerprint mismatch."},
      {"event sha upper case",
       [](auto& l) {
         l.events[3].event_fingerprint_sha256 = upper(l.events[3].event_fingerprint_sha256);
       },
       false, "Research evidence ledger event fingerprint mismatch."},
      {"event fingerprint before state machine",
       [](auto& l) {
         // B2 is only proposed, so selecting it would break a transition rule. The reseal makes
         // every fingerprint valid, and the forged event fingerprint then shows that fingerprints
         // are checked before the state machine.
         l.events[3].event_type = Type::BranchSelected;
         reseal_research_ledger(l);
         l.events[3].event_fingerprint_sha256 = std::string(64, 'e');
       },
       false, "Research evidence ledger event fingerprint mismatch."},
      {"head", [](auto& l) { l.head_event_sha256 = upper(l.head_event_sha256); }, false,
       "Research evidence ledger head fingerprint mismatch."},
      {"head of empty ledger",
       [](auto& l) {
         l.events.clear();
         reseal_research_ledger(l);
         // An empty ledger's head must equal the chain start. Any other value fails.
         l.head_event_sha256 = std::string(64, '1');
       },
       false, "Research evidence ledger head fingerprint mismatch."},
      {"ledger sha upper case",
       [](auto& l) { l.ledger_fingerprint_sha256 = upper(l.ledger_fingerprint_sha256); }, false,
       "Research evidence ledger fingerprint mismatch."},
      {"event count",
       [](auto& l) {
         // The last event is dropped and everything resealed, but the old ledger fingerprint is
         // restored, so only the whole-ledger check can notice.
         const std::string sha = l.ledger_fingerprint_sha256;
         l.events.pop_back();
         reseal_research_ledger(l);
         l.ledger_fingerprint_sha256 = sha;
       },
       false, "Research evidence ledger fingerprint mismatch."},
  };
  for (const Case& c : cases) {
    // A fresh ledger per case keeps the changes from leaking between cases.
    ResearchEvidenceLedger ledger = valid_builder().build();
    c.change(ledger);
    if (c.reseal) reseal_research_ledger(ledger);
    EXPECT_EQ(verify_message(ledger), c.message) << c.name;
  }
}

// A payload of `type` that carries the three branch identities and nothing
// else.
ResearchLedgerEventPayload identities_payload(Type type) {
  // The payload goes through a full event, so its timestamp and other defaults come from
  // make_research_ledger_event.
  return research_ledger_event_payload(make_research_ledger_event(type, "H1", "B1", kCandidate));
}

TEST(CheckResearchEvent, AppliesTheFieldsRequiredAndForbiddenByEachType) {
  constexpr char kIdentities[] =
      "A research branch event requires hypothesis, branch and candidate identities.";
  constexpr char kDeclaration[] =
      "A hypothesis declaration requires a hypothesis ID and no branch ID.";
  constexpr char kProposalProof[] = "A proposed branch cannot already claim a proof.";
  constexpr char kPruneReason[] = "A pruned branch requires an explicit reason.";
  constexpr char kPruneProof[] = "A branch pruned before backtest cannot claim a proof.";
  constexpr char kMeasureProof[] = "A measured branch requires both Run ID and ProofKey.";
  constexpr char kEndReason[] = "A rejected or canceled branch requires an explicit reason.";
  using P = ResearchLedgerEventPayload;
  struct Case {
    Type type;
    std::function<void(P&)> change;
    const char* message;
  };
  // These helpers each remove one identity, or add the reason that prune, reject and cancel need.
  const auto none = [](P&) {};
  const auto no_hypothesis = [](P& p) { p.hypothesis_id.reset(); };
  const auto no_branch = [](P& p) { p.branch_id.reset(); };
  const auto no_candidate = [](P& p) { p.candidate_fingerprint_sha256.reset(); };
  const auto reason = [](P& p) { p.reason = "why"; };
  const Case cases[] = {
      {Type::HypothesisDeclared, no_branch, ""},
      {Type::HypothesisDeclared, none, kDeclaration},
      {Type::HypothesisDeclared,
       [](P& p) {
         // The timestamp is set because it is checked first. Without it, the case would stop
         // before reaching the declaration rule.
         p = P();
         p.occurred_at = "t";
       },
       kDeclaration},
      {Type::HypothesisDeclared,
       [](P& p) {
         p.branch_id.reset();
         // A declaration forbids only a branch ID, so these extra fields pass.
         p.parent_branch_id = p.run_id = p.proof_key = p.reason = "x";
       },
       ""},
      {Type::BranchProposed, none, ""},
      {Type::BranchProposed, no_hypothesis, kIdentities},
      {Type::BranchProposed, no_branch, kIdentities},
      {Type::BranchProposed, no_candidate, kIdentities},
      {Type::BranchProposed, [](P& p) { p.run_id = "run"; }, kProposalProof},
      {Type::BranchProposed, [](P& p) { p.proof_key = "proof"; }, kProposalProof},
      {Type::BranchProposed, [](P& p) { p.parent_branch_id = p.reason = "x"; }, ""},
      {Type::BranchPrunedBeforeBacktest, reason, ""},
      {Type::BranchPrunedBeforeBacktest, no_candidate, kIdentities},
      {Type::BranchPrunedBeforeBacktest, [](P& p) { p.run_id = "run"; }, kPruneReason},
      {Type::BranchPrunedBeforeBacktest, [](P& p) { p.reason = p.proof_key = "x"; }, kPruneProof},
      {Type::BranchMeasured, [](P& p) { p.run_id = p.proof_key = p.parent_branch_id = "x"; }, ""},
      {Type::BranchMeasured, [](P& p) { p.run_id = "run"; }, kMeasureProof},
      {Type::BranchMeasured, [](P& p) { p.proof_key = "proof"; }, kMeasureProof},
      {Type::BranchMeasured,
       [](P& p) {
         p.candidate_fingerprint_sha256.reset();
         p.run_id = "r";
       },
       kIdentities},
      {Type::BranchSelected, none, ""},
      {Type::BranchSelected, no_branch, kIdentities},
      {Type::HoldoutOpened, none, ""},
      {Type::HoldoutOpened, no_hypothesis, kIdentities},
      {Type::BranchRejected, reason, ""},
      {Type::BranchRejected, none, kEndReason},
      {Type::BranchCanceled, reason, ""},
      {Type::BranchCanceled, none, kEndReason},
      {Type::BranchCanceled, no_hypothesis, kIdentities},
  };
  // The type is assigned after the change, so a change that resets the whole payload still gets
  // the case's type.
  for (const Case& c : cases) {
    P payload = identities_payload(c.type);
    c.change(payload);
    payload.event_type = c.type;
    // Each type may have several cases, so the type name alone labels a failure.
    EXPECT_EQ(check_message(payload), c.message) << research_ledger_event_type_name(c.type);
  }
}

TEST(CheckResearchEvent, BoundsTextsAndMetadataByBytes) {
  using P = ResearchLedgerEventPayload;
  struct Case {
    const char* name;
    std::function<void(P&)> change;
    const char* message;
  };
  const std::string e_acute = "\xc3\xa9";
  std::string two_byte_2048;
  // 1024 copies of a two-byte letter make exactly 2048 bytes, the limit for a ledger text.
  for (int i = 0; i < 1024; ++i) two_byte_2048 += e_acute;
  const auto entries = [](int count) {
    ResearchLedgerMetadata metadata;
    // The keys are numbered from 100 so they stay distinct and equal in length. Values are empty,
    // which is allowed.
    for (int i = 0; i < count; ++i) metadata.emplace("key-" + std::to_string(100 + i), "");
    return metadata;
  };
  const Case cases[] = {
      {"time 2048", [](P& p) { p.occurred_at = std::string(2048, 't'); }, ""},
      {"time 2049", [](P& p) { p.occurred_at = std::string(2049, 't'); },
       "Research ledger event timestamp is empty or too long."},
      {"two-byte letters, 2048 bytes", [&](P& p) { p.reason = two_byte_2048; }, ""},
      {"two-byte letters, 2049 bytes", [&](P& p) { p.reason = two_byte_2048 + "x"; },
       "Research ledger reason is empty or too long."},
      {"spaces only", [](P& p) { p.branch_id = "   "; },
       "Research ledger branch ID is empty or too long."},
      {"empty", [](P& p) { p.run_id = ""; }, "Research ledger Run ID is empty or too long."},
      {"surrounding spaces", [](P& p) { p.hypothesis_id = " a "; }, ""},
      {"parent", [](P& p) { p.parent_branch_id = "\n"; },
       "Research ledger parent branch ID is empty or too long."},
      {"proof key", [](P& p) { p.proof_key = ""; },
       "Research ledger ProofKey is empty or too long."},
      {"hypothesis before reason",
       [](P& p) {
         p.hypothesis_id = "";
         p.reason = "";
       },
       "Research ledger hypothesis ID is empty or too long."},
      {"candidate upper case", [](P& p) { p.candidate_fingerprint_sha256 = std::string(64, 'F'); },
       ""},
      {"candidate 63", [](P& p) { p.candidate_fingerprint_sha256 = std::string(63, 'a'); },
       "Research ledger candidate fingerprint must be SHA-256."},
      {"candidate g", [](P& p) { p.candidate_fingerprint_sha256 = std::string(63, 'a') + "g"; },
       "Research ledger candidate fingerprint must be SHA-256."},
      {"candidate before texts",
       [](P& p) {
         p.candidate_fingerprint_sha256 = "";
         p.hypothesis_id = "";
       },
       "Research ledger candidate fingerprint must be SHA-256."},
      {"64 entries", [&](P& p) { p.metadata = entries(64); }, ""},
      {"65 entries", [&](P& p) { p.metadata = entries(65); },
       "A research event cannot contain more than 64 metadata fields."},
      {"65 entries before bad key",
       [&](P& p) {
         p.metadata = entries(64);
         p.metadata[" "] = "";
       },
       "A research event cannot contain more than 64 metadata fields."},
      {"key 128", [](P& p) { p.metadata[std::string(128, 'k')] = "v"; }, ""},
      {"key 129", [](P& p) { p.metadata[std::string(129, 'k')] = "v"; },
       "A research event metadata key is empty or too long."},
      {"key white space", [](P& p) { p.metadata["\t\xc2\xa0"] = "v"; },
       "A research event metadata key is empty or too long."},
      {"value empty", [](P& p) { p.metadata["k"] = ""; }, ""},
      {"value 2048", [](P& p) { p.metadata["k"] = std::string(2048, 'v'); }, ""},
      {"value 2049", [](P& p) { p.metadata["k"] = std::string(2049, 'v'); },
       "A research event metadata value is too long."},
      {"first entry in key order decides",
       [](P& p) {
         p.metadata["a"] = std::string(2049, 'v');
         p.metadata[std::string(129, 'b')] = "";
       },
       "A research event metadata value is too long."},
      {"metadata before time",
       [](P& p) {
         p.metadata[""] = "";
         p.occurred_at = "";
       },
       "Research ledger event timestamp is empty or too long."},
      {"metadata before candidate",
       [](P& p) {
         p.metadata[""] = "";
         p.candidate_fingerprint_sha256 = "";
       },
       "A research event metadata key is empty or too long."},
      {"texts before type rules",
       [](P& p) {
         p.reason = " ";
         p.run_id = "run";
       },
       "Research ledger reason is empty or too long."},
  };
  // A selection requires only the three identities, so every other field can be changed freely and
  // only the bound under test fails.
  for (const Case& c : cases) {
    P payload = identities_payload(Type::BranchSelected);
    c.change(payload);
    EXPECT_EQ(check_message(payload), c.message) << c.name;
  }
}

TEST(VerifyLedger, HashesTextsAsStoredWithTheirSpaces) {
  ResearchLedgerBuilder builder;
  // The spaces are kept: the text is not blank, so it passes the text check as stored.
  builder.declare_hypothesis(" H1 ");
  const ResearchEvidenceLedger spaced = builder.build();
  EXPECT_EQ(verify_message(spaced), "");
  // Editing the stored ID and rebuilding changes the payload fingerprint. Texts are therefore
  // hashed exactly as stored, not trimmed.
  builder.events()[0].hypothesis_id = "H1";
  EXPECT_NE(builder.build().events[0].payload_fingerprint_sha256,
            spaced.events[0].payload_fingerprint_sha256);
}

// The events that bring branch B1 of hypothesis H1 into `state`.
void reach_state(ResearchLedgerBuilder& builder, Type state) {
  builder.declare_hypothesis("H1");
  builder.propose_branch("H1", "B1", kCandidate);
  // Pruning and canceling apply straight from proposed. Every other state needs a measurement
  // first.
  switch (state) {
    case Type::BranchPrunedBeforeBacktest: builder.prune_branch("B1", "weak"); return;
    case Type::BranchCanceled: builder.cancel_branch("B1", "stop"); return;
    case Type::BranchProposed: return;
    default: break;
  }
  builder.measure_branch("B1", "run-1", "proof-1");
  if (state == Type::BranchRejected) builder.reject_branch("B1", "poor");
  if (state == Type::BranchSelected || state == Type::HoldoutOpened) builder.select_branch("B1");
  if (state == Type::HoldoutOpened) builder.open_holdout("B1");
}

TEST(VerifyLedger, MovesBranchesOnlyAlongAllowedTransitions) {
  // The seven states combined with the seven next event types give 49 ledgers.
  const std::vector<Type> states = {Type::BranchProposed,
                                    Type::BranchMeasured,
                                    Type::BranchSelected,
                                    Type::HoldoutOpened,
                                    Type::BranchPrunedBeforeBacktest,
                                    Type::BranchRejected,
                                    Type::BranchCanceled};
  struct Allowed {
    Type from;
    std::vector<Type> to;
  };
  const Allowed allowed[] = {
      {Type::BranchProposed,
       {Type::BranchPrunedBeforeBacktest, Type::BranchMeasured, Type::BranchCanceled}},
      {Type::BranchMeasured, {Type::BranchSelected, Type::BranchRejected, Type::BranchCanceled}},
      {Type::BranchSelected, {Type::HoldoutOpened, Type::BranchRejected, Type::BranchCanceled}},
      {Type::HoldoutOpened, {Type::BranchRejected}},
  };
  const Type next_types[] = {Type::BranchProposed, Type::BranchPrunedBeforeBacktest,
                             Type::BranchMeasured, Type::BranchSelected,
                             Type::HoldoutOpened,  Type::BranchRejected,
                             Type::BranchCanceled};
  for (const Type from : states) {
    for (const Type to : next_types) {
      ResearchLedgerBuilder builder;
      reach_state(builder, from);
      ResearchLedgerEvent& event =
          builder.add_event(make_research_ledger_event(to, "H1", "B1", kCandidate));
      // Every new event gets a reason, so pruned, rejected and canceled events pass their field
      // rules and reach the state machine.
      event.reason = "because";
      if (to == Type::BranchMeasured) {
        event.run_id = "run-2";
        event.proof_key = "proof-2";
        // A measured event needs both proof values. Its reason is removed, though it would be
        // allowed.
        event.reason.reset();
      }
      // A proposal may carry a reason too. The reset keeps this event to its required fields.
      if (to == Type::BranchProposed) event.reason.reset();

      std::string expected = "Research branch state transition is not allowed.";
      // A second proposal of B1 fails the duplicate check, which runs before the transition check
      // in every state.
      if (to == Type::BranchProposed) expected = "A research branch cannot be proposed twice.";
      for (const Allowed& a : allowed) {
        // An allowed pair expects success. The table mirrors the transitions the verifier permits.
        if (a.from == from && std::find(a.to.begin(), a.to.end(), to) != a.to.end()) expected = "";
      }
      EXPECT_EQ(verify_message(builder.build()), expected)
          << research_ledger_event_type_name(from) << " -> " << research_ledger_event_type_name(to);
    }
  }
}

TEST(VerifyLedger, TracksHypothesesBranchesAndCandidatesInOrder) {
  const std::string other = sample_candidate_fingerprint("candidate-2");
  struct Case {
    const char* name;
    std::function<void(ResearchLedgerBuilder&)> build;
    const char* message;
  };
  const Case cases[] = {
      {"declared twice",
       [](auto& b) {
         b.declare_hypothesis("H1");
         b.declare_hypothesis("H1");
       },
       "A research hypothesis cannot be declared twice."},
      {"hypothesis declared only later",
       [](auto& b) {
         b.propose_branch("H1", "B1", kCandidate);
         b.declare_hypothesis("H1");
       },
       "A research branch references an undeclared hypothesis."},
      {"hypotheses compare exactly",
       [](auto& b) {
         b.declare_hypothesis("H1");
         b.propose_branch("h1", "B1", kCandidate);
       },
       "A research branch references an undeclared hypothesis."},
      {"undeclared hypothesis before untracked branch",
       [](auto& b) {
         b.declare_hypothesis("H1");
         // H2 is never declared and B9 is never proposed, and the hypothesis check is the one
         // reported.
         b.add_event(make_research_ledger_event(Type::BranchSelected, "H2", "B9", kCandidate));
       },
       "A research branch references an undeclared hypothesis."},
      {"untracked branch",
       [](auto& b) {
         b.declare_hypothesis("H1");
         b.add_event(make_research_ledger_event(Type::BranchSelected, "H1", "B9", kCandidate));
       },
       "A branch event references an untracked branch."},
      {"proposed again after cancel",
       [](auto& b) {
         reach_state(b, Type::BranchCanceled);
         b.propose_branch("H1", "B1", kCandidate);
       },
       "A research branch cannot be proposed twice."},
      {"repeated proposal before parent",
       [](auto& b) {
         reach_state(b, Type::BranchProposed);
         // Both the duplicate and the self-parent rule apply here. The duplicate check runs first.
         b.propose_branch("H1", "B1", kCandidate, "B1");
       },
       "A research branch cannot be proposed twice."},
      {"parent is the branch itself",
       [](auto& b) {
         b.declare_hypothesis("H1");
         b.propose_branch("H1", "B1", kCandidate, "B1");
       },
       "A parent branch must already exist and differ from its child."},
      {"parent proposed later",
       [&](auto& b) {
         b.declare_hypothesis("H1");
         // B1 is proposed only after B2 names it, so at B2's proposal the parent is untracked.
         b.propose_branch("H1", "B2", other, "B1");
         b.propose_branch("H1", "B1", kCandidate);
       },
       "A parent branch must already exist and differ from its child."},
      {"parent already rejected",
       [&](auto& b) {
         reach_state(b, Type::BranchRejected);
         // A parent in a final state still counts as existing.
         b.propose_branch("H1", "B2", other, "B1");
       },
       ""},
      {"candidate changed",
       [&](auto& b) {
         reach_state(b, Type::BranchProposed);
         // The returned event is edited after it is added, so only the candidate differs from the
         // proposal.
         b.measure_branch("B1", "run", "proof").candidate_fingerprint_sha256 = other;
       },
       "A branch candidate fingerprint changed after proposal."},
      {"candidate changed before transition",
       [&](auto& b) {
         reach_state(b, Type::BranchProposed);
         // Selecting a proposed branch would also break a transition rule, but the candidate check
         // comes first.
         b.select_branch("B1").candidate_fingerprint_sha256 = other;
       },
       "A branch candidate fingerprint changed after proposal."},
      {"upper-case candidate repeated exactly",
       [](auto& b) {
         b.declare_hypothesis("H1");
         b.propose_branch("H1", "B1", std::string(64, 'C'));
         b.measure_branch("B1", "run", "proof");
       },
       ""},
      {"upper-case candidate lower-cased later",
       [](auto& b) {
         b.declare_hypothesis("H1");
         b.propose_branch("H1", "B1", std::string(64, 'C'));
         // Both spellings pass the SHA-256 form check, yet they differ as bytes, so the candidate
         // counts as changed.
         b.measure_branch("B1", "run", "proof").candidate_fingerprint_sha256 = std::string(64, 'c');
       },
       "A branch candidate fingerprint changed after proposal."},
      {"selected under another declared hypothesis",
       [](auto& b) {
         reach_state(b, Type::BranchMeasured);
         b.declare_hypothesis("H2");
         // Any declared hypothesis passes. The branch is not tied to the hypothesis it was
         // proposed under.
         b.select_branch("B1").hypothesis_id = "H2";
       },
       ""},
  };
  for (const Case& c : cases) {
    ResearchLedgerBuilder builder;
    c.build(builder);
    EXPECT_EQ(verify_message(builder.build()), c.message) << c.name;
  }
}

TEST(LedgerEventsEqual, ComparesEveryFieldInOrder) {
  // Events are copied out so each case can change its own copy.
  const std::vector<ResearchLedgerEvent> events = valid_builder().build().events;
  struct Case {
    const char* name;
    std::function<void(std::vector<ResearchLedgerEvent>&)> change;
    bool equal;
  };
  const Case cases[] = {
      {"same", [](auto&) {}, true},
      {"metadata value", [](auto& e) { e[1].metadata["k"] = "w"; }, false},
      {"reason present", [](auto& e) { e[3].reason = "r"; }, false},
      {"empty reason is present", [](auto& e) { e[3].reason = ""; }, false},
      {"shorter", [](auto& e) { e.pop_back(); }, false},
      {"reordered", [](auto& e) { std::swap(e[1], e[3]); }, false},
      {"sequence", [](auto& e) { e[0].sequence = 7; }, false},
  };
  std::vector<ResearchLedgerEvent> base = events;
  // The base gives event 1 a metadata entry, so the metadata case changes an existing value.
  base[1].metadata["k"] = "v";
  for (const Case& c : cases) {
    std::vector<ResearchLedgerEvent> changed = base;
    c.change(changed);
    EXPECT_EQ(ledger_events_equal(base, changed), c.equal) << c.name;
    // Both argument orders are compared, so equality must also hold or fail symmetrically.
    EXPECT_EQ(ledger_events_equal(changed, base), c.equal) << c.name;
  }
  // Two empty spans compare equal.
  EXPECT_TRUE(ledger_events_equal({}, {}));
}

}  // namespace
}  // namespace quorvane
