/*
 * Pins the program register to fingerprints derived outside the module. A two-Design Program is
 * handed in unsorted, with stray blanks and mixed-case hex. It must compile to the listed program
 * branch identities and registry fingerprints. Its report and verification receipt must hash to
 * the fixed values, both as record text and as sorted canonical JSON. The helpers build measured
 * branches and whole Designs, each compiling its own child trial register. A second test fixes the
 * attestation and empty-review record texts byte for byte.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ai_research_program/ai_research_program.h"
#include "ai_search_trials/trial_test_fixture.h"

namespace quorvane {
namespace {

using test::hex64;

// The golden Program: Design ANR-00000000000000A1 (a measured root br-root and
// a pruned child br-prune) and Design ANR-00000000000000B2 (one measured
// branch br-m whose series is the negation of br-root's), handed in unsorted
// and unnormalized, with br-m nominated for review.
//
// Every program-level fingerprint below was derived without this module: the
// record texts were written out by hand, key by key, and hashed with
// `printf '%s' '<text>' | sha256sum`; the program branch identities with
// `printf '%s' 'ANR-00000000000000A1:br-root' | sha256sum` and so on. The
// child registers and the global register (compiled from a global input
// assembled by hand from those identities) are the trial register code's own
// record texts, used as building blocks. The sorted forms come from Python's
// json.dumps(sort_keys=True, separators=(',', ':'), ensure_ascii=False) over
// the hand-written texts. The first Design receipt, for example, is
// {"designId":"ANR-00000000000000A1","designFingerprintSha256":"1111…",
//  "researchMissionId":"mission-a","datasetFingerprintSha256":"aaaa…",
//  "proofContractFingerprintSha256":"bbbb…","rawMacroTrialCount":2,
//  "measuredMacroTrialCount":1,"prunedBeforeBacktestCount":1,
//  "trialRegisterReceiptSha256":"9158c421…",
//  "trialRegisterVerificationReceiptSha256":"1279275f…",
//  "branchRegistryFingerprintSha256":"cb2ac511…",
//  "measuredBranchMatrixFingerprintSha256":"f68b8ad2…"}
// and the pruned branch receipt
// {"designId":"ANR-00000000000000A1","designFingerprintSha256":"1111…",
//  "researchMissionId":"mission-a","branchId":"br-prune","branchKey":"key-prune",
//  "programBranchId":"PBR-4F61…","programBranchKey":"PBK-B2CF…",
//  "parentProgramBranchId":"PBR-6BEB…","executionFingerprintSha256":"4444…",
//  "disposition":"prune_before_backtest","childBranchReceiptSha256":"1c8ae09b…",
//  "programBranchReceiptSha256":"d8374869…"}
constexpr char kPbrRoot[] = "PBR-6BEB1A5ACBFDD0915A5E88BC";
// Each program branch key pairs with the program branch ID above it; the prune's parent is
// expected to be kPbrRoot.
constexpr char kPbkRoot[] = "PBK-DE50264F1ABC199FB0038658";
constexpr char kPbrPrune[] = "PBR-4F614C37EA70C6B2C1364CE0";
constexpr char kPbkPrune[] = "PBK-B2CFEA76990453467B27AF20";
constexpr char kPbrM[] = "PBR-38095D6F52068F5971B69B59";
constexpr char kPbkM[] = "PBK-24B3E97AAE4D2D3E9FA2A907";
// Compared directly against the report's registry, input-contract and global-matrix fields.
constexpr char kDesignRegistry[] =
    "5ee85f5f47b39236fceeebaa7d0e61a31572d4bd7b15366b739f1a722036ca8c";
constexpr char kBranchRegistry[] =
    "58f364e0f4d44e56ba3c026230d7e24d9cbb8d6f5ce921f89c5307b5acebb8f9";
constexpr char kInputContract[] =
    "89239927b8729af3dc82eae3c63754855b5350508f64014f11edb77fe84a95ef";
constexpr char kGlobalInputContract[] =
    "a33ade555242d53e22380c9a97dce1786bdfe6bdb2913ff63cecc5ece3ac521d";
constexpr char kGlobalMatrix[] = "c5412f1a5736d601bccbabfe28dd0b03a9b023887254f8b3326f48cc3dce1d94";
// kReport seals the record-order body; kSortedReport hashes the same report rendered as sorted
// canonical JSON.
constexpr char kReport[] = "290706c53e1fad157129023717330df946acb16e0b82e8fd603e70e7103f6d3d";
constexpr char kSortedReport[] = "594f1142a945db2e1fd7e38349ee4c89462645c4038ebc05f771be57bb02dff7";
// The same pair of hashes for the verification receipt.
constexpr char kVerification[] = "b62fd17e69b64e97381c2ffd3d64946ce183631b70f7ff645910e6d91507a09a";
constexpr char kSortedVerification[] =
    "b5abc07eb5a951528d880549777e9f7829a4d444fd725f34d72cc8da7f14c2dc";

// Every measured branch shares hex64('c') as its hypothesis fingerprint and has no parent; the
// execution and proof fingerprints come from the character arguments.
AiSearchTrialBranchInput measured(std::string id, std::string key, char execution,
                                  std::string family, std::uint64_t seed, AiSearchActor actor,
                                  std::vector<double> returns, char proof,
                                  AiSearchInnerTrialReceipt inner) {
  AiSearchTrialBranchInput branch;
  branch.branch_id = std::move(id);
  branch.branch_key = std::move(key);
  branch.hypothesis_fingerprint_sha256 = hex64('c');
  branch.execution_fingerprint_sha256 = hex64(execution);
  branch.family = std::move(family);
  branch.seed = seed;
  branch.actor = actor;
  branch.disposition = AiSearchBranchDisposition::Measure;
  branch.measured_training_returns = std::move(returns);
  branch.proof_receipt_sha256 = hex64(proof);
  branch.inner_trial_evidence = std::move(inner);
  return branch;
}

// The child input repeats the Design fingerprint and uses overlap 3, matching the Program; the
// compile test shows that a mismatch in either is rejected.
AiResearchProgramDesignInput design(std::string id, char fingerprint, std::string dataset,
                                    std::string proof_contract, std::string mission,
                                    AiSearchActor attested_by,
                                    std::vector<AiSearchTrialBranchInput> branches) {
  AiResearchProgramDesignInput out;
  out.design_id = std::move(id);
  out.design_fingerprint_sha256 = hex64(fingerprint);
  out.dataset_fingerprint_sha256 = std::move(dataset);
  out.proof_contract_fingerprint_sha256 = std::move(proof_contract);
  AiSearchTrialRegisterInput& child = out.trial_register_input;
  child.schema = kAiSearchTrialRegisterInputSchema;
  child.research_mission_id = std::move(mission);
  child.design_fingerprint_sha256 = hex64(fingerprint);
  child.completeness_attestation = {true, true, attested_by};
  child.minimum_pair_overlap = 3;
  child.branches = std::move(branches);
  // value() fails the test here if the child input is rejected, so every Design carries a real
  // compiled child register and receipt.
  out.trial_register = compile_ai_search_trial_register(child).value();
  return out;
}

AiResearchProgramRegisterInput golden_input() {
  // Child of br-root, pruned before backtest, so it has a reason and evidence but no series or
  // proof receipt.
  AiSearchTrialBranchInput prune;
  prune.branch_id = "br-prune";
  prune.branch_key = "key-prune";
  prune.parent_branch_id = "br-root";
  prune.hypothesis_fingerprint_sha256 = hex64('c');
  prune.execution_fingerprint_sha256 = hex64('4');
  prune.family = "momentum";
  prune.seed = 2;
  prune.actor = AiSearchActor::Human;
  prune.disposition = AiSearchBranchDisposition::PruneBeforeBacktest;
  prune.prune_reason = "Weak prior evidence";
  prune.prune_evidence = "Ledger entry 7 records the prune";

  AiResearchProgramRegisterInput input;
  input.schema = kAiResearchProgramRegisterInputSchema;
  // A lowercase hex ID with a trailing tab; the golden hashes must still come out as if it were
  // tidy.
  input.research_program_id = "ARP-00000000000000ab\t";
  input.objective_fingerprint_sha256 = hex64('E');
  input.completeness_attestation = {true, true, AiSearchActor::Agent};
  input.minimum_pair_overlap = 3;
  // Lowercase hex in the Design ID and a trailing blank on the key; it must still resolve to br-m.
  input.review_nomination = AiResearchProgramReviewNomination{"ANR-00000000000000b2", "key-m "};
  // Design B2 is pushed first. Its dataset hex is lowercase and its proof-contract hex uppercase,
  // the reverse of A1's, and the Program still compiles.
  input.designs.push_back(
      design("ANR-00000000000000B2", '2', hex64('a'), hex64('B'), "mission-b", AiSearchActor::Agent,
             {measured("br-m", "key-m", '5', "mean_reversion", 3, AiSearchActor::Human,
                       {-0.5, 0.25, -1.0}, 'e', {2, 1.5, "complete", "m2", hex64('f')})}));
  // A1's root series is the negation of br-m's, with length 3, equal to the minimum pair overlap.
  input.designs.push_back(design(
      " ANR-00000000000000a1", '1', hex64('A'), hex64('b'), "mission-a", AiSearchActor::Human,
      {measured("br-root", "key-root", '3', "momentum", 1, AiSearchActor::Agent, {0.5, -0.25, 1.0},
                'd', {1, 1.0, "complete", "m1", hex64('0')}),
       prune}));
  return input;
}

TEST(ProgramGolden, ReportMatchesHandDerivedFingerprints) {
  const AiResearchProgramRegisterInput input = golden_input();
  const auto report = compile_ai_research_program_register(input);
  ASSERT_TRUE(report.has_value()) << report.error().text;

  ASSERT_EQ(report->branches.size(), 3u);
  // The expected order is neither the input order nor the push order: A1's prune, then A1's root,
  // then B2's br-m.
  const std::vector<std::vector<std::string>> identities = {
      {"key-prune", kPbrPrune, kPbkPrune, kPbrRoot},
      {"key-root", kPbrRoot, kPbkRoot, ""},
      {"key-m", kPbrM, kPbkM, ""},
  };
  for (std::size_t i = 0; i < identities.size(); ++i) {
    const AiResearchProgramBranchReceipt& branch = report->branches[i];
    EXPECT_EQ(branch.branch_key, identities[i][0]);
    EXPECT_EQ(branch.program_branch_id, identities[i][1]);
    EXPECT_EQ(branch.program_branch_key, identities[i][2]);
    // Only the prune has a parent; an absent parent compares as the empty string.
    EXPECT_EQ(branch.parent_program_branch_id.value_or(""), identities[i][3]);
  }
  // This status matches the pruned case in the compile test, since one branch here is pruned.
  EXPECT_EQ(report->status, "complete_accounting_partial_dependence");
  EXPECT_EQ(report->global_trial_register.input_contract_fingerprint_sha256, kGlobalInputContract);
  EXPECT_EQ(report->measured_branch_matrix_fingerprint_sha256, kGlobalMatrix);
  EXPECT_EQ(report->design_registry_fingerprint_sha256, kDesignRegistry);
  EXPECT_EQ(report->branch_registry_fingerprint_sha256, kBranchRegistry);
  EXPECT_EQ(report->input_contract_fingerprint_sha256, kInputContract);
  EXPECT_EQ(report->receipt_fingerprint_sha256, kReport);
  // The same report, serialized with sorted keys, must hash to the second fixed value.
  EXPECT_EQ(sha256_hex(canonical_json(program_register_report_to_value(*report))), kSortedReport);

  // The seal reproduces only from a copy whose receipt field is empty again.
  EXPECT_NE(hash_program_register_body(*report), kReport);
  AiResearchProgramRegisterReport body = *report;
  body.receipt_fingerprint_sha256.clear();
  EXPECT_EQ(hash_program_register_body(body), kReport);

  // Verification uses the same unsorted, unnormalized input the compile received.
  const auto receipt = verify_ai_research_program_register(input, *report);
  ASSERT_TRUE(receipt.has_value()) << receipt.error().text;
  EXPECT_EQ(receipt->receipt_fingerprint_sha256, kVerification);
  EXPECT_EQ(sha256_hex(canonical_json(program_register_verification_to_value(*receipt))),
            kSortedVerification);
}

// The two texts the record rules spell out byte for byte.
TEST(ProgramGolden, AttestationAndEmptyReviewTexts) {
  std::string attestation;
  CanonicalWriter attestation_writer(attestation);
  // The braced fields map in order to the first two flags and attestedBy, as the expected text
  // shows.
  write_program_completeness_attestation(attestation_writer, {true, true, AiSearchActor::Agent});
  EXPECT_EQ(attestation,
            R"({"allDesignsDeclaredBeforeFirstProof":true,"allBranchSetsLockedBeforeFirstProof":)"
            R"(true,"attestedBy":"agent"})");

  // Only the status is set; the expected text records what the other fields serialize to.
  AiResearchProgramReviewReceipt review;
  review.status = "not_nominated";
  std::string review_text;
  CanonicalWriter review_writer(review_text);
  write_program_review_receipt(review_writer, review);
  EXPECT_EQ(review_text,
            R"({"status":"not_nominated","designId":null,"branchKey":null,"programBranchKey":null,)"
            R"("lockedBeforeFirstProof":false,"comparedBranches":0,"rankedByPerformance":false,)"
            R"("holdoutUsedForSelection":false})");
  // The value form comes out with keys in alphabetical order, unlike the writer's record order
  // above.
  EXPECT_EQ(canonical_json(program_review_receipt_to_value(review)),
            R"({"branchKey":null,"comparedBranches":0,"designId":null,"holdoutUsedForSelection":)"
            R"(false,"lockedBeforeFirstProof":false,"programBranchKey":null,"rankedByPerformance":)"
            R"(false,"status":"not_nominated"})");
}

}  // namespace
}  // namespace quorvane
