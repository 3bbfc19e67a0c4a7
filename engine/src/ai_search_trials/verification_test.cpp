/*
 * Tests the register verifier. A table of cases alters either the input before compiling or the
 * expected report after it. Each case then checks the receipt's flags, its copied and recomputed
 * fingerprints, its own seal and that a second run gives the same bytes. Two further tests check
 * that input which fails to compile comes back as an error rather than a mismatch, and that
 * optional and nested floats compare as numbers, with NaN never equal. test::valid_input supplies
 * the baseline register each case starts from.
 */
#include <algorithm>
#include <cctype>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "ai_search_trials/ai_search_trials.h"
#include "ai_search_trials/trial_test_fixture.h"

namespace quorvane {
namespace {

using Input = AiSearchTrialRegisterInput;
using Report = AiSearchTrialRegisterReport;

// Seals the way the verifier does: empty the seal, then fingerprint. An edited report then passes
// the receipt-matches-body check again, and only the field comparison can fail.
void reseal(Report& report) {
  report.receipt_fingerprint_sha256.clear();
  report.receipt_fingerprint_sha256 = fingerprint_trial_register_report(report);
}

// The record-order canonical text of a receipt, whose SHA-256 the verifier stores as the receipt's
// own seal.
std::string receipt_text(const AiSearchTrialRegisterVerificationReceipt& receipt) {
  std::string text;
  CanonicalWriter writer(text);
  encode_trial_register_verification_receipt(writer, receipt);
  return text;
}

TEST(TrialRegisterVerification, ReportsMismatchesInsideTheReceipt) {
  struct Case {
    const char* name;
    void (*mutate_input)(Input&);  // before the expected report is built
    void (*mutate_report)(Report&);
    bool matches_body;
    bool verified;
    bool estimate_safe;
  };
  const Case cases[] = {
      {"unchanged", nullptr, nullptr, true, true, true},
      {"edited limitation, resealed", nullptr,
       [](Report& r) {
         // Resealed, so the body check passes, but the limitation no longer equals the recomputed
         // one and verified is false.
         r.limitation += " Edited.";
         reseal(r);
       },
       true, false, false},
      {"edited count, not resealed", nullptr, [](Report& r) { r.measured_observation_count += 1; },
       false, false, false},
      {"one receipt digit in upper case", nullptr,
       [](Report& r) {
         // Only the case of one hex digit changes. The verifier's exact string compare treats this
         // as a different seal, so matches_body is false.
         std::string& receipt = r.receipt_fingerprint_sha256;
         // Relies on the fixture's seal holding at least one digit a-f for the iterator to land on
         // a character.
         auto letter = std::find_if(receipt.begin(), receipt.end(),
                                    [](char c) { return c >= 'a' && c <= 'f'; });
         *letter = static_cast<char>(std::toupper(static_cast<unsigned char>(*letter)));
       },
       false, false, false},
      {"branches reordered, resealed", nullptr,
       [](Report& r) {
         // The same branches in swapped order. The index-wise comparison fails even after
         // resealing.
         std::swap(r.branches[0], r.branches[1]);
         reseal(r);
       },
       true, false, false},
      {"no estimate: verified but not safe to use",
       [](Input& in) {
         // With these two constant series, the case expects a verified receipt whose estimate flag
         // is still false.
         in.branches[0].measured_training_returns = std::vector<double>{1.0, 1.0, 1.0};
         in.branches[1].measured_training_returns = std::vector<double>{2.0, 2.0, 2.0};
       },
       nullptr, true, true, false},
  };
  for (const Case& c : cases) {
    Input input = test::valid_input();
    if (c.mutate_input) c.mutate_input(input);
    // Compiled after the input mutation, so the expected report and the verifier's rebuild start
    // from the same input.
    const auto built = compile_ai_search_trial_register(input);
    ASSERT_TRUE(built.has_value()) << c.name << ": " << built.error().text;
    Report expected = *built;
    // Applied after compiling, so only the expected report differs from what the verifier
    // recomputes.
    if (c.mutate_report) c.mutate_report(expected);

    const auto receipt = verify_ai_search_trial_register(input, expected);
    ASSERT_TRUE(receipt.has_value()) << c.name << ": " << receipt.error().text;
    EXPECT_EQ(receipt->expected_report_receipt_matches_body, c.matches_body) << c.name;
    EXPECT_EQ(receipt->verified, c.verified) << c.name;
    // accounting_safe_to_read mirrors verified in every case.
    EXPECT_EQ(receipt->accounting_safe_to_read, c.verified) << c.name;
    EXPECT_EQ(receipt->measured_effective_trial_estimate_safe_to_use, c.estimate_safe) << c.name;
    EXPECT_EQ(receipt->status, c.verified ? "verified" : "identity_mismatch") << c.name;

    // Copied as handed in; the body fingerprint is always computed afresh.
    EXPECT_EQ(receipt->expected_report_receipt_sha256, expected.receipt_fingerprint_sha256)
        << c.name;
    // The body fingerprint is computed here the same way the verifier does it, independently of
    // the seal the report carries.
    Report body = expected;
    body.receipt_fingerprint_sha256.clear();
    EXPECT_EQ(receipt->expected_report_body_fingerprint_sha256,
              fingerprint_trial_register_report(body))
        << c.name;
    // Recomputed fields come from the unmutated compile, whatever was done to the expected report.
    EXPECT_EQ(receipt->recomputed_report_receipt_sha256, built->receipt_fingerprint_sha256)
        << c.name;
    EXPECT_EQ(receipt->recomputed_branch_registry_fingerprint_sha256,
              built->branch_registry_fingerprint_sha256)
        << c.name;

    // Sealed: the own fingerprint reproduces, and a second run gives the same bytes.
    AiSearchTrialRegisterVerificationReceipt unsealed = *receipt;
    unsealed.receipt_fingerprint_sha256.clear();
    // The seal must be the SHA-256 of the receipt's canonical text with the seal field empty.
    EXPECT_EQ(sha256_hex(receipt_text(unsealed)), receipt->receipt_fingerprint_sha256) << c.name;
    const auto again = verify_ai_search_trial_register(input, expected);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(receipt_text(*again), receipt_text(*receipt)) << c.name;
    // The encoder writes this key with false; it is checked as a literal substring of the
    // canonical text.
    EXPECT_NE(receipt_text(*receipt).find(R"("opensTradingview":false,)"), std::string::npos);
  }
}

TEST(TrialRegisterVerification, InvalidInputIsAnErrorNotAMismatch) {
  const auto built = compile_ai_search_trial_register(test::valid_input());
  ASSERT_TRUE(built.has_value());
  Input input = test::valid_input();
  // The fixture's first branch has id br-a, so this makes it its own parent and compiling fails.
  input.branches[0].parent_branch_id = "br-a";
  const auto receipt = verify_ai_search_trial_register(input, *built);
  // The compile error propagates out of the verifier instead of producing an identity_mismatch
  // receipt.
  ASSERT_FALSE(receipt.has_value());
  EXPECT_EQ(receipt.error(), EngineError::parse("AI search branches cannot be their own parent."));
}

TEST(TrialRegisterVerification, FloatsCompareAsNumbers) {
  const auto built = compile_ai_search_trial_register(test::valid_input());
  ASSERT_TRUE(built.has_value());
  const double nan = std::numeric_limits<double>::quiet_NaN();

  Report a = *built;
  Report b = *built;
  // 0.0 and -0.0 are equal as doubles even though their float texts differ ("0.0" and "-0.0").
  a.global_macro_effective_trial_count = 0.0;
  b.global_macro_effective_trial_count = -0.0;
  EXPECT_TRUE(trial_register_reports_equal(a, b));
  // An absent value against a present one is unequal.
  b.global_macro_effective_trial_count.reset();
  EXPECT_FALSE(trial_register_reports_equal(a, b));
  a.global_macro_effective_trial_count = nan;
  b.global_macro_effective_trial_count = nan;
  // NaN is unequal to itself, so a report holding NaN never equals even its own copy.
  EXPECT_FALSE(trial_register_reports_equal(a, b));

  std::vector<AiSearchTrialBranchReceipt> x = built->branches;
  std::vector<AiSearchTrialBranchReceipt> y = built->branches;
  EXPECT_TRUE(trial_branch_receipts_equal(x, y));
  // Relies on branch 0 carrying inner evidence. The nested count follows the same numeric rule.
  x[0].inner_trial_evidence->effective_trial_count = nan;
  y[0].inner_trial_evidence->effective_trial_count = nan;
  EXPECT_FALSE(trial_branch_receipts_equal(x, y));
  y.pop_back();
  // The lengths differ, so the comparison returns before any element is compared.
  EXPECT_FALSE(trial_branch_receipts_equal(built->branches, y));
}

}  // namespace
}  // namespace quorvane
