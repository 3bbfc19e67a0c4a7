/*
 * Tests the ledger summary: distinct branch counts per event kind on a varied ledger, all zeros on
 * an empty ledger, and that a ledger failing verification yields the verification error in place
 * of a summary.
 */
#include <gtest/gtest.h>

#include "research_evidence/research_evidence.h"
#include "research_evidence/testing/research_evidence_testing.h"

namespace quorvane {
namespace {

TEST(LedgerSummary, CountsDistinctBranchesPerKindOfEvent) {
  ResearchLedgerBuilder builder;
  builder.declare_hypothesis("H1");
  for (const char* branch : {"B1", "B2", "B3"}) {
    builder.propose_branch("H1", branch, sample_candidate_fingerprint(branch));
  }
  builder.prune_branch("B3", "weak");
  builder.measure_branch("B1", "run-1", "proof-1");
  builder.measure_branch("B2", "run-2", "proof-2");
  builder.select_branch("B1");
  builder.open_holdout("B1");
  // The rejection after the holdout leaves every earlier count in place, since no count is ever
  // removed.
  builder.reject_branch("B1", "failed on holdout");

  const auto summary = summarize_evidence_ledger(builder.build());
  ASSERT_TRUE(summary.has_value()) << summary.error().text;
  EXPECT_EQ(*summary, (ResearchEvidenceLedgerSummary{3, 1, 2, 1, 1}));

  // An empty ledger still verifies and yields the default, all-zero summary.
  EXPECT_EQ(summarize_evidence_ledger(ResearchLedgerBuilder().build()),
            ResearchEvidenceLedgerSummary{});
}

TEST(LedgerSummary, ReturnsTheVerificationFailure) {
  ResearchEvidenceLedger ledger = ResearchLedgerBuilder().build();
  // The head no longer matches the empty chain's start, and that verification message is what the
  // summary returns.
  ledger.head_event_sha256 = std::string(64, '1');
  EXPECT_EQ(summarize_evidence_ledger(ledger),
            engine_failure("Research evidence ledger head fingerprint mismatch."));
}

}  // namespace
}  // namespace quorvane
