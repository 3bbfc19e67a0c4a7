/*
 * Checks the trial register compiler end to end. A golden input is built in a messy form and a
 * clean form, and each must compile to a report whose fingerprints match fixed hand-derived
 * values; verifying that report must also yield a fixed receipt. Further tests run variants of the
 * shared fixture through compile_ai_search_trial_register and check four things: the status and
 * count fields, which fingerprints a seed or actor change reaches, that branch order does not
 * matter, and that an invalid input fails with the validation text. input_text and report_text
 * write the canonical text of an input or report, so tests can compare or search it.
 */
#include <limits>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "ai_search_trials/ai_search_trials.h"
#include "ai_search_trials/trial_test_fixture.h"

namespace quorvane {
namespace {

using test::hex64;

// The golden register: two opposite measured series (correlation -1, so the
// estimate is 2.0) and one pruned child. Every fingerprint below was derived
// without this code: the canonical texts were written out by hand, key by key,
// and hashed with `printf '%s' '<text>' | sha256sum`; the sorted form with
// Python's json.dumps(sort_keys=True, separators=(',', ':'), ensure_ascii=False)
// over the hand-written report text. The measured branch br-a, for example, is
// {"branchId":"br-a","branchKey":"key-a","parentBranchId":null,
//  "hypothesisFingerprintSha256":"aaaa…","executionFingerprintSha256":"1111…",
//  "family":"momentum","seed":42,"actor":"human","disposition":"measure",
//  "pruneReason":null,"pruneEvidence":null,"measuredTrainingObservationCount":3,
//  "trainingReturnSeriesFingerprintSha256":"<sha256 of [0.5,-0.25,1.0]>",
//  "proofReceiptSha256":"dddd…","innerTrialEvidence":{"rawTrialCount":1,
//  "effectiveTrialCount":1.0,"effectiveTrialCountStatus":"complete",
//  "effectiveTrialCountMethod":"m1","researchEvidenceReceiptSha256":"0000…"},
//  "holdoutUsedForSelection":false,"branchReceiptFingerprintSha256":""}
constexpr char kGoldenContract[] =
    "ca7121a6f1a79ece25d36ed9add783c7cbfdc996124e6850d204af2669d09c02";
// Fingerprint of br-a's training return series. The report holds it at branch index 0 because
// validation sorts branches by key.
constexpr char kGoldenSeriesA[] =
    "140ad372e6d0afb7c0bba13e2ff36f0ea4eef49f3e27d67c0c4550b94a017753";
constexpr char kGoldenMatrix[] = "677336b05b9a839fd24767d0e461076fcfc070a726ba7b6eef7451d04d6d95a6";
constexpr char kGoldenBranchA[] =
    "850c67586fe2472933168b6d7e8f71c37a94d25940a0b599a4e9ec1183f4a9fe";
constexpr char kGoldenBranchC[] =
    "b5d777dff2019e0b9620b0d551a69c3ed72b60e59f1d1cb2d94fce3a30dd3ff0";
constexpr char kGoldenRegistry[] =
    "96266bcbf810b57050aec48b4de7ea50ad92495781bcff49451d03782ef70c4b";
constexpr char kGoldenEstimate[] =
    "ebe69398ae77ebc04d3cac5e326afc9c7ea28d9b57b5cd529c63e56865325382";
constexpr char kGoldenReport[] = "e755b83ab0a409ead2e926fcbd3e92ac7df1343b7f9e4779d1b823f709fc9194";
// Expected hash of the report value written with sorted keys. It is checked against the separately
// sorted hand-written text, not against the report's own fingerprint.
constexpr char kGoldenSortedReport[] =
    "39f3e15a5ccceed88d65238d6b16ab9b96240cbf6d7c6d4fb7084cd6f42ec975";
// Expected fingerprint of the receipt that verify_ai_search_trial_register returns for the golden
// input and its report.
constexpr char kGoldenVerification[] =
    "813977d59576f42e775bf2765f81e3c95ffddc1b299d178c5a717206b6c35a05";

// The golden input as its builder might hand it in: branches out of key order,
// texts with surrounding white space, fingerprints partly in upper case. With
// `clean` set it is the same input already in normalized form.
AiSearchTrialRegisterInput golden_input(bool clean) {
  // Returns the normalized text when clean is set and the variant otherwise. Both arguments are
  // always built, but only one is kept, so each field reads as a pair of the wanted value and its
  // unnormalized twin.
  const auto messy = [clean](std::string normal, std::string variant) {
    return clean ? normal : variant;
  };
  AiSearchTrialRegisterInput input;
  input.schema = kAiSearchTrialRegisterInputSchema;
  // The variant's leading bytes and trailing blank are white space that trimming removes. The
  // validation test shows the same text normalizing to MISSION-1.
  input.research_mission_id = messy("MISSION-1", "\xe3\x80\x80MISSION-1 ");
  // The mixed-case variant is accepted and lower-cased by the SHA-256 check, so both forms reach
  // one design fingerprint.
  input.design_fingerprint_sha256 =
      messy("abcdef0123456789abcdef0123456789abcdef0123456789abcdef0123456789",
            "ABCDEF0123456789abcdef0123456789ABCDEF0123456789abcdef0123456789");
  // Both attestation flags must be true, or validation stops before any branch is read.
  input.completeness_attestation = {true, true, AiSearchActor::Human};
  // Equal to the three observations of each measured series, the smallest aligned length
  // validation accepts.
  input.minimum_pair_overlap = 3;

  AiSearchTrialBranchInput a;
  a.branch_id = "br-a";
  a.branch_key = "key-a";
  a.hypothesis_fingerprint_sha256 = hex64('a');
  a.execution_fingerprint_sha256 = hex64('1');
  a.family = "momentum";
  a.seed = 42;
  a.actor = AiSearchActor::Human;
  a.disposition = AiSearchBranchDisposition::Measure;
  a.measured_training_returns = std::vector<double>{0.5, -0.25, 1.0};
  a.proof_receipt_sha256 = hex64('d');
  a.inner_trial_evidence = AiSearchInnerTrialReceipt{1, 1.0, "complete", "m1", hex64('0')};

  AiSearchTrialBranchInput b;
  b.branch_id = "br-b";
  b.branch_key = messy("key-b", " key-b\n");
  // Upper-case hex passes the SHA-256 check and is lower-cased, so hex64('B') normalizes to
  // hex64('b').
  b.hypothesis_fingerprint_sha256 = messy(hex64('b'), hex64('B'));
  b.execution_fingerprint_sha256 = hex64('2');
  b.family = "mean_reversion";
  b.seed = 0;
  b.actor = AiSearchActor::Agent;
  b.disposition = AiSearchBranchDisposition::Measure;
  // A blank prune reason on a measured branch is allowed. Bounded-text checking turns blank text
  // into absent, so the rule refusing prune text on measured branches never sees it.
  if (!clean) b.prune_reason = "  ";
  b.measured_training_returns = std::vector<double>{-0.5, 0.25, -1.0};
  b.proof_receipt_sha256 = messy(hex64('e'), hex64('E'));
  // The status " complete " passes because the comparison with complete is made after trimming,
  // and normalization stores the trimmed word.
  b.inner_trial_evidence = AiSearchInnerTrialReceipt{
      5, 4.5, messy("complete", " complete "), "vesk_inner_v1", messy(hex64('f'), hex64('F'))};

  AiSearchTrialBranchInput c;
  c.branch_id = messy("br-c", " br-c");
  c.branch_key = "key-c";
  // The trailing tab is trimmed, so the link still resolves to br-a in the graph check.
  c.parent_branch_id = messy("br-a", "br-a\t");
  c.hypothesis_fingerprint_sha256 = hex64('c');
  c.execution_fingerprint_sha256 = hex64('3');
  c.family = "momentum";
  // The largest 64-bit seed. Validation copies seeds unchanged, so the fingerprints cover the full
  // seed range.
  c.seed = std::numeric_limits<std::uint64_t>::max();
  c.actor = AiSearchActor::DeterministicSystemRule;
  c.disposition = AiSearchBranchDisposition::PruneBeforeBacktest;
  c.prune_reason = messy("Weak prior evidence", " Weak prior evidence\t");
  // The evidence holds a quote and non-ASCII bytes but no control character, so it passes
  // bounded-text checking untouched. The golden fingerprints therefore cover quoted and multibyte
  // text.
  c.prune_evidence = "Reviewer noted \"no edge\" \xc3\xa9";

  // The messy order c, b, a is reverse key order. The stable sort by branch key restores a, b, c,
  // so both forms normalize to the same branch list.
  if (clean) {
    input.branches = {a, b, c};
  } else {
    input.branches = {c, b, a};
  }
  return input;
}

// Canonical input text, used to show that compiling leaves its argument unchanged.
std::string input_text(const AiSearchTrialRegisterInput& input) {
  std::string text;
  CanonicalWriter writer(text);
  write_trial_register_input(writer, input);
  return text;
}

// Canonical report text, searched by the status test for literal null fields.
std::string report_text(const AiSearchTrialRegisterReport& report) {
  std::string text;
  CanonicalWriter writer(text);
  serialize_trial_register_report(writer, report);
  return text;
}

TEST(TrialRegisterBuild, GoldenReportMatchesHandDerivedFingerprints) {
  const AiSearchTrialRegisterInput input = golden_input(false);
  // Snapshot taken before compiling; the comparison after compiling shows the input was left as it
  // was.
  const std::string input_before = input_text(input);
  const auto report = compile_ai_search_trial_register(input);
  ASSERT_TRUE(report.has_value()) << report.error().text;

  EXPECT_EQ(report->input_contract_fingerprint_sha256, kGoldenContract);
  EXPECT_EQ(report->measured_branch_matrix_fingerprint_sha256, kGoldenMatrix);
  ASSERT_EQ(report->branches.size(), 3u);
  // Indices refer to key order after normalization: 0 is br-a and 2 is the pruned br-c.
  EXPECT_EQ(report->branches[0].training_return_series_fingerprint_sha256, kGoldenSeriesA);
  EXPECT_EQ(report->branches[0].branch_receipt_fingerprint_sha256, kGoldenBranchA);
  EXPECT_EQ(report->branches[2].branch_receipt_fingerprint_sha256, kGoldenBranchC);
  EXPECT_EQ(report->branch_registry_fingerprint_sha256, kGoldenRegistry);
  EXPECT_EQ(report->measured_macro_effective_trials.receipt_fingerprint_sha256, kGoldenEstimate);
  EXPECT_EQ(report->receipt_fingerprint_sha256, kGoldenReport);
  // The report converted to a value and written in canonical sorted form must hash to the
  // independently sorted text.
  EXPECT_EQ(sha256_hex(canonical_json(trial_register_report_to_value(*report))),
            kGoldenSortedReport);

  // The own fingerprint reproduces with the field emptied; the input is untouched.
  AiSearchTrialRegisterReport body = *report;
  body.receipt_fingerprint_sha256.clear();
  EXPECT_EQ(fingerprint_trial_register_report(body), kGoldenReport);
  EXPECT_EQ(input_text(input), input_before);

  // Verification takes the original messy input together with the report, must succeed, and yields
  // its own fingerprinted receipt.
  const auto receipt = verify_ai_search_trial_register(input, *report);
  ASSERT_TRUE(receipt.has_value()) << receipt.error().text;
  EXPECT_EQ(receipt->receipt_fingerprint_sha256, kGoldenVerification);
}

TEST(TrialRegisterBuild, NormalizedVariantsBuildTheSameReport) {
  AiSearchTrialRegisterInput reordered = golden_input(false);
  // Swapping the first two messy branches gives the order b, c, a, which key sorting again turns
  // into a, b, c.
  std::swap(reordered.branches[0], reordered.branches[1]);
  // The clean form and the reordered messy form must both reach the golden report fingerprint, so
  // neither normalization nor input order reaches it.
  for (const AiSearchTrialRegisterInput& input : {golden_input(true), reordered}) {
    const auto report = compile_ai_search_trial_register(input);
    ASSERT_TRUE(report.has_value()) << report.error().text;
    EXPECT_EQ(report->receipt_fingerprint_sha256, kGoldenReport);
  }
}

// Both measured series of the fixture become constant: no pair has variation.
void make_series_constant(AiSearchTrialRegisterInput& in) {
  // Indices 0 and 1 are the fixture's measured branches br-a and br-b, before validation sorts
  // them. Each series is constant, so neither varies.
  in.branches[0].measured_training_returns = std::vector<double>{0.25, 0.25, 0.25};
  in.branches[1].measured_training_returns = std::vector<double>{-1.0, -1.0, -1.0};
}

TEST(TrialRegisterBuild, StatusesFollowMeasurementAndEstimate) {
  using Input = AiSearchTrialRegisterInput;
  // One expected outcome per case: report status, measured and global effective counts (absent as
  // nullopt), global status and the number of pruned branches.
  struct Case {
    const char* name;
    void (*mutate)(Input&);
    const char* status;
    std::optional<double> measured_count;
    std::optional<double> global_count;
    const char* global_status;
    std::uint64_t pruned;
  };
  const Case cases[] = {
      {"one measured branch",
       [](Input& in) { in.branches.erase(in.branches.begin() + 1, in.branches.end()); },
       "complete_all_branches_measured", 1.0, 1.0, "complete_all_declared_branches_measured", 0},
      {"one measured and one pruned", [](Input& in) { in.branches.erase(in.branches.begin() + 1); },
       "complete_accounting_partial_dependence", 1.0, std::nullopt,
       "unavailable_unmeasured_pruned_branches", 1},
      {"two constant series",
       [](Input& in) {
         // pop_back drops the pruned br-c, leaving only the two constant measured series.
         make_series_constant(in);
         in.branches.pop_back();
       },
       "dependence_estimate_unavailable", std::nullopt, std::nullopt, "insufficient_variation", 0},
      {"two constant series and a pruned branch", [](Input& in) { make_series_constant(in); },
       "dependence_estimate_unavailable", std::nullopt, std::nullopt,
       "unavailable_unmeasured_pruned_branches", 1},
  };
  // Each case starts from a fresh fixture, so mutations never leak between cases.
  for (const Case& c : cases) {
    Input input = test::valid_input();
    c.mutate(input);
    const auto report = compile_ai_search_trial_register(input);
    ASSERT_TRUE(report.has_value()) << c.name << ": " << report.error().text;
    EXPECT_EQ(report->status, c.status) << c.name;
    EXPECT_EQ(report->measured_macro_effective_trial_count, c.measured_count) << c.name;
    EXPECT_EQ(report->global_macro_effective_trial_count, c.global_count) << c.name;
    EXPECT_EQ(report->global_macro_effective_trial_count_status, c.global_status) << c.name;
    EXPECT_EQ(report->pruned_before_backtest_count, c.pruned) << c.name;
    // The raw count counts every branch, measured or pruned: 1, 2, 2 and 3 for the four cases in
    // turn.
    EXPECT_EQ(report->raw_macro_trial_count, report->branches.size()) << c.name;
    // No case fills the hierarchical count.
    EXPECT_FALSE(report->hierarchical_effective_trial_count.has_value()) << c.name;
    // With no measured estimate, both counts must appear in the canonical text as explicit nulls,
    // adjacent and in this order.
    if (!c.measured_count) {
      const std::string text = report_text(*report);
      EXPECT_NE(text.find(R"("measuredMacroEffectiveTrialCount":null,)"
                          R"("globalMacroEffectiveTrialCount":null,)"),
                std::string::npos)
          << c.name;
    }
  }
}

TEST(TrialRegisterBuild, SeedAndActorReachEveryFingerprintButTheMatrix) {
  const auto base = compile_ai_search_trial_register(test::valid_input());
  ASSERT_TRUE(base.has_value());
  // The unary plus turns each captureless lambda into a plain function pointer, so the initializer
  // list has a single element type.
  for (auto mutate : {+[](AiSearchTrialBranchInput& b) { b.seed += 1; },
                      +[](AiSearchTrialBranchInput& b) { b.actor = AiSearchActor::Human; }}) {
    AiSearchTrialRegisterInput input = test::valid_input();
    // Index 0 is br-a, which stays at report index 0 after key sorting. So only its receipt must
    // change, while br-b's at index 1 stays equal.
    mutate(input.branches[0]);
    const auto changed = compile_ai_search_trial_register(input);
    ASSERT_TRUE(changed.has_value());
    EXPECT_NE(changed->input_contract_fingerprint_sha256, base->input_contract_fingerprint_sha256);
    EXPECT_NE(changed->branches[0].branch_receipt_fingerprint_sha256,
              base->branches[0].branch_receipt_fingerprint_sha256);
    EXPECT_EQ(changed->branches[1].branch_receipt_fingerprint_sha256,
              base->branches[1].branch_receipt_fingerprint_sha256);
    EXPECT_NE(changed->branch_registry_fingerprint_sha256,
              base->branch_registry_fingerprint_sha256);
    EXPECT_NE(changed->receipt_fingerprint_sha256, base->receipt_fingerprint_sha256);
    EXPECT_EQ(changed->measured_branch_matrix_fingerprint_sha256,
              base->measured_branch_matrix_fingerprint_sha256);
  }
}

TEST(TrialRegisterBuild, InvalidInputFailsWithTheValidationMessage) {
  AiSearchTrialRegisterInput input = test::valid_input();
  // 2 is one below the lower overlap bound of 3. Compilation must pass the validation message
  // through unchanged.
  input.minimum_pair_overlap = 2;
  const auto report = compile_ai_search_trial_register(input);
  ASSERT_FALSE(report.has_value());
  EXPECT_EQ(report.error().text,
            "AI search trial register minimum pair overlap must be between 3 and 10,000.");
}

}  // namespace
}  // namespace quorvane
