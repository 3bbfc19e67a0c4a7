/*
 * Drives validate_ai_search_trial_register_input through a table of mutations of the shared valid
 * fixture. Each case names the exact message of the first rule it should break, or none when the
 * input must pass. Cases are grouped by rule family, and several break two rules at once to pin
 * which rule runs first. A second test checks that validation trims, lower-cases and key-sorts
 * into a new copy, leaving the given input as it was.
 */
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "ai_search_trials/ai_search_trials.h"
#include "ai_search_trials/trial_test_fixture.h"

namespace quorvane {
namespace {

using test::hex64;
using test::measured_branch;
using test::pruned_branch;
using test::valid_input;
using Input = AiSearchTrialRegisterInput;

// Messages shared by several cases; each must match the validation text byte for byte.
constexpr char kSchemaMessage[] = "AI search trial register input schema is unsupported.";
constexpr char kOverlapMessage[] =
    "AI search trial register minimum pair overlap must be between 3 and 10,000.";
constexpr char kCountMessage[] = "AI search trial register must contain between 1 and 32 branches.";
constexpr char kPruneRequiresMessage[] =
    "Pruned AI search branches require a reason and contemporaneous evidence.";
constexpr char kPruneCarriesMessage[] =
    "Pruned AI search branches cannot carry measured proof or holdout evidence.";
constexpr char kReasonTextMessage[] = "AI search prune reason must be bounded text.";
constexpr char kReturnsMessage[] =
    "Measured AI search branch returns must be finite, non-empty and bounded.";
constexpr char kInnerEffectiveMessage[] =
    "Inner effective trial count must be finite and between 1 and raw trial count.";
constexpr char kInnerStatusMessage[] =
    "Measured branches require complete inner effective trial evidence.";
constexpr char kHoldoutMessage[] =
    "AI search trial register rejects branches that used holdout for selection.";
constexpr char kBranchIdMessage[] = "AI search branch ID must be bounded ASCII identity text.";
constexpr char kMissionMessage[] =
    "AI search research mission ID must be bounded ASCII identity text.";
constexpr char kAlignedBoundMessage[] =
    "Measured AI search return series must satisfy the declared overlap and 10,000-observation "
    "bound.";
constexpr char kAlignedEqualMessage[] =
    "Measured AI search return series must use equal aligned training observations.";
constexpr char kIdsMessage[] = "AI search branch IDs must be unique.";
constexpr char kKeysMessage[] = "AI search branch keys must be unique.";
constexpr char kCycleMessage[] = "AI search branch graph contains a cycle.";

// These helpers address the fixture before validation sorts it: index 0 is the measured br-a, 1
// the measured br-b and 2 the pruned br-c.
AiSearchTrialBranchInput& measured(Input& in) { return in.branches[0]; }
AiSearchTrialBranchInput& pruned(Input& in) { return in.branches[2]; }
// Dereferences br-a's inner receipt, which the fixture always sets.
AiSearchInnerTrialReceipt& inner(Input& in) { return *in.branches[0].inner_trial_evidence; }
// Only indices 0 and 1 hold return series in the fixture.
std::vector<double>& returns(Input& in, std::size_t i) {
  return *in.branches[i].measured_training_returns;
}

// A table row: a name for failure output, a mutation of the fixture, and the expected message.
struct Case {
  const char* name;
  void (*mutate)(Input&);
  const char* message;  // nullptr: the input passes
};

// Each case mutates the valid fixture; the first broken rule decides the message.
const Case kCases[] = {
    {"unchanged", [](Input&) {}, nullptr},
    // Input rules before any branch is looked at.
    {"schema with a trailing blank", [](Input& in) { in.schema += " "; }, kSchemaMessage},
    {"schema beats attestation",
     [](Input& in) {
       // Schema and attestation are both broken, but schema is tested first, so its message wins.
       in.schema = "other";
       in.completeness_attestation.all_considered_branches_declared = false;
     },
     kSchemaMessage},
    {"branches not locked before the first proof",
     [](Input& in) { in.completeness_attestation.all_branches_locked_before_first_proof = false; },
     "AI search trial register requires all considered branches to be declared and locked before "
     "the first proof."},
    {"overlap 2", [](Input& in) { in.minimum_pair_overlap = 2; }, kOverlapMessage},
    {"overlap 10,000 with series that long",
     [](Input& in) {
       // At the top of the overlap range both measured series must be 10,000 long. sin(i + j)
       // fills them with finite values that differ between the two series.
       in.minimum_pair_overlap = 10'000;
       for (std::size_t i : {0, 1}) {
         returns(in, i).resize(10'000);
         for (std::size_t j = 0; j < 10'000; ++j) returns(in, i)[j] = std::sin(double(i + j));
       }
     },
     nullptr},
    {"overlap 10,001", [](Input& in) { in.minimum_pair_overlap = 10'001; }, kOverlapMessage},
    {"no branches", [](Input& in) { in.branches.clear(); }, kCountMessage},
    {"33 invalid branches: the count is checked first",
     [](Input& in) { in.branches.assign(33, pruned_branch("bad id", "k", 'z')); }, kCountMessage},
    {"32 branches",
     [](Input& in) {
       // Adds pruned branches br-3 to br-31, making 32 in total, the most allowed.
       for (int i = 3; i < 32; ++i) {
         const std::string n = std::to_string(i);
         in.branches.push_back(pruned_branch("br-" + n, "key-" + n, '0'));
         // All added branches share digit 0, so each gets a distinct execution fingerprint: 62 a
         // digits plus the two-digit index. Index 3 ends in 03, keeping 64 hex digits.
         in.branches.back().execution_fingerprint_sha256 =
             hex64('a').substr(2) + (n.size() < 2 ? "0" + n : n);
       }
     },
     nullptr},
    // Identity, SHA-256 and bounded texts.
    {"branch ID of 128 bytes", [](Input& in) { in.branches[1].branch_id = std::string(128, 'x'); },
     nullptr},
    {"branch ID of 129 bytes", [](Input& in) { in.branches[1].branch_id = std::string(129, 'x'); },
     kBranchIdMessage},
    {"branch ID with an inner blank", [](Input& in) { in.branches[1].branch_id = "br a"; },
     kBranchIdMessage},
    {"branch ID with a letter beyond ASCII",
     [](Input& in) { in.branches[1].branch_id = "br-\xc3\xa9"; }, kBranchIdMessage},
    {"blank family", [](Input& in) { measured(in).family = " \t"; },
     "AI search strategy family must be bounded ASCII identity text."},
    {"parent ID with a blank", [](Input& in) { pruned(in).parent_branch_id = "br a"; },
     "AI search parent branch ID must be bounded ASCII identity text."},
    {"hypothesis fingerprint of 63 digits",
     [](Input& in) { measured(in).hypothesis_fingerprint_sha256 = hex64('a').substr(1); },
     "AI search hypothesis fingerprint must be SHA-256."},
    {"execution fingerprint of 65 digits",
     [](Input& in) { measured(in).execution_fingerprint_sha256 += "a"; },
     "AI search execution fingerprint must be SHA-256."},
    {"upper-case fingerprints",
     [](Input& in) { measured(in).hypothesis_fingerprint_sha256 = hex64('A'); }, nullptr},
    // Pruned branches.
    {"prune reason of 12 bytes after trimming",
     [](Input& in) { pruned(in).prune_reason = " \t123456789012\xe3\x80\x80"; }, nullptr},
    {"prune reason of 11 bytes after trimming",
     [](Input& in) { pruned(in).prune_reason = "  12345678901  "; }, kPruneRequiresMessage},
    {"blank prune evidence", [](Input& in) { pruned(in).prune_evidence = "   "; },
     kPruneRequiresMessage},
    {"absent prune evidence", [](Input& in) { pruned(in).prune_evidence.reset(); },
     kPruneRequiresMessage},
    {"prune reason of 301 bytes",
     [](Input& in) { pruned(in).prune_reason = std::string(301, 'r'); }, kReasonTextMessage},
    {"prune reason with an inner tab",
     [](Input& in) { pruned(in).prune_reason = "Weak prior\tevidence"; }, kReasonTextMessage},
    {"prune reason with an inner C1 control",
     [](Input& in) {
       // The literal is split so the hex escape cannot absorb the following letters, which are
       // themselves hex digits.
       pruned(in).prune_reason =
           "Weak prior\xc2\x85"
           "evidence";
     },
     kReasonTextMessage},
    {"prune reason with tabs at its ends",
     [](Input& in) { pruned(in).prune_reason = "\tWeak prior evidence\t"; }, nullptr},
    {"prune evidence of 501 bytes",
     [](Input& in) { pruned(in).prune_evidence = std::string(501, 'e'); },
     "AI search prune evidence must be bounded text."},
    {"pruned branch with a proof receipt",
     [](Input& in) { pruned(in).proof_receipt_sha256 = hex64('d'); }, kPruneCarriesMessage},
    {"pruned branch that used holdout",
     [](Input& in) { pruned(in).holdout_used_for_selection = true; }, kPruneCarriesMessage},
    // Measured branches, in rule order.
    {"measured branch with a prune reason",
     [](Input& in) { measured(in).prune_reason = "Weak prior evidence"; },
     "Measured AI search branches cannot carry prune-only evidence."},
    {"measured branch with a blank prune reason",
     [](Input& in) { measured(in).prune_reason = " \n "; }, nullptr},
    {"measured branch without returns",
     [](Input& in) { measured(in).measured_training_returns.reset(); },
     "Measured AI search branches require training return evidence."},
    {"empty returns", [](Input& in) { returns(in, 0).clear(); }, kReturnsMessage},
    {"10,001 returns", [](Input& in) { returns(in, 0).assign(10'001, 0.5); }, kReturnsMessage},
    {"a NaN return",
     [](Input& in) { returns(in, 0)[1] = std::numeric_limits<double>::quiet_NaN(); },
     kReturnsMessage},
    {"an infinite return",
     [](Input& in) { returns(in, 0)[2] = -std::numeric_limits<double>::infinity(); },
     kReturnsMessage},
    {"a negative zero return", [](Input& in) { returns(in, 0)[0] = -0.0; }, nullptr},
    {"no proof receipt", [](Input& in) { measured(in).proof_receipt_sha256.reset(); },
     "Measured AI search branches require a proof receipt."},
    {"no inner evidence", [](Input& in) { measured(in).inner_trial_evidence.reset(); },
     "Measured AI search branches require inner trial evidence."},
    {"inner raw count 0", [](Input& in) { inner(in).raw_trial_count = 0; },
     "Inner raw trial count must be between 1 and 1,000,000."},
    {"inner raw count 1,000,001", [](Input& in) { inner(in).raw_trial_count = 1'000'001; },
     "Inner raw trial count must be between 1 and 1,000,000."},
    {"inner effective count within raw + 1e-9",
     [](Input& in) { inner(in).effective_trial_count = 5.0000000005; }, nullptr},
    {"inner effective count beyond raw + 1e-9",
     [](Input& in) { inner(in).effective_trial_count = 5.000001; }, kInnerEffectiveMessage},
    {"inner effective count below 1", [](Input& in) { inner(in).effective_trial_count = 0.999; },
     kInnerEffectiveMessage},
    {"inner effective count NaN",
     [](Input& in) { inner(in).effective_trial_count = std::numeric_limits<double>::quiet_NaN(); },
     kInnerEffectiveMessage},
    {"inner status surrounded by blanks",
     [](Input& in) { inner(in).effective_trial_count_status = " complete "; }, nullptr},
    {"inner status capitalised",
     [](Input& in) { inner(in).effective_trial_count_status = "Complete"; }, kInnerStatusMessage},
    {"inner method with a blank",
     [](Input& in) { inner(in).effective_trial_count_method = "inner v1"; },
     "AI search inner effective trial method must be bounded ASCII identity text."},
    {"inner receipt not SHA-256",
     [](Input& in) { inner(in).research_evidence_receipt_sha256 = "f"; },
     "AI search inner Research Evidence receipt must be SHA-256."},
    {"malformed proof receipt", [](Input& in) { measured(in).proof_receipt_sha256 = "d"; },
     "AI search proof receipt must be SHA-256."},
    {"holdout and a malformed proof: the holdout rule runs first",
     [](Input& in) {
       // The proof is present, so the presence check passes; its malformed format would only be
       // caught after the holdout rule has already failed.
       measured(in).holdout_used_for_selection = true;
       measured(in).proof_receipt_sha256 = "d";
     },
     kHoldoutMessage},
    // Rules across branches, after every branch is valid.
    {"no measured branch",
     [](Input& in) {
       // Both measured branches become pruned ones that keep IDs br-a and br-b, so br-c's parent
       // still resolves. Every branch passes alone, and only the at-least-one-measured rule fails.
       in.branches[0] = pruned_branch("br-a", "key-a", '1');
       in.branches[1] = pruned_branch("br-b", "key-b", '2');
     },
     "AI search trial register requires at least one measured branch."},
    {"first measured series in key order shorter than the overlap",
     [](Input& in) {
       // Renaming br-a's key to key-z moves it last. br-b, cut to 2 returns, becomes the first
       // measured branch and sets an aligned length below the overlap of 3.
       in.branches[0].branch_key = "key-z";
       returns(in, 1).resize(2);
     },
     kAlignedBoundMessage},
    {"first measured series in key order decides the length",
     [](Input& in) {
       // br-b's 4 returns now set the aligned length, so br-a's 3 returns fail the equality rule
       // instead of the bound.
       in.branches[0].branch_key = "key-z";
       returns(in, 1).push_back(0.4);
     },
     kAlignedEqualMessage},
    {"single measured series as long as the overlap",
     [](Input& in) { in.branches.erase(in.branches.begin() + 1); }, nullptr},
    {"invalid mission ID", [](Input& in) { in.research_mission_id = std::string(129, 'm'); },
     kMissionMessage},
    {"invalid mission ID and an invalid branch: the branch decides",
     [](Input& in) {
       // Branch rules run before the mission check, so the invalid branch ID decides.
       in.research_mission_id = "bad mission";
       measured(in).branch_id = "bad id";
     },
     kBranchIdMessage},
    {"invalid design fingerprint",
     [](Input& in) { in.design_fingerprint_sha256 = hex64('9') + " x"; },
     "AI search design fingerprint must be SHA-256."},
    {"IDs equal after trimming", [](Input& in) { in.branches[1].branch_id = " br-a\xc2\xa0"; },
     kIdsMessage},
    {"second repeats the key, third the ID: the key decides",
     [](Input& in) {
       // In key order the branches are br-a/key-a, br-b/key-a, br-a/key-c. The second branch
       // repeats the key before the third is reached with its repeated ID.
       in.branches[1].branch_key = "key-a";
       in.branches[2].branch_id = "br-a";
       in.branches[2].parent_branch_id.reset();
     },
     kKeysMessage},
    {"second repeats the ID and the key: the ID decides",
     [](Input& in) {
       // One branch repeats both ID and key; within a branch the ID is compared first.
       in.branches[1].branch_id = "br-a";
       in.branches[1].branch_key = "key-a";
     },
     kIdsMessage},
    {"execution fingerprints equal but for case",
     [](Input& in) {
       // The two differ only in the case of the first digit, and lower-casing makes them equal.
       in.branches[1].execution_fingerprint_sha256 = "A" + hex64('1').substr(1);
       in.branches[0].execution_fingerprint_sha256 = "a" + hex64('1').substr(1);
     },
     "AI search execution fingerprints must be unique."},
    {"own parent", [](Input& in) { measured(in).parent_branch_id = "br-a"; },
     "AI search branches cannot be their own parent."},
    {"unknown parent", [](Input& in) { measured(in).parent_branch_id = "br-z"; },
     "AI search branch references an unknown parent."},
    {"two-branch cycle",
     [](Input& in) {
       // br-a and br-b point at each other, so the first walk, starting at br-a, returns to br-a.
       in.branches[0].parent_branch_id = "br-b";
       in.branches[1].parent_branch_id = "br-a";
     },
     kCycleMessage},
    {"three-branch cycle through the pruned branch",
     [](Input& in) {
       // With br-c already pointing to br-a, this closes the cycle br-a to br-b to br-c to br-a.
       in.branches[0].parent_branch_id = "br-b";
       in.branches[1].parent_branch_id = "br-c";
     },
     kCycleMessage},
    {"chain of 32 branches",
     [](Input& in) {
       // Builds a parent chain from br-31 down through br-3 to br-c and br-a, 32 branches deep. It
       // must pass, since each link resolves and later walks stop at branches already finished.
       for (int i = 3; i < 32; ++i) {
         const std::string n = std::to_string(i);
         in.branches.push_back(pruned_branch("br-" + n, "key-" + n, '0'));
         in.branches.back().execution_fingerprint_sha256 =
             hex64('b').substr(2) + (n.size() < 2 ? "0" + n : n);
         in.branches.back().parent_branch_id = i == 3 ? "br-c" : "br-" + std::to_string(i - 1);
       }
     },
     nullptr},
};

// Each case starts from a fresh fixture. On failure, the whole error value is compared with
// EngineError::parse of the expected text, not only its text.
TEST(TrialRegisterValidation, ReportsTheFirstBrokenRule) {
  for (const Case& c : kCases) {
    Input input = valid_input();
    c.mutate(input);
    const auto result = validate_ai_search_trial_register_input(input);
    if (c.message == nullptr) {
      EXPECT_TRUE(result.has_value()) << c.name << ": " << result.error().text;
    } else if (result.has_value()) {
      ADD_FAILURE() << c.name << ": passed, expected " << c.message;
    } else {
      EXPECT_EQ(result.error(), EngineError::parse(c.message)) << c.name;
    }
  }
}

TEST(TrialRegisterValidation, NormalizesIntoASortedCopy) {
  Input input = valid_input();
  // The swap leaves keys in descending order, so the output order must come from sorting.
  std::swap(input.branches[0], input.branches[2]);  // key-c, key-b, key-a
  input.research_mission_id = "\xe3\x80\x80MISSION-1 ";
  input.design_fingerprint_sha256 = hex64('A');
  // After the swap, index 0 is br-c and index 2 is br-a; each gets messy text on its own fields.
  input.branches[0].branch_id = " br-c ";
  input.branches[0].prune_reason = " Weak prior evidence\n";
  input.branches[2].prune_reason = "   ";
  input.branches[2].inner_trial_evidence->effective_trial_count_status = "\tcomplete ";
  input.branches[2].proof_receipt_sha256 = hex64('D');
  // Copy taken before validation so the input can be shown unchanged afterwards.
  const Input before = input;

  const auto result = validate_ai_search_trial_register_input(input);
  ASSERT_TRUE(result.has_value()) << result.error().text;
  const Input& out = result->input;
  // Three is the length of br-a's series, the first measured branch in key order.
  EXPECT_EQ(result->aligned_length, 3u);
  EXPECT_EQ(out.research_mission_id, "MISSION-1");
  EXPECT_EQ(out.design_fingerprint_sha256, hex64('a'));
  ASSERT_EQ(out.branches.size(), 3u);
  EXPECT_EQ(out.branches[0].branch_key, "key-a");
  EXPECT_EQ(out.branches[1].branch_key, "key-b");
  EXPECT_EQ(out.branches[2].branch_key, "key-c");
  EXPECT_EQ(out.branches[2].branch_id, "br-c");
  EXPECT_EQ(out.branches[2].prune_reason, "Weak prior evidence");
  // br-a's blank prune reason became absent rather than an empty string.
  EXPECT_FALSE(out.branches[0].prune_reason.has_value());
  EXPECT_EQ(out.branches[0].inner_trial_evidence->effective_trial_count_status, "complete");
  EXPECT_EQ(out.branches[0].proof_receipt_sha256, hex64('d'));

  // The input itself is left as it was.
  EXPECT_EQ(input.research_mission_id, before.research_mission_id);
  // The original keeps its untrimmed ID and its upper-case receipt.
  EXPECT_EQ(input.branches[0].branch_id, " br-c ");
  EXPECT_EQ(input.branches[2].proof_receipt_sha256, hex64('D'));
}

}  // namespace
}  // namespace quorvane
