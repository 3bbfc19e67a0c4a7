/*
 * Tests the native design store verifier by sealing a default design description, optionally
 * changing the description or the sealed JSON record, resealing, writing the store to a temporary
 * folder and comparing the verifier's message, where an empty message means success. Golden tests
 * pin the builder's bytes and every derived fingerprint against a store checked in under testdata.
 * The fault tables rely on verification stopping at its first failing check, so each case is built
 * to trip exactly one check. Cases that tamper with the seals themselves skip resealing so that
 * the seal mismatch is what gets reported.
 */
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ai_search_trace_runtime/ai_search_trace_runtime.h"
#include "make-data-folder/data_folder.h"
#include "platform/testing/platform_testing.h"

namespace quorvane {
namespace {

using Edit = std::function<void(JsonValue& record)>;
using Describe = std::function<void(NativeDesignDescription&)>;

JsonValue text(std::string s) { return JsonValue::text(std::move(s)); }

std::string read_file(const std::string& path) {
  // Binary mode keeps the bytes untranslated, so the golden comparison is byte-exact.
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

// Writes the sealed store of `records` to a fresh data folder and verifies it.
RuntimeResult<VerifiedNativeDesignStore> verify_records(std::vector<JsonValue> records) {
  // The folder lives only for this call, so the store is written and verified here and only the
  // verification result leaves.
  TemporaryFolder folder;
  const auto written =
      write_native_design_store(folder.path(), native_design_store(std::move(records)));
  // EXPECT rather than ASSERT because gtest's fatal assertions only work in functions returning
  // void; a failed write is recorded and verification still runs on whatever is on disk.
  EXPECT_TRUE(written) << written.error();
  return verify_native_design_store(folder.path());
}

// The record of the default Design after `describe` changed its description.
JsonValue record_of(const Describe& describe) {
  // Every record starts from the default description, so a case changes only what its `describe`
  // touches.
  NativeDesignDescription design = default_native_design_description();
  describe(design);
  // Sealing computes the identities; only the JSON record is kept, and callers may edit and reseal
  // it.
  return seal_native_design(design).record;
}

std::string message_of(const RuntimeResult<VerifiedNativeDesignStore>& store) {
  // Success maps to the empty string, which is why passing cases below expect "".
  return store ? std::string() : store.error();
}

// ---------------------------------------------------------------------------
// The golden store, derived by testdata/derive-golden-design-store.sh

constexpr const char* kGoldenFolder = QUORVANE_DESIGN_STORE_TESTDATA "/golden-design-store";
// The ID carries the leading digits of the design fingerprint checked below, in upper case.
constexpr std::string_view kGoldenDesignId = "ANR-557668683DF73FFC";

// Byte-for-byte equality means any change to serialization, key order or sealing breaks this test
// until the golden store is derived again.
TEST(GoldenDesignStore, IsWhatTheBuilderWritesForTheDefaultDesign) {
  TemporaryFolder folder;
  const auto written = write_native_design_store(
      folder.path(),
      native_design_store({seal_native_design(default_native_design_description()).record}));
  ASSERT_TRUE(written) << written.error();
  // The writer's result is the path of the file it wrote, which is read back and compared with the
  // golden file of the same name.
  EXPECT_EQ(read_file(*written), read_file(join_path(kGoldenFolder, kNativeDesignStoreFileName)));
}

TEST(GoldenDesignStore, VerifiesWithItsIndependentlyDerivedIdentities) {
  // The golden folder is verified directly, without writing, so the verifier's fingerprints are
  // held to values derived outside the builder.
  const auto store = verify_native_design_store(kGoldenFolder);
  ASSERT_TRUE(store) << store.error();
  EXPECT_EQ(store->store_fingerprint_sha256,
            "ed2298cb2ed9c41f1cf4f89032ad56c4737a46e5ff1ca1eca077e4ca565a1970");
  ASSERT_EQ(store->designs.size(), 1u);
  const auto found = store->designs.find(kGoldenDesignId);
  ASSERT_NE(found, store->designs.end());
  const VerifiedNativeDesign& d = found->second;
  EXPECT_EQ(d.design_fingerprint_sha256,
            "557668683df73ffc7232ad79584de2ba0191de8b82341d2dd17ca6491d2dc57d");
  EXPECT_EQ(d.record_fingerprint_sha256,
            "4c5667957b69cf5628a1986ca549f290b4d86312dcb5ddcbe01dc14d9cced071");
  EXPECT_EQ(d.branch_registry_fingerprint_sha256,
            "8db54fab85d89a5596afd89c1b94d657063aa31efd376d50c10f05f8740c9124");
  // In the default design the first branch is measured and the second is pruned, so only the
  // second carries a prune reason.
  ASSERT_EQ(d.branches.size(), 2u);
  EXPECT_EQ(d.branches[0].branch_id, "NRB-F07809C1F0B42915");
  EXPECT_EQ(d.branches[0].hypothesis_fingerprint_sha256,
            "9f838067377c8120fea4d29a216baf531cd7ae538d0c581411d7790b6a5e0641");
  EXPECT_EQ(d.branches[0].execution_fingerprint_sha256,
            "0d3515df7f7ab356ad35a07b24a88340278a80e4bb0a4192b247b7e4f8101724");
  EXPECT_EQ(d.branches[1].branch_id, "NRB-C95035B2110B9ADD");
  EXPECT_EQ(d.branches[1].branch_fingerprint_sha256,
            "c95035b2110b9addad9c022f91f538065a72b6b7d030a5b2fdd2c9f37b3615f8");
  // The reason contains non-ASCII bytes, so this also checks that the text passes through
  // verification unchanged.
  EXPECT_EQ(d.branches[1].prune_reason, "Spread cost exceeds the edge \xC3\xA9.");
}

// ---------------------------------------------------------------------------
// Verified Designs

TEST(VerifyNativeDesignStore, IndexesEveryVerifiedDesignById) {
  const SealedNativeDesign first = seal_native_design(default_native_design_description());
  // The second design differs in actor and attestation, drops its proof profile and swaps which
  // branch is pruned, giving it a different design ID.
  NativeDesignDescription other_description = default_native_design_description();
  other_description.actor = other_description.attested_by = AiSearchActor::Human;
  // With the profile removed the verifier reports "quick" below, so an absent profile reads as
  // that value.
  other_description.proof_profile.reset();
  other_description.branches[0].disposition = AiSearchBranchDisposition::PruneBeforeBacktest;
  other_description.branches[0].prune_reason = "Known to overfit the 2021 run.";
  other_description.branches[0].prune_evidence = "Walk-forward report 17.";
  other_description.branches[1].disposition = AiSearchBranchDisposition::Measure;
  other_description.branches[1].prune_reason.reset();
  other_description.branches[1].prune_evidence.reset();
  const SealedNativeDesign other = seal_native_design(other_description);
  std::vector<JsonValue> records = {first.record, other.record};
  // Store records must be in strictly ascending design-ID order, so the pair is put in order
  // before writing.
  if (other.design_id < first.design_id) std::swap(records[0], records[1]);

  const auto store = verify_records(records);
  ASSERT_TRUE(store) << store.error();
  ASSERT_EQ(store->designs.size(), 2u);
  const VerifiedNativeDesign& d = store->designs.at(other.design_id);
  EXPECT_EQ(d.design_id, other.design_id);
  EXPECT_EQ(d.design_fingerprint_sha256, other.design_fingerprint_sha256);
  EXPECT_EQ(d.record_fingerprint_sha256, other.record_fingerprint_sha256);
  EXPECT_EQ(d.branch_registry_fingerprint_sha256, other.branch_registry_fingerprint_sha256);
  // The lock time comes from the sealed record, not from the description, and is the same for both
  // designs.
  EXPECT_EQ(d.locked_at, "2024-03-01T12:00:00Z");
  EXPECT_EQ(d.catalog_fingerprint_sha256, other_description.catalog_fingerprint_sha256);
  EXPECT_EQ(d.proof_profile, "quick");
  EXPECT_EQ(d.asset, "BTCUSD");
  EXPECT_EQ(d.timeframe, "1d");
  EXPECT_EQ(d.generator, "vesk_native_dataset_v1");
  EXPECT_EQ(d.proof_contract_schema, "quorvane.native_proof_contract.v1");
  EXPECT_EQ(d.proof_contract_fingerprint_sha256,
            other_description.proof_contract.proof_contract_fingerprint_sha256);
  EXPECT_EQ(d.dataset_id, "BTCUSD-1d-2019-2023");
  EXPECT_EQ(d.dataset_fingerprint_sha256,
            other_description.proof_contract.dataset.fingerprint_sha256);
  EXPECT_EQ(d.bar_count, 1826u);
  // After the swapped dispositions, two raw attempts split into one measured and one pruned
  // branch.
  EXPECT_EQ(d.raw_branch_attempt_count, 2u);
  EXPECT_EQ(d.measured_branch_count, 1u);
  EXPECT_EQ(d.pruned_before_backtest_count, 1u);
  EXPECT_EQ(d.completeness_attestation.attested_by, AiSearchActor::Human);
  EXPECT_TRUE(d.completeness_attestation.all_considered_branches_declared);
  EXPECT_TRUE(d.completeness_attestation.all_branches_locked_before_first_proof);
  ASSERT_EQ(d.branches.size(), 2u);
  EXPECT_EQ(d.branches[0].branch_id, other.branches[0].branch_id);
  EXPECT_EQ(d.branches[1].disposition, AiSearchBranchDisposition::Measure);
  // The first design keeps its own profile, so each record is indexed and reported independently.
  EXPECT_EQ(store->designs.at(first.design_id).proof_profile, "native_deep_v2");
}

TEST(VerifyNativeDesignStore, LeavesProofProfileAndCreationTimeOutOfTheDesignId) {
  // Every case below must keep this same ID, which shows the profile and creation time are not
  // inputs to the design ID.
  const std::string id = seal_native_design(default_native_design_description()).design_id;
  const struct {
    Describe describe;
    Edit edit;
    std::string profile;
  } cases[] = {
      {[](auto& d) { d.proof_profile = "quick"; }, [](JsonValue&) {}, "quick"},
      {[](auto& d) { d.proof_profile.reset(); }, [](JsonValue&) {}, "quick"},
      {[](auto&) {},
       [](JsonValue& r) {
         // A null profile and, below, a non-text profile both read as "quick", as absence does.
         set_json(r, {"design", "proofProfile"}, {});
       },
       "quick"},
      {[](auto&) {},
       [](JsonValue& r) {
         set_json(r, {"design", "proofProfile"}, JsonValue::unsigned_int(2));
       },
       "quick"},
      {[](auto& d) { d.created_at = "2025-01-01T00:00:00Z"; }, [](JsonValue&) {}, "native_deep_v2"},
  };
  for (const auto& c : cases) {
    JsonValue record = record_of(c.describe);
    c.edit(record);
    // Resealing after the edit recomputes the seals, so the only difference left is the one the
    // case makes.
    reseal_native_design_record(record);
    const auto store = verify_records({record});
    ASSERT_TRUE(store) << store.error();
    // A count of one under the original ID proves the edit did not change the design ID.
    ASSERT_EQ(store->designs.count(id), 1u);
    EXPECT_EQ(store->designs.at(id).proof_profile, c.profile);
  }
}

// ---------------------------------------------------------------------------
// Faults of a record: each case describes the fault or edits the sealed record,
// which is then resealed unless the edit targets the record's own seals.

struct RecordCase {
  // Empty means the record must verify; otherwise the exact first failure message.
  std::string expected;
  Describe describe = {};  // may be empty
  Edit edit = {};          // may be empty
  // False for edits that target the record's own seals or leave it without parts the seals cover,
  // so that the mismatch or gap is what gets reported.
  bool reseal = true;
};

Edit set_design(std::vector<JsonPathStep> path, JsonValue value) {
  // Paths are written relative to the design object; this prepends its member name.
  path.insert(path.begin(), std::string_view("design"));
  // Path and value are captured by copy, so the returned edit can run after the arguments are
  // gone.
  return [path, value](JsonValue& record) { set_json(record, path, value); };
}

Edit remove_design_member(std::string_view key) {
  // The key is captured as a view; every caller here passes a string literal, which outlives the
  // edit.
  return [key](JsonValue& record) { remove_json_member(record, {"design"}, key); };
}

void expect_record_cases(std::initializer_list<RecordCase> cases) {
  for (const RecordCase& c : cases) {
    // record_of calls its argument unconditionally, so an empty `describe` is replaced by a no-op.
    JsonValue record = record_of(c.describe ? c.describe : [](NativeDesignDescription&) {});
    if (c.edit) c.edit(record);
    if (c.reseal) reseal_native_design_record(record);
    // Streaming the expected text identifies which table row failed.
    EXPECT_EQ(message_of(verify_records({record})), c.expected) << c.expected;
  }
}

TEST(VerifyNativeDesignStore, ChecksTheRecordAndItsDesignIdentity) {
  const std::string fingerprint = "Native research design fingerprint does not match its content.";
  expect_record_cases({
      {"design record schema is unsupported.",
       {},
       [](JsonValue& r) {
         set_json(r, {"schema"}, text("quorvane.native_research_design_record.v2"));
       }},
      {"design record is missing design.",
       {},
       [](JsonValue& r) { remove_json_member(r, {}, "design"); },
       false},
      {"native design is missing schema.",
       {},
       [](JsonValue& r) { set_json(r, {"design"}, JsonValue::list({})); },
       false},
      {"native design schema is unsupported.",
       {},
       set_design({"schema"}, text("quorvane.native_research_design.v0"))},
      {"native design is missing budget.", {}, remove_design_member("budget")},
      {"native design is missing objective.",
       {},
       [](JsonValue& r) {
         // With both members gone, objective is reported, so objective is checked before policy.
         remove_json_member(r, {"design"}, "policy");
         remove_json_member(r, {"design"}, "objective");
       }},
      {fingerprint, {}, set_design({"fingerprintSha256"}, text(std::string(64, 'a'))), false},
      {fingerprint,
       {},
       [](JsonValue& r) {
         // Lowercasing the ID's digits after its four-character prefix yields the fingerprint
         // message, so the ID is compared with its content-derived form case-sensitively.
         edit_json(r, {"design", "designId"}, [](JsonValue& id) {
           std::string lower(*id.if_text());
           for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
           id = text("ANR-" + lower.substr(4));
         });
       },
       false},
      {"native design is missing designId.", {}, remove_design_member("designId"), false},
      {"Native research actor robot is unsupported.", {}, set_design({"actor"}, text("robot"))},
      {"native design catalog is missing fingerprintSha256.",
       {},
       set_design({"catalog"}, text("catalog"))},
      {"Native research Design proof profile is unsupported.",
       [](auto& d) { d.proof_profile = "Quick"; }},
      {"Native research Design proof profile is unsupported.",
       [](auto& d) { d.proof_profile = "native_deep_v3"; }},
      {"Native research design does not attest every considered branch.",
       [](auto& d) { d.all_considered_branches_declared = false; }},
      {"Native research design completeness actor is inconsistent.",
       [](auto& d) { d.attested_by = AiSearchActor::Human; }},
      {"native design completeness.allConsideredBranchesDeclared must be boolean.",
       {},
       set_design({"completenessAttestation", "allConsideredBranchesDeclared"}, text("true"))},
  });
}

TEST(VerifyNativeDesignStore, RequiresEveryPolicyFlagInOrder) {
  // Must-be-true flags, in the order the verifier reads them.
  const std::string_view must_be_true[] = {"designOnly", "allBranchesLockedBeforeFirstProof",
                                           "prunedBranchesCannotBeExecuted"};
  // Must-be-false flags, in reading order; the last one is used below as the later wrong flag.
  const std::string_view must_be_false[] = {"createsRun",
                                            "opensHoldout",
                                            "writesLedger",
                                            "postHoldoutReviewBranchSelectionAllowed",
                                            "holdoutUsedForSelection",
                                            "adaptiveRetuningFromHoldout",
                                            "exportEnabled",
                                            "publishEnabled",
                                            "tradingViewNavigationEnabled",
                                            "brokerActionsEnabled"};
  // Each flag is flipped alone and, for every flag but the last, the last flag is made wrong too,
  // so the expected message proves the first failing flag in reading order is the one reported.
  for (const bool required : {true, false}) {
    for (const std::string_view key : required ? std::span<const std::string_view>(must_be_true)
                                               : std::span<const std::string_view>(must_be_false)) {
      JsonValue record = record_of([](auto&) {});
      set_design({"policy", key}, JsonValue::boolean(!required))(record);
      // A later flag that is wrong as well is not reached.
      set_design({"policy", "brokerActionsEnabled"}, JsonValue::boolean(true))(record);
      reseal_native_design_record(record);
      EXPECT_EQ(message_of(verify_records({record})),
                "Native research design policy " + std::string(key) +
                    (required ? " must be true." : " must be false."));
    }
  }
  // A policy that is not an object reports its first flag as missing.
  expect_record_cases({{"native design policy is missing designOnly.",
                        {},
                        set_design({"policy"}, JsonValue::list({}))}});
}

TEST(VerifyNativeDesignStore, ChecksTheProofContractDatasetAndProtocol) {
  const std::string not_bound = "Native research proof contract is not execution-bound.";
  const std::string uses_holdout = "Native research proof uses holdout for selection.";
  const auto protocol_used = [](JsonValue value) {
    return set_design({"proofContract", "protocol", "holdoutUsedForSelection"}, std::move(value));
  };
  expect_record_cases({
      {not_bound, [](auto& d) { d.proof_contract.status = "Bound"; }},
      {not_bound, [](auto& d) { d.proof_contract.source_kind = "external"; }},
      {not_bound, [](auto& d) { d.proof_contract.execution_ready = false; }},
      {"native proof contract.status must be a bounded non-empty string.",
       [](auto& d) { d.proof_contract.status = ""; }},
      {"Native research proof contract opensHoldout must be false.",
       [](auto& d) { d.proof_contract.opens_holdout = d.proof_contract.writes_ledger = true; }},
      {"AI search compiler native proof contract.proofContractFingerprintSha256 must be lowercase "
       "SHA-256.",
       [](auto& d) { d.proof_contract.proof_contract_fingerprint_sha256 = "ABC"; }},
      {"Native research design dataset identity is inconsistent.",
       [](auto& d) { d.proof_contract.dataset.asset = "ETHUSD"; }},
      {"Native research design dataset identity is inconsistent.",
       [](auto& d) { d.proof_contract.dataset.timeframe = "1h"; }},
      // All six dataset members are read before the market is compared.
      {"native proof dataset is missing generator.",
       [](auto& d) { d.proof_contract.dataset.asset = "ETHUSD"; },
       [](JsonValue& r) {
         // The asset mismatch is present too, but the missing generator is reported first.
         remove_json_member(r, {"design", "proofContract", "dataset"}, "generator");
       }},
      {"native proof dataset.barCount must be an unsigned integer.",
       {},
       set_design({"proofContract", "dataset", "barCount"}, JsonValue::signed_int(-1))},
      {"native proof contract is missing protocol.",
       {},
       [](JsonValue& r) {
         remove_json_member(r, {"design", "proofContract"}, "protocol");
       }},
      {"Native research proof holdout is not sealed.",
       [](auto& d) { d.proof_contract.holdout_sealed_until_selection = false; }},
      {"", [](auto& d) { d.proof_contract.holdout_used_for_selection.reset(); }},
      {uses_holdout, [](auto& d) { d.proof_contract.holdout_used_for_selection = true; }},
      {uses_holdout, {}, protocol_used(JsonValue::null())},
      {uses_holdout, {}, protocol_used(text("false"))},
  });
}

TEST(VerifyNativeDesignStore, ChecksTheBranchSetAndItsAccounting) {
  const std::string unsorted = "Native research design branches are duplicated or unsorted.";
  const std::string accounting = "Native research design trial accounting is inconsistent.";
  // Builds `count` copies of the first branch with keys in ascending byte order and distinct
  // seeds: i = 0 gives "kAa", i = 31 gives "kBf", i = 32 gives "kBg".
  const auto branches_of = [](std::size_t count) {
    return [count](NativeDesignDescription& d) {
      const NativeBranchDescription model = d.branches[0];
      d.branches.clear();
      for (std::size_t i = 0; i < count; ++i) {
        NativeBranchDescription b = model;
        b.branch_key =
            "k" + std::string(1, static_cast<char>('A' + i / 26)) + static_cast<char>('a' + i % 26);
        b.seed = i;
        d.branches.push_back(b);
      }
    };
  };
  expect_record_cases({
      {"", branches_of(32)},
      {"Native research design branch count is outside its bound.", branches_of(33)},
      {"Native research design branch count is outside its bound.",
       [](auto& d) { d.branches.clear(); }},
      {"native design.branches must be an array.",
       {},
       set_design({"branches"}, JsonValue::object({}))},
      {"Native branch a-root seed is outside its bound.",
       [](auto& d) { d.branches[0].seed = 1ull << 31; }},
      {unsorted, [](auto& d) { std::swap(d.branches[0], d.branches[1]); }},
      // Byte order puts upper-case letters first.
      {unsorted,
       [](auto& d) {
         d.branches[1].branch_key = "B-child";
         d.branches[1].parent_branch_key = "a-root";
       }},
      {unsorted,
       [](auto& d) {
         // A repeated key is reported with the same message as a misordering.
         d.branches[1].branch_key = "a-root";
         d.branches[1].parent_branch_key.reset();
       }},
      {"Native research design branch b-child references unknown parent a-rot.",
       [](auto& d) { d.branches[1].parent_branch_key = "a-rot"; }},
      {"Native research design branch identities are not unique.",
       [](auto& d) {
         // Keys still differ, yet sharing family and seed makes two branch identities collide.
         d.branches[1].family = d.branches[0].family;
         d.branches[1].seed = d.branches[0].seed;
       }},
      {accounting,
       [](auto& d) {
         // Both branches become pruned copies with distinct keys and seeds; this configuration is
         // still reported as an accounting fault.
         d.branches[0] = d.branches[1];
         d.branches[0].branch_key = "a-root";
         d.branches[0].parent_branch_key.reset();
         d.branches[0].seed = 3;
         d.trial_accounting = NativeTrialAccounting{2, 0, 2};
       }},
      {accounting,
       [](auto& d) {
         d.trial_accounting = NativeTrialAccounting{3, 1, 1};
       }},
      {accounting,
       [](auto& d) {
         d.trial_accounting = NativeTrialAccounting{2, 2, 0};
       }},
      {accounting,
       [](auto& d) {
         d.trial_accounting = NativeTrialAccounting{2, 1, 0};
       }},
      {"native trial accounting.rawTrialCount must be an unsigned integer.",
       {},
       set_design({"trialAccounting", "rawTrialCount"}, JsonValue::float_number(2.0))},
  });
}

TEST(VerifyNativeDesignStore, ComparesTheRecordWithItsDesignAndSeal) {
  const std::string identity = "Native research design record identity is inconsistent.";
  const auto set_record = [](std::string_view key, JsonValue value) {
    return [key, value](JsonValue& r) { set_json(r, {key}, value); };
  };
  expect_record_cases({
      // The same instant in another notation is another text.
      {identity, {}, set_record("lockedAt", text("2024-03-01T12:00:00+00:00")), false},
      {identity, {}, set_record("catalogFingerprintSha256", text(std::string(64, 'c'))), false},
      {identity, {}, set_record("designFingerprintSha256", text(std::string(64, 'd'))), false},
      {identity, {}, set_record("designId", text("ANR-0000000000000000")), false},
      {"native design is missing createdAt.", {}, remove_design_member("createdAt")},
      {"design record is missing lockedAt.",
       {},
       [](JsonValue& r) { remove_json_member(r, {}, "lockedAt"); },
       false},
      {"Native research design record fingerprint is inconsistent.",
       {},
       set_record("recordFingerprintSha256", text(std::string(64, 'e'))),
       false},
  });
}

// ---------------------------------------------------------------------------
// The store as a whole

TEST(VerifyNativeDesignStore, ChecksTheStoreBeforeAnyRecord) {
  // Builds a valid one-record store and applies `edit` to the store JSON.
  const auto store_with = [](const std::function<void(JsonValue&)>& edit) {
    JsonValue store =
        native_design_store({seal_native_design(default_native_design_description()).record});
    edit(store);
    return store;
  };
  const JsonValue broken_record = JsonValue::object({});
  struct Case {
    std::string name;
    JsonValue store;
    std::string expected;
  };
  const Case cases[] = {
      {"string version", store_with([](JsonValue& s) {
         // Version cases are resealed so the version check, not the fingerprint, fails.
         set_json(s, {"version"}, text("1"));
         reseal_native_design_store(s);
       }),
       "design store.version must be an unsigned integer."},
      {"version 2", store_with([](JsonValue& s) {
         set_json(s, {"version"}, JsonValue::unsigned_int(2));
         reseal_native_design_store(s);
       }),
       "Native research design store version is unsupported."},
      {"schema", store_with([](JsonValue& s) {
         // Not resealed, yet the schema error is reported, so the schema is checked before the
         // store fingerprint.
         set_json(s, {"schema"}, text("quorvane.native_research_lineage_store.v1"));
       }),
       "design store schema is unsupported."},
      {"records not an array",
       store_with([](JsonValue& s) { set_json(s, {"records"}, JsonValue::object({})); }),
       "design store.records must be an array."},
      {"257 records", native_design_store(std::vector<JsonValue>(257, broken_record)),
       "Native research design store exceeds its record bound."},
      {"store fingerprint", store_with([](JsonValue& s) {
         set_json(s, {"storeFingerprintSha256"}, text(std::string(64, 'f')));
       }),
       "design store fingerprint does not match its content."},
      {"sensitive key in a Design", store_with([](JsonValue& s) {
         // Unsealed, but the sensitive-key error wins, so the scan precedes the fingerprint
         // comparison and reports the full JSON path.
         set_json(s, {"records", std::size_t{0}, "design", "budget", "SESSION_token"}, text("x"));
       }),
       "Sensitive field $.records[0].design.budget.SESSION_token cannot enter the AI search "
       "compiler."},
      {"empty store", native_design_store({}), ""},
      {"undeclared store member",
       store_with([](JsonValue& s) { set_json(s, {"note"}, text("free")); }), ""},
  };
  for (const Case& c : cases) {
    TemporaryFolder folder;
    ASSERT_TRUE(write_native_design_store(folder.path(), c.store));
    EXPECT_EQ(message_of(verify_native_design_store(folder.path())), c.expected) << c.name;
  }

  TemporaryFolder empty_folder;
  // A folder without the store file reports the failed inspection with the system's message.
  EXPECT_EQ(message_of(verify_native_design_store(empty_folder.path())),
            "Unable to inspect native research design store: No such file or directory");
  // A truncated document reports the parser's error with its position.
  write_test_file(join_path(empty_folder.path(), kNativeDesignStoreFileName), "{\"a\":");
  EXPECT_EQ(message_of(verify_native_design_store(empty_folder.path())),
            "native research design store contains invalid JSON: EOF while parsing a value at "
            "line 1 column 5");
}

TEST(VerifyNativeDesignStore, ChecksTheIdOrderOnlyAfterEachRecordVerifies) {
  const SealedNativeDesign a = seal_native_design(default_native_design_description());
  NativeDesignDescription other = default_native_design_description();
  other.created_at = "2024-03-02T12:00:00Z";
  other.objective = text("Another objective.");
  const SealedNativeDesign b = seal_native_design(other);
  // Orders the pair by design ID so the test does not depend on which ID is smaller.
  const auto& [low, high] = a.design_id < b.design_id ? std::pair(a, b) : std::pair(b, a);
  const std::string unsorted = "Native research design store records are duplicated or unsorted.";

  JsonValue broken = high.record;
  // Resealed so the unsupported actor is this record's only fault.
  set_json(broken, {"design", "actor"}, text("robot"));
  reseal_native_design_record(broken);

  EXPECT_EQ(message_of(verify_records({low.record, high.record})), "");
  EXPECT_EQ(message_of(verify_records({high.record, low.record})), unsorted);
  // The same record twice is rejected, so IDs must be strictly ascending.
  EXPECT_EQ(message_of(verify_records({low.record, low.record})), unsorted);
  // The pair is in ascending order only if the edit kept the ID, yet the record's own fault is
  // reported, so each record is verified before the ID order is checked.
  EXPECT_EQ(message_of(verify_records({high.record, broken})),
            "Native research actor robot is unsupported.");
}

}  // namespace
}  // namespace quorvane
