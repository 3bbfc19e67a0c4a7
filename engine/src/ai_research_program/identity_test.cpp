/*
 * Table-driven checks of the identity rules. Each case runs one checker through a lambda and
 * expects either the normalized string or a parse error with its exact message. A second test pins
 * derived branch identities to known SHA-256 prefixes. It also resolves a child's parent through
 * the map built by map_program_branch_ids and checks that an unknown parent fails with a message
 * naming the child's key.
 */
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ai_research_program/ai_research_program.h"

namespace quorvane {
namespace {

// Either the normalized value or the failure message of one identity rule.
struct IdentityCase {
  // Passed to SCOPED_TRACE, so a failing expectation names its case.
  const char* name;
  // The check is deferred in a lambda so that it runs inside its own case's trace.
  std::function<EngineResult<std::string>()> run;
  std::string value;  // expected on success
  std::string error;  // expected message on failure
};

// Joins both normalized fields with "|", so one string comparison covers the Design ID
// upper-casing and the key trimming together. A failure passes its error through unchanged.
EngineResult<std::string> nomination(std::string design_id, std::string branch_key) {
  auto checked = check_review_nomination({std::move(design_id), std::move(branch_key)});
  if (!checked) return std::unexpected(checked.error());
  return checked->design_id + "|" + checked->branch_key;
}

TEST(ProgramIdentity, RulesNormalizeOrFailWithTheirMessage) {
  // The label is spliced into the generic message, which is why "research program" appears twice
  // in this text.
  const std::string program_id_text =
      "AI research program research program ID must be bounded "
      "ASCII identity text.";
  const std::string program_id_match =
      "AI research program ID must match ARP- plus 16 hexadecimal digits.";
  const std::string design_id_text =
      "AI research program Design ID must be bounded ASCII identity text.";
  const std::string design_id_match =
      "AI research Design ID must match ANR- plus 16 hexadecimal digits.";
  const std::string design_fp =
      "AI research program Design fingerprint must be a full SHA-256 fingerprint.";
  const std::string review_key =
      "AI research program review branch key must be bounded ASCII identity text.";
  // Sixty-four upper-case hex digits, expected back as 64 lower-case 'a'.
  const std::string upper(64, 'A');
  const std::string valid_design = "ANR-0123456789abcdef";

  const std::vector<IdentityCase> cases = {
      {"program id trimmed and upper-cased",
       [] { return check_research_program_id("  ARP-0123456789abcdef "); }, "ARP-0123456789ABCDEF",
       ""},
      {"program id lower-case prefix",
       [] { return check_research_program_id("arp-0123456789abcdef"); }, "", program_id_match},
      {"program id non-hex digit", [] { return check_research_program_id("ARP-0123456789abcdeg"); },
       "", program_id_match},
      {"program id of 21 bytes", [] { return check_research_program_id("ARP-0123456789abcdef0"); },
       "", program_id_text},
      {"program id with ideographic space trimmed",
       [] {
         // The leading three-byte sequence and the trailing tab are both trimmed before the
         // 20-byte length check, leaving exactly the 20 inner bytes.
         return check_research_program_id(
             "\xe3\x80\x80"
             "ARP-00000000000000AA\t");
       },
       "ARP-00000000000000AA", ""},
      {"design id upper-cased", [] { return check_design_id("ANR-0123456789abcdef"); },
       "ANR-0123456789ABCDEF", ""},
      {"design id of 19 bytes", [] { return check_design_id("ANR-0123456789ABCDE"); }, "",
       design_id_text},
      {"design id of 20 allowed bytes, last a full stop",
       [] { return check_design_id("ANR-0123456789ABCDE."); }, "", design_id_match},
      {"design id with a program prefix", [] { return check_design_id("ARP-0123456789ABCDEF"); },
       "", design_id_match},
      {"fingerprint trimmed and lower-cased",
       [&] { return check_program_sha256("  " + upper + " ", "Design fingerprint"); },
       std::string(64, 'a'), ""},
      {"fingerprint of 63 digits",
       [] { return check_program_sha256(std::string(63, 'a'), "Design fingerprint"); }, "",
       design_fp},
      {"fingerprint with a g",
       [] { return check_program_sha256(std::string(63, 'a') + "g", "Design fingerprint"); }, "",
       design_fp},
      {"review key of 128 bytes",
       [&] { return nomination(valid_design, " " + std::string(128, 'k')); },
       "ANR-0123456789ABCDEF|" + std::string(128, 'k'), ""},
      {"review key of 129 bytes", [&] { return nomination(valid_design, std::string(129, 'k')); },
       "", review_key},
      {"review key of spaces only", [&] { return nomination(valid_design, "   "); }, "",
       review_key},
      {"review key with an inner space", [&] { return nomination(valid_design, "key one"); }, "",
       review_key},
      {"review key with a non-ASCII letter",
       [&] { return nomination(valid_design, "caf\xc3\xa9"); }, "", review_key},
      {"review with both fields invalid reports the Design ID",
       [] { return nomination("ANR-1", "key one"); }, "", design_id_text},
      {"identity text keeps case",
       [] {
         // Generic identity text is only trimmed and keeps its case, unlike the prefixed IDs.
         return check_program_identity_text(" Mission-A ", "child research mission ID", 1, 128);
       },
       "Mission-A", ""},
  };
  for (const IdentityCase& c : cases) {
    SCOPED_TRACE(c.name);
    const EngineResult<std::string> result = c.run();
    // An empty error selects success, so every failing case must give a non-empty message.
    if (c.error.empty()) {
      // ASSERT returns from the whole test, so the first case that fails unexpectedly ends the
      // loop.
      ASSERT_TRUE(result.has_value()) << result.error().text;
      EXPECT_EQ(*result, c.value);
    } else {
      ASSERT_FALSE(result.has_value()) << *result;
      // The failure must equal a parse-kind EngineError carrying exactly this text.
      EXPECT_EQ(result.error(), EngineError::parse(c.error));
    }
  }
}

// Expected values from `printf '%s' 'ANR-0123456789ABCDEF:branch-1' | sha256sum`
// (04cc47e65fdfdc7a7a254844…) and the same for ':key-1' (dcb5a5fad3f773938666…).
TEST(ProgramIdentity, BranchIdentitiesHashTheNormalizedDesignAndTheChildText) {
  // These are the first 24 digits of the hash of "ANR-0123456789ABCDEF:branch-1", upper-cased.
  EXPECT_EQ(derive_program_branch_identity("ANR-0123456789ABCDEF", "branch-1", "PBR"),
            "PBR-04CC47E65FDFDC7A7A254844");
  // The prefix is prepended and not hashed, so "PBK" changes only the leading letters. The digits
  // come from the ":key-1" text.
  EXPECT_EQ(derive_program_branch_identity("ANR-0123456789ABCDEF", "key-1", "PBK"),
            "PBK-DCB5A5FAD3F7739386663BB8");
  // A lower-case Design ID hashes to different digits, because the derivation does not normalize
  // its input.
  EXPECT_NE(derive_program_branch_identity("ANR-0123456789abcdef", "branch-1", "PBR"),
            "PBR-04CC47E65FDFDC7A7A254844");

  AiSearchTrialBranchReceipt root;
  root.branch_id = "branch-1";
  root.branch_key = "key-1";
  AiSearchTrialBranchReceipt child;
  child.branch_id = "branch-2";
  child.branch_key = "key-2";
  child.parent_branch_id = "branch-1";
  // The copy keeps branch_key "key-2", which the error message below must name.
  AiSearchTrialBranchReceipt orphan = child;
  orphan.parent_branch_id = "branch-9";

  // Both branches get an entry, keyed by branch_id; the root is mapped even though it has no
  // parent.
  const auto ids = map_program_branch_ids("ANR-0123456789ABCDEF", {root, child});
  ASSERT_EQ(ids.size(), 2u);
  EXPECT_EQ(resolve_parent_program_branch(ids, child).value(), "PBR-04CC47E65FDFDC7A7A254844");
  // The message names the child's key, not the unknown "branch-9".
  EXPECT_EQ(resolve_parent_program_branch(ids, orphan).error(),
            EngineError::parse("Child branch key-2 references an unknown parent."));
}

}  // namespace
}  // namespace quorvane
