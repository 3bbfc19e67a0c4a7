/*
 * Checks the ledger fingerprint functions against fingerprints computed independently, using a
 * fixed header and three events whose chain fields are filled from those constants. It also checks
 * two further points: the ledger fingerprint follows the stored schema while event fingerprints do
 * not, and both sealing and the builder reproduce the expected ledger and snapshot bytes.
 */
#include <string>

#include <gtest/gtest.h>

#include "research_evidence/research_evidence.h"
#include "research_evidence/testing/research_evidence_testing.h"

namespace quorvane {
namespace {

// The expected fingerprints below were computed outside this code base, by
// writing each fingerprint object out by hand and hashing it with sha256sum.
constexpr char kHeaderSha[] = "9a3e36467dc75d4d8210a27b146275349537bcccbb902197fb10ee1ed20d8eff";
// The fingerprint of a ledger with no events, whose head is the chain start.
constexpr char kEmptyLedgerSha[] =
    "6bf48f5ea4eda03c1be6cd0a809e112ffcb7f33545861c9b3beeeb4f8af21deb";
// Each entry has 65 characters: 64 hex digits and the terminating null. Entry i belongs to the
// event with sequence i + 1.
constexpr char kPayloadSha[3][65] = {
    "d37f20ee846457d5d3f8a62fb8181f1d3d4c2031ed3e19704ae6d70e0f1ab71e",
    "c40313a0b8be0f892e5ca234d09e89ad02ef695f65e83b00480473634e427150",
    "7ba65e608886234648752874c2d22fc56f519e19b6037fdb1832ed05faf3dbfb",
};
constexpr char kEventSha[3][65] = {
    "e5aaf0f3aa5338b834438b2b96b0fe6265df88a76f3f10925de93114e6826ea8",
    "f13ee75c4b182cc22981720db72e724d594ea7feb2fdf565fa5a02885e854970",
    "eef5294e20d38dfd362afc24538132950e7906c4ddb20dc590cd7d257e675e0e",
};
constexpr char kThreeEventLedgerSha[] =
    "0a164f5359e71336000ac22d7f5e0832f328759eb396f03385bc6f0b14fa88f6";
// The ledger that ResearchLedgerBuilder makes from golden_header when hypothesis H1 is the only
// one declared.
constexpr char kOneEventLedgerSha[] =
    "4f3d1e4872f4fc4e786d6e58910db2d9e41a1bc94d6b4f30d5f7010f71c2b3d8";
// The compact object-form snapshot of the one-event ledger: 1088 bytes.
constexpr char kOneEventSnapshotSha[] =
    "eaaaa8e27ce404461c44b8c2358a60f3c9fe21a1d620f2115ea51174f2dc56b9";

// The values are positional, so they have to follow the order in which the struct declares its
// fields.
ResearchLedgerHeaderInput golden_header() {
  return {"mission-a", "Test objective",       std::string(64, 'a'),
          "v1",        "2024-01-01T00:00:00Z", ResearchLedgerActor::Human};
}

// A hypothesis declaration; a proposal whose metadata holds a quote, a
// backslash and a non-ASCII letter, given in reverse key order; a measurement
// by the system.
std::vector<ResearchLedgerEvent> golden_events() {
  const std::string candidate(64, 'b');
  ResearchLedgerEvent declared;
  declared.event_type = ResearchLedgerEventType::HypothesisDeclared;
  declared.occurred_at = "2024-01-01T00:00:01Z";
  declared.actor = ResearchLedgerActor::Agent;
  declared.hypothesis_id = "H1";

  ResearchLedgerEvent proposed;
  proposed.event_type = ResearchLedgerEventType::BranchProposed;
  proposed.occurred_at = "2024-01-01T00:00:02Z";
  proposed.actor = ResearchLedgerActor::Agent;
  proposed.hypothesis_id = "H1";
  proposed.branch_id = "B1";
  proposed.candidate_fingerprint_sha256 = candidate;
  // zeta is inserted before alpha so that the canonical key ordering is exercised. The alpha value
  // contains "\xc3\xa9", a two-byte UTF-8 letter, along with a quote and a backslash that need
  // escaping.
  proposed.metadata.emplace("zeta", "1");
  proposed.metadata.emplace("alpha", "caf\xc3\xa9 \"x\"\\y");

  ResearchLedgerEvent measured;
  measured.event_type = ResearchLedgerEventType::BranchMeasured;
  measured.occurred_at = "2024-01-01T00:00:03Z";
  measured.actor = ResearchLedgerActor::System;
  measured.hypothesis_id = "H1";
  measured.branch_id = "B1";
  measured.candidate_fingerprint_sha256 = candidate;
  measured.run_id = "run-1";
  measured.proof_key = "pk-1";

  std::vector<ResearchLedgerEvent> events = {declared, proposed, measured};
  // Links the chain: the first event points back to kResearchLedgerChainStart, and each later
  // event points to the event fingerprint before it. For example, sequence 2 gets kEventSha[0].
  std::string previous(kResearchLedgerChainStart);
  for (std::size_t i = 0; i < events.size(); ++i) {
    // Sequences count from 1, not 0.
    events[i].sequence = i + 1;
    events[i].previous_event_sha256 = previous;
    events[i].payload_fingerprint_sha256 = kPayloadSha[i];
    events[i].event_fingerprint_sha256 = kEventSha[i];
    previous = kEventSha[i];
  }
  return events;
}

TEST(LedgerFingerprints, MatchIndependentlyComputedValues) {
  const std::vector<ResearchLedgerEvent> events = golden_events();
  EXPECT_EQ(hash_ledger_header(golden_header()), kHeaderSha);
  for (std::size_t i = 0; i < events.size(); ++i) {
    // Each payload is hashed without its chain fields; the event hash then binds it to sequence i
    // + 1 and to the predecessor stored in golden_events.
    const ResearchLedgerEventPayload payload = research_ledger_event_payload(events[i]);
    EXPECT_EQ(hash_ledger_event_payload(payload), kPayloadSha[i]) << i;
    EXPECT_EQ(hash_ledger_event(i + 1, events[i].previous_event_sha256, kPayloadSha[i], payload),
              kEventSha[i])
        << i;
  }

  // With no events, the head event fingerprint is the chain start itself.
  const ResearchEvidenceLedger empty{
      std::string(kResearchEvidenceLedgerSchema), golden_header(), kHeaderSha, {},
      std::string(kResearchLedgerChainStart),     kEmptyLedgerSha};
  EXPECT_EQ(hash_evidence_ledger(empty), kEmptyLedgerSha);
  // has_value() is verification's passing result.
  EXPECT_TRUE(verify_evidence_ledger(empty).has_value());

  // The head of the three-event ledger is the last event's fingerprint, kEventSha[2].
  const ResearchEvidenceLedger three{std::string(kResearchEvidenceLedgerSchema),
                                     golden_header(),
                                     kHeaderSha,
                                     events,
                                     kEventSha[2],
                                     kThreeEventLedgerSha};
  EXPECT_EQ(hash_evidence_ledger(three), kThreeEventLedgerSha);
  EXPECT_TRUE(verify_evidence_ledger(three).has_value());
}

TEST(LedgerFingerprints, LedgerObjectCarriesTheStoredSchemaAndEventObjectTheConstant) {
  // Changes only the stored schema and reseals. The event fingerprint must stay the same because
  // events hash the constant schema, while the ledger fingerprint must move away from the golden
  // value.
  ResearchEvidenceLedger ledger = seal_research_ledger(golden_header(), golden_events());
  const std::string event_sha = ledger.events[0].event_fingerprint_sha256;
  ledger.schema = "other";
  reseal_research_ledger(ledger);
  EXPECT_EQ(ledger.events[0].event_fingerprint_sha256, event_sha);
  EXPECT_NE(ledger.ledger_fingerprint_sha256, kThreeEventLedgerSha);
}

TEST(LedgerTestSupport, SealingReproducesTheIndependentLedgerAndSnapshotBytes) {
  // Sealing from nothing but a header and events has to fill every fingerprint field with the
  // independently computed values.
  EXPECT_EQ(
      seal_research_ledger(golden_header(), golden_events()),
      (ResearchEvidenceLedger{std::string(kResearchEvidenceLedgerSchema), golden_header(),
                              kHeaderSha, golden_events(), kEventSha[2], kThreeEventLedgerSha}));

  // Declaring one hypothesis through the builder is expected to give the ledger whose fingerprint
  // is kOneEventLedgerSha.
  ResearchLedgerBuilder builder(golden_header());
  builder.declare_hypothesis("H1");
  const ResearchEvidenceLedger ledger = builder.build();
  EXPECT_EQ(ledger.ledger_fingerprint_sha256, kOneEventLedgerSha);
  const std::string snapshot = research_ledger_snapshot_text(ledger);
  // The length and the hash together pin the snapshot's exact bytes, so any change to field order,
  // spacing or escaping fails here.
  EXPECT_EQ(snapshot.size(), 1088u);
  EXPECT_EQ(sha256_hex(snapshot), kOneEventSnapshotSha);
}

}  // namespace
}  // namespace quorvane
