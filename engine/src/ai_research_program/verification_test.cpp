/*
 * Exercises verify_ai_research_program_register. A two-design program is compiled once, and a
 * table of changes is applied to copies of the compiled report. Each copy is verified against the
 * same input, and the test checks the body-match flag, the verdict, the copied expected and
 * recomputed fingerprints, the side-effect flags, the receipt's self-seal and that verifying twice
 * gives an equal receipt. A second test shows that an input which compile rejects yields compile's
 * own error rather than a receipt.
 */
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ai_research_program/ai_research_program.h"
#include "ai_research_program/program_test_fixture.h"
#include "unicode/unicode.h"

namespace quorvane {
namespace {

using test::child_design;
using test::program_input;

// Re-seals a changed report so that its receipt matches its new body. A resealed case isolates the
// field comparison from the receipt check.
AiResearchProgramRegisterReport resealed(AiResearchProgramRegisterReport report) {
  return seal_program_register_receipt(std::move(report));
}

// A change to the compiled report and the verdict on the changed report.
struct MutationCase {
  const char* name;
  // Takes the report by value, so every case changes its own copy of the compiled report.
  std::function<AiResearchProgramRegisterReport(AiResearchProgramRegisterReport)> mutate;
  // Expected value of expected_report_receipt_matches_body for this case.
  bool matches_body;
  // Expected verdict; accounting_safe_to_read and the status must follow it.
  bool verified;
};

TEST(ProgramVerification, MutatedReportsAreReportedInsideTheReceipt) {
  // Two child designs give two design receipts and at least two branch receipts, which the swap
  // cases need.
  AiResearchProgramRegisterInput input = program_input({child_design(1), child_design(2)});
  const AiResearchProgramReviewNomination stored{"ANR-0000000000000002", "key-0"};
  // The nomination is copied into the input before compiling, so the review receipt names design
  // 2's branch.
  input.review_nomination = clone_review_nomination(stored);
  const auto compiled = compile_ai_research_program_register(input);
  ASSERT_TRUE(compiled.has_value()) << compiled.error().text;
  const AiResearchProgramRegisterReport& report = *compiled;

  using Report = AiResearchProgramRegisterReport;
  // Cases that change a field without resealing fail at the receipt check. Resealed cases pass the
  // receipt check but still differ from the recompiled report.
  const std::vector<MutationCase> cases = {
      {"unchanged", [](Report r) { return r; }, true, true},
      {"receipt in upper case",
       [](Report r) {
         // The hex digest keeps its value but not its bytes; the exact string compare rejects it.
         r.receipt_fingerprint_sha256 = ascii_uppercase(r.receipt_fingerprint_sha256);
         return r;
       },
       false, false},
      {"receipt emptied",
       [](Report r) {
         // An empty receipt cannot equal the body hash.
         r.receipt_fingerprint_sha256.clear();
         return r;
       },
       false, false},
      {"a count changed, not resealed",
       [](Report r) {
         // The old receipt now seals a different body, so the body match fails first.
         r.design_count += 1;
         return r;
       },
       false, false},
      {"a count changed and resealed",
       [](Report r) {
         r.design_count += 1;
         // Resealing restores the body match, but the count no longer equals the recompiled one.
         return resealed(std::move(r));
       },
       true, false},
      {"Design receipts reordered and resealed",
       [](Report r) {
         // Same members in a new order; the order-sensitive list compare catches it.
         std::swap(r.designs[0], r.designs[1]);
         return resealed(std::move(r));
       },
       true, false},
      {"branch receipts reordered and resealed",
       [](Report r) {
         std::swap(r.branches[0], r.branches[1]);
         return resealed(std::move(r));
       },
       true, false},
      {"a parent link dropped and resealed",
       [](Report r) {
         // Resets the parent link on every branch receipt, so any branch that had a parent now
         // differs.
         for (AiResearchProgramBranchReceipt& branch : r.branches) {
           branch.parent_program_branch_id.reset();
         }
         return resealed(std::move(r));
       },
       true, false},
      {"review without its branch key and resealed",
       [](Report r) {
         // Clearing one optional review identifier is enough for a mismatch.
         r.review.program_branch_key.reset();
         return resealed(std::move(r));
       },
       true, false},
      {"global register estimate changed and resealed",
       [](Report r) {
         *r.global_trial_register.measured_macro_effective_trial_count += 1e-12;
         // The tiny float shift survives resealing and is still caught by the register comparison.
         return resealed(std::move(r));
       },
       true, false},
  };
  for (const MutationCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case builds its expected report from the one compiled report.
    const Report expected = c.mutate(report);
    const auto receipt = verify_ai_research_program_register(input, expected);
    ASSERT_TRUE(receipt.has_value()) << receipt.error().text;
    EXPECT_EQ(receipt->expected_report_receipt_matches_body, c.matches_body);
    EXPECT_EQ(receipt->verified, c.verified);
    EXPECT_EQ(receipt->accounting_safe_to_read, c.verified);
    EXPECT_EQ(receipt->status, c.verified ? "verified" : "identity_mismatch");
    // Never safe for this fixture, whatever the verdict; the trailing comment attributes this to
    // pruned branches.
    EXPECT_FALSE(receipt->global_effective_trial_estimate_safe_to_use);  // pruned branches

    // Expected values are copied as handed in; the body fingerprint is always
    // that of the expected report with its receipt emptied.
    Report body = expected;
    body.receipt_fingerprint_sha256.clear();
    // Recomputes the body hash independently and checks that the receipt reports it.
    EXPECT_EQ(receipt->expected_report_body_fingerprint_sha256, hash_program_register_body(body));
    EXPECT_EQ(receipt->expected_report_receipt_sha256, expected.receipt_fingerprint_sha256);
    EXPECT_EQ(receipt->expected_design_registry_fingerprint_sha256,
              expected.design_registry_fingerprint_sha256);
    // The recomputed values equal the original compile's, since the same input is compiled again.
    EXPECT_EQ(receipt->recomputed_report_receipt_sha256, report.receipt_fingerprint_sha256);
    EXPECT_EQ(receipt->recomputed_design_registry_fingerprint_sha256,
              report.design_registry_fingerprint_sha256);
    // None of the side-effect flags may be set on any case.
    EXPECT_FALSE(receipt->creates_run || receipt->opens_holdout || receipt->writes_ledger ||
                 receipt->writes_clipboard || receipt->opens_tradingview ||
                 receipt->publishes_report || receipt->places_orders || receipt->uses_network ||
                 receipt->reads_input_files || receipt->writes_files);

    AiResearchProgramRegisterVerificationReceipt unsealed = *receipt;
    unsealed.receipt_fingerprint_sha256.clear();
    // Clearing the fingerprint and re-encoding must reproduce the stored seal exactly.
    EXPECT_EQ(receipt->receipt_fingerprint_sha256, json_fingerprint([&](JsonWriter& writer) {
                encode_program_register_verification_receipt(writer, unsealed);
              }));
    // The equality check must see the fingerprint difference.
    EXPECT_FALSE(program_register_verifications_equal(*receipt, unsealed));
    // Verifying the same pair again must give a field-for-field equal receipt, including its seal.
    EXPECT_TRUE(program_register_verifications_equal(
        *receipt, *verify_ai_research_program_register(input, expected)));
  }
}

TEST(ProgramVerification, AnInputThatCompileRejectsFailsVerification) {
  AiResearchProgramRegisterInput input = program_input({child_design(1)});
  const auto report = compile_ai_research_program_register(input);
  ASSERT_TRUE(report.has_value()) << report.error().text;
  // After the report is compiled, the input is changed so that compile rejects it; the assertion
  // below relies on that.
  input.minimum_pair_overlap = 2;
  const auto receipt = verify_ai_research_program_register(input, *report);
  ASSERT_FALSE(receipt.has_value());
  // The verification error must be the very error a direct compile of the changed input gives.
  EXPECT_EQ(receipt.error(), compile_ai_research_program_register(input).error());
}

}  // namespace
}  // namespace quorvane
