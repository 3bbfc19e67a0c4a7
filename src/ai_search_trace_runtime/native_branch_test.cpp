/*
 * Tests native branch verification, the branch-graph check and the branch registry built from
 * verified branches. branch_message seals a default branch under BTCUSD 1d, lets a case edit the
 * sealed JSON, then verifies it under a chosen market and returns the error text, with the empty
 * string meaning success. The rule cases are table-driven and compare that text exactly, so each
 * case pins the first rule its input breaks. graph_branch builds synthetic verified branches for
 * check_native_branch_graph without sealing. The registry test seals the whole default design and
 * checks that entries, fingerprint and program authorities recomputed from verified branches match
 * what sealing produced.
 */
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ai_search_trace_runtime/ai_search_trace_runtime.h"
#include "make-data-folder/data_folder.h"

namespace quorvane {
namespace {

using Disposition = AiSearchBranchDisposition;

// First branch of the default design; the table's messages name it a-root and treat it as
// measured.
NativeBranchDescription measured_branch() {
  return default_native_design_description().branches[0];
}

// Second branch of the default design; the messages name it b-child, and the registry test expects
// its parent to be a-root.
NativeBranchDescription pruned_branch() { return default_native_design_description().branches[1]; }

// The message of verifying `branch` sealed under BTCUSD 1d, after `edit`
// changed the sealed object, under the market given; "" when it verifies.
std::string branch_message(
    const NativeBranchDescription& branch,
    const std::function<void(JsonValue&)>& edit = [](JsonValue&) {},
    std::string_view asset = "BTCUSD", std::string_view timeframe = "1d") {
  // Sealing is always under BTCUSD 1d, so passing a different asset or timeframe to verification
  // exercises the market binding rather than the seal.
  JsonValue value = seal_native_branch(branch, "BTCUSD", "1d").value;
  // The edit runs after sealing, so the stored fingerprints still describe the unedited content
  // and an edit to hashed content surfaces as an inconsistency message.
  edit(value);
  const auto verified = verify_native_design_branch(value, asset, timeframe);
  return verified ? std::string() : verified.error();
}

TEST(VerifyNativeDesignBranch, ReturnsTheVerifiedBranch) {
  // Both default branches must round-trip: one measured, one pruned.
  for (const NativeBranchDescription& b : {measured_branch(), pruned_branch()}) {
    const SealedNativeBranch sealed = seal_native_branch(b, "BTCUSD", "1d");
    const auto verified = verify_native_design_branch(sealed.value, "BTCUSD", "1d");
    ASSERT_TRUE(verified) << verified.error();
    // The verified branch must carry the sealed fingerprints and ID plus every description field
    // unchanged; the initializer follows VerifiedNativeBranch's member order.
    const VerifiedNativeBranch expected{sealed.branch_id,
                                        b.branch_key,
                                        b.parent_branch_key,
                                        sealed.hypothesis_fingerprint_sha256,
                                        sealed.execution_fingerprint_sha256,
                                        sealed.branch_fingerprint_sha256,
                                        b.family,
                                        b.seed,
                                        b.actor,
                                        b.disposition,
                                        b.prune_reason,
                                        b.prune_evidence};
    EXPECT_EQ(*verified, expected);
  }
}

TEST(VerifyNativeDesignBranch, AppliesTheBranchRulesInOrder) {
  // Changes the description before sealing, so the fingerprints stay consistent and only the
  // content rule under test can fail.
  const auto with = [](NativeBranchDescription b,
                       const std::function<void(NativeBranchDescription&)>& change) {
    change(b);
    return b;
  };
  // Captures the key view by value; the keys passed are string literals, so the view outlives the
  // lambda.
  const auto set = [](std::string_view key, JsonValue value) {
    return [key, value](JsonValue& branch) { set_json(branch, {key}, value); };
  };
  // An empty path removes a top-level member of the branch object.
  const auto remove = [](std::string_view key) {
    return [key](JsonValue& branch) { remove_json_member(branch, {}, key); };
  };
  const auto text = [](std::string s) { return JsonValue::text(std::move(s)); };
  // Four copies make a text of 12 bytes from only four characters, so the 12-byte case passing
  // while the 11-byte one fails shows the prune-text bound counts bytes.
  const std::string_view three_byte_character = "\xE2\x82\xAC";  // 3 bytes
  std::string twelve_bytes;
  for (int i = 0; i < 4; ++i) twelve_bytes += three_byte_character;

  struct Case {
    std::string name;
    NativeBranchDescription branch;
    std::function<void(JsonValue&)> edit;
    std::string expected;
  };
  const auto none = [](JsonValue&) {};
  const NativeBranchDescription m = measured_branch();
  const NativeBranchDescription p = pruned_branch();
  // The seed cases fix the bound at 2,147,483,647 inclusive: one more fails the bound check, while
  // a negative or a float value fails the type check first.
  const Case cases[] = {
      {"schema", m, set("schema", text("quorvane.native_research_branch.v2")),
       "native design branch schema is unsupported."},
      {"parent key absent", m, remove("parentBranchKey"),
       "native design branch is missing parentBranchKey."},
      {"largest seed", with(m, [](auto& b) { b.seed = 2'147'483'647; }), none, ""},
      {"seed over its bound", with(m, [](auto& b) { b.seed = 2'147'483'648; }), none,
       "Native branch a-root seed is outside its bound."},
      {"negative seed", m, set("seed", JsonValue::signed_int(-1)),
       "native design branch.seed must be an unsigned integer."},
      {"fractional seed", m, set("seed", JsonValue::float_number(7.0)),
       "native design branch.seed must be an unsigned integer."},
      {"falsifier with a trailing space", with(m, [](auto& b) { b.falsifier += ' '; }), none,
       "native design branch.falsifier must be a bounded non-empty string."},
      {"actor", with(m, [](auto&) {}), set("actor", text("Agent")),
       "Native research actor Agent is unsupported."},
      {"disposition", m, set("disposition", text("measured")),
       "Native research branch disposition measured is unsupported."},
      {"12-byte prune texts",
       with(p, [&](auto& b) { b.prune_reason = b.prune_evidence = twelve_bytes; }), none, ""},
      {"11-byte prune reason", with(p, [](auto& b) { b.prune_reason = "eleven byte"; }), none,
       "Pruned native branch b-child lacks contemporaneous evidence."},
      {"no prune evidence", with(p, [](auto& b) { b.prune_evidence.reset(); }), none,
       "Pruned native branch b-child lacks contemporaneous evidence."},
      {"measured with a prune reason",
       with(m, [](auto& b) { b.prune_reason = "A reason long enough."; }), none,
       "Measured native branch a-root carries prune evidence."},
      {"measured without the prune reason key", m, remove("pruneReason"),
       "native design branch is missing pruneReason."},
      {"upper-case hypothesis fingerprint", m,
       [](JsonValue& b) {
         // Dereferences without checks because a freshly sealed branch holds this member as text.
         std::string upper(*b.if_object()->find("hypothesisFingerprintSha256")->if_text());
         // The cast to unsigned char keeps toupper defined for bytes above 127.
         for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
         set_json(b, {"hypothesisFingerprintSha256"}, JsonValue::text(upper));
       },
       "AI search compiler native design branch.hypothesisFingerprintSha256 must be lowercase "
       "SHA-256."},
      {"edited hypothesis", m, set("hypothesis", text("Momentum fades.")),
       "Native branch a-root hypothesis fingerprint is inconsistent."},
      {"edited family", m, set("family", text("breakout")),
       "Native branch a-root execution fingerprint is inconsistent."},
      {"edited seed", m, set("seed", JsonValue::unsigned_int(8)),
       "Native branch a-root execution fingerprint is inconsistent."},
      {"edited prune reason", p, set("pruneReason", text("Another reason entirely.")),
       "Native branch b-child content-addressed identity is inconsistent."},
      {"edited actor", m, set("actor", text("human")),
       "Native branch a-root content-addressed identity is inconsistent."},
      // The IDs are not read once the branch fingerprint differs.
      {"branch fingerprint", m,
       [](JsonValue& b) {
         // Any well-formed 64-character lowercase hex passes the format check; branchId is removed
         // too, yet the message is still the identity one, not a missing-member one.
         set_json(b, {"branchFingerprintSha256"}, JsonValue::text(std::string(64, '0')));
         remove_json_member(b, {}, "branchId");
       },
       "Native branch a-root content-addressed identity is inconsistent."},
      {"lower-case branch ID", m,
       [](JsonValue& b) {
         // Lowercases the whole ID, then restores the first three characters as "NRB" so only the
         // rest changes case; the identity check still fails, so the comparison is case-sensitive.
         std::string id(*b.if_object()->find("branchId")->if_text());
         for (char& c : id) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
         id.replace(0, 3, "NRB");
         set_json(b, {"branchId"}, JsonValue::text(id));
       },
       "Native branch a-root content-addressed identity is inconsistent."},
      {"hypothesis ID", m, set("hypothesisId", text("NRH-0000000000000000")),
       "Native branch a-root content-addressed identity is inconsistent."},
      {"hypothesis ID absent", m, remove("hypothesisId"),
       "native design branch is missing hypothesisId."},
      {"measured branch completed", m, set("state", text("completed")),
       "Native branch a-root state is inconsistent."},
      {"pruned branch proposed", p, set("state", text("proposed")),
       "Native branch b-child state is inconsistent."},
      // Undeclared members enter no branch fingerprint.
      {"undeclared member", m, set("note", text("free")), ""},
  };
  // The case name is streamed so a failing expectation says which row broke.
  for (const Case& c : cases) {
    EXPECT_EQ(branch_message(c.branch, c.edit), c.expected) << c.name;
  }
  // The execution fingerprint binds the branch to its Design's market.
  EXPECT_EQ(branch_message(m, none, "ETHUSD", "1d"),
            "Native branch a-root execution fingerprint is inconsistent.");
  // The timeframe is bound as well: changing only 1d to 4h also breaks the execution fingerprint.
  EXPECT_EQ(branch_message(m, none, "BTCUSD", "4h"),
            "Native branch a-root execution fingerprint is inconsistent.");
}

// A verified branch with the given key and parent, and identities made from
// the key unless given.
VerifiedNativeBranch graph_branch(std::string key, std::optional<std::string> parent = {}) {
  // ID and branch and execution fingerprints derive from the key, so distinct keys give distinct
  // identities. Every branch shares one hypothesis fingerprint, and the chain case passing shows a
  // shared hypothesis is no uniqueness violation.
  VerifiedNativeBranch b;
  b.branch_id = "id-" + key;
  b.branch_fingerprint_sha256 = "branch-" + key;
  b.execution_fingerprint_sha256 = "execution-" + key;
  b.hypothesis_fingerprint_sha256 = "same hypothesis";
  b.branch_key = std::move(key);
  b.parent_branch_key = std::move(parent);
  return b;
}

TEST(CheckNativeBranchGraph, RequiresUniqueIdentitiesAndAnAcyclicDeclaredAncestry) {
  const std::string not_unique = "Native research design branch identities are not unique.";
  // Copies a branch and overwrites one string field through a pointer to member, making exactly
  // one identity collide.
  const auto with = [](VerifiedNativeBranch b, std::string VerifiedNativeBranch::*field,
                       std::string value) {
    b.*field = std::move(value);
    return b;
  };
  struct Case {
    std::string name;
    std::vector<VerifiedNativeBranch> branches;
    std::string expected;
  };
  // The child-before-parent case passes, so the graph check does not depend on input order. A
  // shared key, ID, branch fingerprint or execution fingerprint each fails with the same message.
  const Case cases[] = {
      {"chain", {graph_branch("a"), graph_branch("b", "a"), graph_branch("c", "b")}, ""},
      {"child before parent", {graph_branch("b", "a"), graph_branch("a")}, ""},
      {"same key", {graph_branch("a"), graph_branch("a")}, not_unique},
      {"same ID",
       {graph_branch("a"), with(graph_branch("b"), &VerifiedNativeBranch::branch_id, "id-a")},
       not_unique},
      {"same branch fingerprint",
       {graph_branch("a"),
        with(graph_branch("b"), &VerifiedNativeBranch::branch_fingerprint_sha256, "branch-a")},
       not_unique},
      {"same execution",
       {graph_branch("a"),
        with(graph_branch("b"), &VerifiedNativeBranch::execution_fingerprint_sha256,
             "execution-a")},
       not_unique},
      {"own parent",
       {graph_branch("a"), graph_branch("b", "b")},
       "Native research design branch b contains a parent cycle."},
      {"two-cycle",
       {graph_branch("a", "b"), graph_branch("b", "a")},
       "Native research design branch a contains a parent cycle."},
      // The walk that fails first names where it started, not the cycle.
      {"walk into a cycle",
       {graph_branch("d", "a"), graph_branch("a", "b"), graph_branch("b", "a")},
       "Native research design branch d contains a parent cycle."},
      {"unknown grandparent",
       {graph_branch("a", "b"), graph_branch("b", "x")},
       "Native research design branch a references unknown parent x."},
  };
  for (const Case& c : cases) {
    const auto checked = check_native_branch_graph(c.branches);
    // The empty string stands for success, matching the empty expectations above.
    EXPECT_EQ(checked ? std::string() : checked.error(), c.expected) << c.name;
  }
}

TEST(NativeBranchRegistry, CarriesTheTenIdentityFieldsOfEachBranch) {
  const NativeDesignDescription design = default_native_design_description();
  // Sealing the default design yields each branch's registry entry and the registry fingerprint,
  // which the checks below recompute independently.
  const SealedNativeDesign sealed = seal_native_design(design);
  std::vector<VerifiedNativeBranch> branches;
  std::vector<JsonValue> entries;
  for (const SealedNativeBranch& branch : sealed.branches) {
    // value() throws if verification fails, so a bad seal aborts the test here.
    branches.push_back(
        verify_native_design_branch(branch.value, design.asset, design.timeframe).value());
    entries.push_back(branch.registry_entry);
  }
  EXPECT_EQ(native_branch_registry_entries(branches), entries);
  EXPECT_EQ(native_branch_registry_fingerprint(branches),
            sealed.branch_registry_fingerprint_sha256);

  const std::vector<ProgramBranchAuthority> authorities =
      program_branch_authorities_from_native(branches);
  // The default design has exactly two branches, so index 1 is b-child.
  ASSERT_EQ(authorities.size(), 2u);
  const VerifiedNativeBranch& b = branches[1];
  // The literals pin b-child's content in the default design: parent a-root, family
  // mean_reversion, seed 11, a human actor, and pruned before backtest.
  EXPECT_EQ(authorities[1],
            (ProgramBranchAuthority{b.branch_id, "b-child", std::string("a-root"),
                                    b.hypothesis_fingerprint_sha256, b.branch_fingerprint_sha256,
                                    b.execution_fingerprint_sha256, "mean_reversion", 11,
                                    AiSearchActor::Human, Disposition::PruneBeforeBacktest}));
}

}  // namespace
}  // namespace quorvane
