/*
 * Tests the program register compile and its verification against a valid two-Design Program built
 * by the shared fixture. The first test applies one table-driven mutation per row to a fresh copy
 * of that Program. Each row expects either success or exactly the parse error of the first failing
 * check, so rows carrying two defects pin the order in which checks run. The second test compiles
 * every ordering of the Designs, in a tidy spelling and in a spelling with extra blanks and
 * changed case, and requires byte-identical report text. The third test checks status, counts and
 * the verification receipt's global-estimate flag for Programs that are fully measured, partly
 * pruned, or built from constant series.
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
using test::child_trial_input;
using test::design_from;
using test::hex64;
using test::program_input;

// A mutation of the valid two-Design Program and the compile's outcome: the
// message of the first failing check, or "" when the Program still compiles.
struct ProgramCase {
  // Label handed to SCOPED_TRACE, so a failing expectation names the row that produced it.
  const char* name;
  // Edits the row's own copy of the baseline in place; the valid row's empty lambda leaves it
  // exactly as built.
  std::function<void(AiResearchProgramRegisterInput&)> mutate;
  // Exact expected error text, or empty when the mutated Program must still compile.
  std::string message;
};

// Every mutation row starts from a copy of this: fixture Designs 1 and 2 with their default branch
// sets.
AiResearchProgramRegisterInput two_designs() {
  return program_input({child_design(1), child_design(2)});
}

TEST(ProgramCompile, ChecksRunInOrderAndTheFirstFailureIsTheMessage) {
  const AiResearchProgramRegisterInput base = two_designs();
  // Read before any mutation, so the altered-receipt row can expect the recomputed receipt to
  // equal the untouched one.
  const std::string original_receipt = base.designs[0].trial_register.receipt_fingerprint_sha256;
  const std::string child_mismatch =
      "Child trial-register identity or overlap does not match its locked Design.";
  const std::string mission_mismatch =
      "Child research mission IDs must match their reports and be unique across the program.";
  const std::string design_count =
      "AI research program must contain between 1 and 8 locked Designs.";
  const std::string overlap =
      "AI research program minimum pair overlap must be between 3 and 10,000.";
  const std::string nomination_absent =
      "AI research program review nomination is absent from the locked program.";
  // The prefix is lowercase. Rows pair this with a Design-count defect, which is still reported
  // first, and with a nomination defect, which this ID error beats.
  const auto bad_program_id = [](AiResearchProgramRegisterInput& p) {
    p.research_program_id = "arp-0123456789abcdef";
  };
  // The compile rejects this nomination's Design ID as identity text. Rows pairing it with an ID
  // or objective defect expect that other message, so the nomination is checked later.
  const auto bad_nomination = [](AiResearchProgramRegisterInput& p) {
    p.review_nomination = AiResearchProgramReviewNomination{"ANR-1", "key-0"};
  };
  // Eleven branches per Design: 10 measured and one pruned.
  const auto eleven = [](unsigned index) { return child_design(index, 10, 1); };

  // Rows follow the compile's check order. Rows named "before" or "first" carry two defects and
  // expect the message of the check that runs earlier.
  const std::vector<ProgramCase> cases = {
      {"valid", [](auto&) {}, ""},
      {"schema with a trailing space", [](auto& p) { p.schema += " "; },
       "AI research program register input schema is unsupported."},
      {"branch sets not locked",
       [](auto& p) {
         p.completeness_attestation.all_branch_sets_locked_before_first_proof = false;
       },
       "AI research programs require every Design and branch set to be declared and locked "
       "before the first proof."},
      {"holdout used", [](auto& p) { p.holdout_used_for_program_selection = true; },
       "AI research program register rejects any program that used holdout for selection."},
      {"overlap 2", [](auto& p) { p.minimum_pair_overlap = 2; }, overlap},
      {"overlap 10,001", [](auto& p) { p.minimum_pair_overlap = 10'001; }, overlap},
      {"no Design, before the Program ID",
       [&](auto& p) {
         // An empty Design list combined with a bad Program ID still reports the Design count, so
         // the count is checked ahead of the ID.
         p.designs.clear();
         bad_program_id(p);
       },
       design_count},
      {"nine Designs, before the Program ID",
       [&](auto& p) {
         // Appends seven copies of Design 1 for nine Designs, one over the limit of 8 named in the
         // message.
         for (unsigned i = 3; i <= 9; ++i) p.designs.push_back(p.designs[0]);
         bad_program_id(p);
       },
       design_count},
      {"Program ID before the nomination",
       [&](auto& p) {
         bad_program_id(p);
         bad_nomination(p);
       },
       "AI research program ID must match ARP- plus 16 hexadecimal digits."},
      {"objective before the nomination",
       [&](auto& p) {
         // Built from the non-hex character 'g', so the objective fails the fingerprint check
         // before the nomination is looked at.
         p.objective_fingerprint_sha256 = hex64('g');
         bad_nomination(p);
       },
       "AI research program program objective fingerprint must be a full SHA-256 fingerprint."},
      {"nomination Design ID", bad_nomination,
       "AI research program Design ID must be bounded ASCII identity text."},
      {"Design IDs differing only in case",
       [](auto& p) {
         // The rebuilt second ID differs from Design 10's only in letter case, and the row expects
         // a uniqueness failure, so IDs compare without regard to case.
         p.designs = {child_design(10), child_design(11)};
         p.designs[1].design_id = "ANR-000000000000000a";
       },
       "AI research program Design IDs must be unique."},
      {"Design fingerprints differing only in case",
       [](auto& p) {
         // Design 1's fingerprint copied into Design 2 in uppercase still counts as a duplicate.
         p.designs[1].design_fingerprint_sha256 =
             ascii_uppercase(p.designs[0].design_fingerprint_sha256);
       },
       "AI research program Design fingerprints must be unique."},
      {"dataset fingerprints differing only in case pass",
       [](auto& p) { p.designs[1].dataset_fingerprint_sha256 = " " + hex64('A'); }, ""},
      {"dataset fingerprints differ",
       [](auto& p) { p.designs[1].dataset_fingerprint_sha256 = hex64('c'); },
       "Every Design in an AI research program must use the same dataset fingerprint."},
      {"proof-contract fingerprints differ",
       [](auto& p) { p.designs[1].proof_contract_fingerprint_sha256 = hex64('c'); },
       "Every Design in an AI research program must use the same proof-contract fingerprint."},
      {"child input schema", [](auto& p) { p.designs[0].trial_register_input.schema += " "; },
       child_mismatch},
      {"child input names another Design, before the child is verified",
       [](auto& p) { p.designs[0].trial_register_input.design_fingerprint_sha256 = hex64('9'); },
       child_mismatch},
      {"child register Design fingerprint malformed",
       [](auto& p) { p.designs[0].trial_register.design_fingerprint_sha256 = "d"; },
       "AI research program child trial-register report Design fingerprint must be a full "
       "SHA-256 fingerprint."},
      {"child input overlap",
       [](auto& p) { p.designs[0].trial_register_input.minimum_pair_overlap = 4; }, child_mismatch},
      {"child register overlap",
       [](auto& p) { p.designs[1].trial_register.minimum_pair_overlap = 4; }, child_mismatch},
      {"child mission differs from its register",
       [](auto& p) { p.designs[0].trial_register.research_mission_id = "mission-x"; },
       mission_mismatch},
      {"child mission repeated in another Design",
       [](auto& p) {
         // Design 2 is rebuilt from a fresh child input whose mission ID is "mission-1", the one
         // the row expects Design 1 to hold already.
         AiSearchTrialRegisterInput child = child_trial_input(2, 2, 1, 5);
         child.research_mission_id = "mission-1";
         p.designs[1] = design_from(2, child);
       },
       mission_mismatch},
      {"child missions differing only in case pass",
       [](auto& p) {
         // The same rebuild with "Mission-1" compiles, so mission IDs, unlike Design IDs, compare
         // with case.
         AiSearchTrialRegisterInput child = child_trial_input(2, 2, 1, 5);
         child.research_mission_id = "Mission-1";
         p.designs[1] = design_from(2, child);
       },
       ""},
      {"child register with an altered receipt",
       [](auto& p) { p.designs[0].trial_register.receipt_fingerprint_sha256 = hex64('0'); },
       "Child Design ANR-0000000000000001 requires a verified, complete, training-only trial "
       "register (verified=false, accountingSafe=false, receiptMatchesBody=false, "
       "expectedReceipt=" +
           hex64('0') + ", recomputedReceipt=" + original_receipt +
           ", trainingOnly=true, holdoutUsedForSelection=false)."},
      {"child input the trial register rejects",
       [](auto& p) { p.designs[0].trial_register_input.branches[0].family = "two words"; },
       "AI search strategy family must be bounded ASCII identity text."},
      {"one executable fingerprint in two Designs",
       [](auto& p) {
         // Design 2's second branch reuses Design 1's second-branch execution fingerprint; one
         // executable appearing in two Designs is rejected.
         AiSearchTrialRegisterInput child = child_trial_input(2, 2, 1, 5);
         child.branches[1].execution_fingerprint_sha256 =
             p.designs[0].trial_register_input.branches[1].execution_fingerprint_sha256;
         p.designs[1] = design_from(2, child);
       },
       "AI research programs reject duplicate or mismatched executable branches across Designs."},
      {"32 branches pass",
       [&](auto& p) {
         // 11 + 11 + 10 = 32 branches, exactly the global bound, which still compiles.
         p.designs = {eleven(1), eleven(2), child_design(3, 10, 0)};
       },
       ""},
      {"33 branches",
       [&](auto& p) {
         // 11 + 11 + 11 = 33 branches, one over the bound.
         p.designs = {eleven(1), eleven(2), eleven(3)};
       },
       "AI research program exceeds the 32-branch global trial-register bound."},
      {"33 branches, the last Design failing its own check first",
       [&](auto& p) {
         p.designs = {eleven(1), eleven(2), eleven(3)};
         // The third Design's dataset mismatch is reported instead of the branch bound, so
         // per-Design checks finish before the global count is tested.
         p.designs[2].dataset_fingerprint_sha256 = hex64('c');
       },
       "Every Design in an AI research program must use the same dataset fingerprint."},
      {"series lengths differ across Designs",
       [](auto& p) { p.designs[1] = child_design(2, 2, 1, 6); },
       "Measured AI search return series must use equal aligned training observations."},
      {"nomination of an unknown branch",
       [](auto& p) {
         // "key-9" names no branch of Design 1.
         p.review_nomination = {"ANR-0000000000000001", "key-9"};
       },
       nomination_absent},
      {"nomination whose key differs in case",
       [](auto& p) {
         // Only the case differs from a key the other rows resolve, and the nomination is still
         // absent, so keys match with case.
         p.review_nomination = {"ANR-0000000000000001", "KEY-0"};
       },
       nomination_absent},
      {"nomination of a pruned branch",
       [](auto& p) {
         // The key exists in Design 1 but names a pruned branch, which has its own message.
         p.review_nomination = {"ANR-0000000000000001", "key-2"};
       },
       "AI research program review nomination must identify a measured branch."},
      {"nomination with blanks around its texts passes",
       [](auto& p) {
         // Surrounding blanks and a tab are trimmed before lookup, so this nomination resolves.
         p.review_nomination = {" ANR-0000000000000002 ", "key-1\t"};
       },
       ""},
  };
  for (const ProgramCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row gets its own copy, so one row's mutation cannot leak into the next.
    AiResearchProgramRegisterInput input = base;
    c.mutate(input);
    const auto report = compile_ai_research_program_register(input);
    // When success is expected, the error text is streamed into the failure output to show which
    // check fired.
    if (c.message.empty()) {
      EXPECT_TRUE(report.has_value()) << report.error().text;
    } else {
      // ASSERT stops the row before error() could be read from a successful result.
      ASSERT_FALSE(report.has_value());
      // Compares the whole EngineError, so both the parse kind and the exact text must match.
      EXPECT_EQ(report.error(), EngineError::parse(c.message));
    }
  }
}

// Design IDs, fingerprints and order as a builder might hand them in: the
// report is the same byte for byte.
TEST(ProgramCompile, DesignOrderAndSpellingDoNotChangeTheReport) {
  // Three Designs with different measured and pruned mixes. Design 11 is nominated by the
  // uppercase hex spelling of its ID.
  AiResearchProgramRegisterInput clean =
      program_input({child_design(10), child_design(11, 3, 0), child_design(12, 1, 2)});
  clean.review_nomination = AiResearchProgramReviewNomination{"ANR-000000000000000B", "key-2"};
  const auto expected = compile_ai_research_program_register(clean);
  ASSERT_TRUE(expected.has_value()) << expected.error().text;
  // The serialized clean report is the byte-for-byte baseline for every later variant.
  const std::string expected_text = test::report_text(*expected);

  AiResearchProgramRegisterInput messy = clean;
  for (AiResearchProgramDesignInput& design : messy.designs) {
    // substr(4) keeps the part after "ANR-". For example, "ANR-000000000000000B" becomes "
    // ANR-000000000000000b\n".
    design.design_id = " ANR-" + ascii_lowercase(design.design_id.substr(4)) + "\n";
    design.design_fingerprint_sha256 = ascii_uppercase(design.design_fingerprint_sha256);
    design.dataset_fingerprint_sha256 = ascii_uppercase(design.dataset_fingerprint_sha256);
  }
  // A trailing blank on the Program ID must be trimmed away without changing the report.
  messy.research_program_id = "ARP-0123456789abcdef ";
  messy.objective_fingerprint_sha256 = "\t" + ascii_uppercase(messy.objective_fingerprint_sha256);
  messy.review_nomination = AiResearchProgramReviewNomination{"ANR-000000000000000b", " key-2"};

  // Both spellings must reproduce the clean report for every Design order: 3 Designs give 6
  // orders, so 12 compiles in all.
  for (const AiResearchProgramRegisterInput* variant : {&clean, &messy}) {
    std::vector<AiResearchProgramDesignInput> designs = variant->designs;
    // next_permutation visits every order only when it starts from the sorted sequence and uses
    // the same comparator, hence the sort first.
    std::sort(designs.begin(), designs.end(),
              [](const auto& a, const auto& b) { return a.design_id < b.design_id; });
    do {
      AiResearchProgramRegisterInput permuted = *variant;
      permuted.designs = designs;
      const auto report = compile_ai_research_program_register(permuted);
      ASSERT_TRUE(report.has_value()) << report.error().text;
      EXPECT_EQ(test::report_text(*report), expected_text);
    } while (std::next_permutation(
        designs.begin(), designs.end(),
        [](const auto& a, const auto& b) { return a.design_id < b.design_id; }));
  }
}

// Expected outcome for one Program: status text, measured and pruned branch counts, and whether
// verification calls the global estimate safe to use.
struct StatusCase {
  const char* name;
  std::vector<AiResearchProgramDesignInput> designs;
  std::string status;
  std::uint64_t measured;
  std::uint64_t pruned;
  bool global_estimate_safe;
};

// Two measured branches with constant series: no correlation can be estimated.
AiResearchProgramDesignInput flat_design(unsigned index) {
  // Per the comment above, yields two measured branches and, as the case table expects, one pruned
  // branch.
  AiSearchTrialRegisterInput child = child_trial_input(index, 2, 1, 5);
  for (AiSearchTrialBranchInput& branch : child.branches) {
    // Pruned branches carry no series and are skipped. Five equal values leave no variation for a
    // correlation.
    if (branch.measured_training_returns) branch.measured_training_returns->assign(5, 0.01);
  }
  return design_from(index, child);
}

// The status follows the global register's estimates, and verification calls
// the global estimate safe only when the global register carries one.
TEST(ProgramCompile, StatusAndCountsFollowTheGlobalRegister) {
  // Measured and pruned counts are summed over the Designs. For example, the pruned case has 2 + 1
  // = 3 measured and 1 + 2 = 3 pruned.
  const std::vector<StatusCase> cases = {
      {"all measured",
       {child_design(1, 2, 0), child_design(2, 1, 0)},
       "complete_all_declared_trials_measured",
       3,
       0,
       true},
      {"pruned branches",
       {child_design(1, 2, 1), child_design(2, 1, 2)},
       "complete_accounting_partial_dependence",
       3,
       3,
       false},
      {"no variation to estimate from",
       {flat_design(1)},
       "dependence_estimate_unavailable",
       2,
       1,
       false},
  };
  for (const StatusCase& c : cases) {
    SCOPED_TRACE(c.name);
    const AiResearchProgramRegisterInput input = program_input(c.designs);
    const auto report = compile_ai_research_program_register(input);
    ASSERT_TRUE(report.has_value()) << report.error().text;
    EXPECT_EQ(report->status, c.status);
    EXPECT_EQ(report->design_count, c.designs.size());
    // Raw attempts equal unique trials here because no execution fingerprint repeats across these
    // Designs.
    EXPECT_EQ(report->raw_branch_attempt_count, c.measured + c.pruned);
    EXPECT_EQ(report->unique_execution_trial_count, c.measured + c.pruned);
    EXPECT_EQ(report->measured_execution_trial_count, c.measured);
    EXPECT_EQ(report->pruned_before_backtest_count, c.pruned);
    EXPECT_EQ(report->branches.size(), c.measured + c.pruned);
    // None of these Programs sets a nomination, so the review stays not_nominated.
    EXPECT_EQ(report->review.status, "not_nominated");

    // Verification reruns against the same input; only the global-estimate flag varies between
    // cases.
    const auto receipt = verify_ai_research_program_register(input, *report);
    ASSERT_TRUE(receipt.has_value()) << receipt.error().text;
    EXPECT_TRUE(receipt->verified);
    EXPECT_TRUE(receipt->accounting_safe_to_read);
    EXPECT_EQ(receipt->global_effective_trial_estimate_safe_to_use, c.global_estimate_safe);
  }
}

}  // namespace
}  // namespace quorvane
