/*
 * Tests lineage record verification and the loading of a locked native Design against one golden
 * data folder. A lazily built fixture seals the golden description, round-trips its design store
 * through disk verification, and keeps the P1 Design with its sealed lineage record. Table cases
 * copy that record, apply one edit, reseal the proof verification fingerprint and then the record
 * as each case asks, and compare the verifier's first error, or "ok", against the expected text.
 * Loading tests write a whole sealed folder, sometimes after editing and resealing its lineage
 * store, and check either the loader's error or every identity it returns.
 */
#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ai_search_trace_runtime/ai_search_trace_runtime.h"
#include "ai_search_trace_runtime/data_folder_test_fixture.h"
#include "unicode/unicode.h"

namespace quorvane {
namespace {

using test::kP1DesignId;

// Moves the string into a JSON text value, keeping the long case table readable.
JsonValue text(std::string s) { return JsonValue::text(std::move(s)); }

// The golden Design of one measured branch ("alpha", element 0 of the
// lineage's branches) and one pruned child ("alpha.vol-filter", element 1),
// verified, and its sealed lineage record.
struct LineageFixture {
  // The P1 Design as verify_native_design_store returns it after a disk round trip, so
  // verification runs against what the loader itself would produce.
  VerifiedNativeDesign design;
  // The sealed lineage record whose Design is P1; tests copy it before editing, so this shared
  // value never changes.
  JsonValue record;
};

// Built once, on the first call, by a function-local static initialised from a lambda, so every
// test shares one sealing and one disk round trip.
const LineageFixture& lineage_fixture() {
  static const LineageFixture fixture = [] {
    const SealedDataFolder folder = test::seal(test::golden_description());
    TemporaryFolder temporary;
    // A failed write or verify goes to abnormal_stop with its error, because no test can run
    // without the fixture.
    const auto written = write_native_design_store(temporary.path(), folder.design_store);
    if (!written) abnormal_stop(written.error());
    auto store = verify_native_design_store(temporary.path());
    if (!store) abnormal_stop(store.error());
    LineageFixture f;
    // Dereferences find without an end check, so the golden store must contain kP1DesignId.
    f.design = store->designs.find(kP1DesignId)->second;
    // folder.designs and folder.lineages are walked by the same index, so lineages[i] belongs to
    // designs[i]; if P1 matched twice the later record would win.
    for (std::size_t i = 0; i < folder.designs.size(); ++i) {
      if (folder.designs[i].design_id == kP1DesignId) f.record = folder.lineages[i].record;
    }
    return f;
  }();
  return fixture;
}

// Collapses a result to "ok" or its error text, so success and failure cases share one EXPECT_EQ.
std::string outcome(const RuntimeResult<VerifiedNativeLineage>& lineage) {
  return lineage ? "ok" : lineage.error();
}

// Paths into the record.
std::vector<JsonPathStep> receipt(std::vector<JsonPathStep> rest = {}) {
  // Prepends "receipt": receipt({"schema"}) gives receipt.schema, and an empty rest gives the
  // receipt object itself, the parent passed to remove_json_member.
  rest.insert(rest.begin(), std::string_view("receipt"));
  return rest;
}
std::vector<JsonPathStep> branch(std::size_t index, std::vector<JsonPathStep> rest = {}) {
  // branch(1, {"runId"}) gives receipt.branches[1].runId; index 0 is the measured "alpha" and
  // index 1 the pruned child.
  rest.insert(rest.begin(), {std::string_view("receipt"), std::string_view("branches"), index});
  return rest;
}
std::vector<JsonPathStep> proof(std::vector<JsonPathStep> rest = {}) {
  // Always branch 0, the only measured branch; 0uz makes the step a size_t index rather than an
  // int.
  rest.insert(rest.begin(), {std::string_view("receipt"), std::string_view("branches"), 0uz,
                             std::string_view("proofVerification")});
  return rest;
}

// A measured branch's proof verification fingerprint after an edit inside it.
void reseal_proof(JsonValue& record) {
  // Recomputes the sorted-key fingerprint of branch 0's proofVerification and inserts it as
  // proofVerificationFingerprintSha256; branch 0 must be an object holding proofVerification,
  // since neither lookup is checked.
  edit_json(record, branch(0), [](JsonValue& b) {
    const std::string fingerprint =
        sorted_key_fingerprint(*b.if_object()->find("proofVerification"));
    b.if_object()->insert("proofVerificationFingerprintSha256", text(fingerprint));
  });
}

// None leaves the edit unsealed, so a fingerprint rule fires; Record reseals only the record;
// ProofAndRecord reseals the proof verification first, letting a proof edit pass its fingerprint
// check and reach the later proof rules.
enum class Reseal { None, Record, ProofAndRecord };

struct LineageCase {
  // Printed with a failing expectation to identify the case.
  const char* name;
  std::function<void(JsonValue& record)> edit;
  Reseal reseal;
  // The exact first error expected, or "ok".
  std::string expected;
};

// Cases follow the order in which verify_native_lineage_record applies its rules, and several show
// which rule wins when two could fire.
TEST(VerifyNativeLineageRecord, AppliesEveryRuleInOrder) {
  // Unsealed cases before the fingerprint case still get their own error, so the schema, receipt
  // and key-presence checks run before the lineage fingerprint is compared.
  const std::vector<LineageCase> cases = {
      {"valid", [](JsonValue&) {}, Reseal::None, "ok"},
      {"record schema", [](JsonValue& r) { set_json(r, {"schema"}, text("v0")); }, Reseal::None,
       "lineage record schema is unsupported."},
      {"no receipt", [](JsonValue& r) { remove_json_member(r, {}, "receipt"); }, Reseal::None,
       "lineage record is missing receipt."},
      {"receipt schema v1",
       [](JsonValue& r) {
         // Even after a record reseal the v1 receipt schema is refused, so only the schema tag
         // causes the failure.
         set_json(r, receipt({"schema"}), text("quorvane.native_research_lineage_receipt.v1"));
       },
       Reseal::Record, "lineage receipt schema is unsupported."},
      {"fingerprinted key missing",
       [](JsonValue& r) { remove_json_member(r, receipt(), "conclusion"); }, Reseal::None,
       "lineage receipt is missing conclusion."},
      {"content changed, not resealed",
       [](JsonValue& r) { set_json(r, receipt({"conclusion"}), JsonValue::null()); }, Reseal::None,
       "Native research lineage fingerprint does not match its content."},
      {"receipt ID in lower case",
       [](JsonValue& r) {
         // Lower-cases the whole ID, then puts "NRL" back over the first three characters, so only
         // the hex tail changes case.
         edit_json(r, receipt({"lineageReceiptId"}), [](JsonValue& id) {
           // Left unsealed, this is reported as a fingerprint mismatch, so the receipt ID is
           // compared with its fingerprint case-sensitively.
           id = text(ascii_lowercase(*id.if_text()).replace(0, 3, "NRL"));
         });
       },
       Reseal::None, "Native research lineage fingerprint does not match its content."},
      {"foreign Design",
       [](JsonValue& r) {
         // Sixty-four lowercase hex characters are a well-formed fingerprint that differs from the
         // Design's, so only the foreign-design rule can fail.
         set_json(r, receipt({"designFingerprintSha256"}), text(std::string(64, 'a')));
       },
       Reseal::Record, "Native research lineage references a foreign design."},
      {"mission prefix in lower case",
       [](JsonValue& r) { set_json(r, receipt({"missionId"}), text("arm-P1")); }, Reseal::Record,
       "Native research lineage mission ID is invalid."},
      {"mission of the prefix alone passes the mission check",
       [](JsonValue& r) {
         // The bare prefix "ARM-" passes the mission ID check with nothing after it.
         set_json(r, receipt({"missionId"}), text("ARM-"));
         // The top-level missionId is changed too, so the later rule comparing record and receipt
         // identity still finds them equal.
         set_json(r, {"missionId"}, text("ARM-"));
       },
       Reseal::Record, "ok"},
      {"foreign proof contract",
       [](JsonValue& r) {
         // A well-formed contract fingerprint that differs from the Design's proof contract.
         set_json(r, receipt({"proofContractFingerprintSha256"}), text(std::string(64, 'b')));
       },
       Reseal::Record, "Native research lineage proof contract is foreign."},
      {"foreign dataset",
       [](JsonValue& r) {
         // The dataset ID no longer matches the Design's dataset.
         set_json(r, receipt({"dataset", "datasetId"}), text("other"));
       },
       Reseal::Record, "Native research lineage dataset is foreign."},
      {"dataset fingerprint in upper case",
       [](JsonValue& r) {
         // Upper-case hex fails the lowercase SHA-256 format check before any comparison with the
         // Design's dataset fingerprint.
         set_json(r, receipt({"dataset", "fingerprintSha256"}), text(std::string(64, 'A')));
       },
       Reseal::Record,
       "AI search compiler lineage dataset.fingerprintSha256 must be lowercase SHA-256."},
      {"evidence-only policy off",
       [](JsonValue& r) {
         // Turning off evidenceOnly is reported as an incomplete policy, not as a key-specific
         // message.
         set_json(r, receipt({"policy", "evidenceOnly"}), JsonValue::boolean(false));
       },
       Reseal::Record, "Native research lineage safety policy is incomplete."},
      {"export enabled",
       [](JsonValue& r) {
         // exportEnabled has its own rule and message, unlike evidenceOnly.
         set_json(r, receipt({"policy", "exportEnabled"}), JsonValue::boolean(true));
       },
       Reseal::Record, "Native research lineage policy exportEnabled must be false."},
      {"a branch fewer, before any element is read",
       [](JsonValue& r) {
         // Removes the pruned element and then nulls the measured one.
         edit_json(r, receipt({"branches"}), [](JsonValue& b) {
           b.if_list()->pop_back();
           // The count error wins over the null element, so the branch count is checked before any
           // element is read.
           b.if_list()->front() = JsonValue::null();
         });
       },
       Reseal::Record, "Native research lineage branch set is incomplete."},
      {"undeclared branch key",
       [](JsonValue& r) { set_json(r, branch(1, {"branchKey"}), text("beta")); }, Reseal::Record,
       "Native research lineage branch beta is undeclared."},
      {"family differs",
       [](JsonValue& r) { set_json(r, branch(0, {"family"}), text("other-family")); },
       Reseal::Record, "Native research lineage branch alpha differs from its locked design."},
      {"parent where the Design has none",
       [](JsonValue& r) { set_json(r, branch(0, {"parentBranchKey"}), text("alpha")); },
       Reseal::Record, "Native research lineage branch alpha differs from its locked design."},
      {"unknown actor", [](JsonValue& r) { set_json(r, branch(0, {"actor"}), text("robot")); },
       Reseal::Record, "Native research actor robot is unsupported."},
      {"pruned branch with a Run",
       [](JsonValue& r) { set_json(r, branch(1, {"runId"}), text("RUN-X")); }, Reseal::Record,
       "Pruned lineage branch alpha.vol-filter carries invalid evidence."},
      {"pruned branch without its prune reason key",
       [](JsonValue& r) { remove_json_member(r, branch(1), "pruneReason"); }, Reseal::Record,
       "Pruned lineage branch alpha.vol-filter carries invalid evidence."},
      {"pruned branch with another prune evidence",
       [](JsonValue& r) { set_json(r, branch(1, {"pruneEvidence"}), text("Other evidence.")); },
       Reseal::Record, "Pruned lineage branch alpha.vol-filter carries invalid evidence."},
      {"pruned branch carrying the measured keys, unread",
       [](JsonValue& r) {
         // Wrong types for datasetId and proofVerification still give "ok": these keys are never
         // read on a pruned branch.
         set_json(r, branch(1, {"datasetId"}), JsonValue::unsigned_int(7));
         // Same as above for proofVerification, which a pruned branch never reads.
         set_json(r, branch(1, {"proofVerification"}), text("none"));
       },
       Reseal::Record, "ok"},
      {"measured branch not proof verified",
       [](JsonValue& r) {
         // A measured branch needs proofReceiptVerified true along with its completed state.
         set_json(r, branch(0, {"proofReceiptVerified"}), JsonValue::boolean(false));
       },
       Reseal::Record, "Measured lineage branch alpha is not completed and verified."},
      {"measured branch without a Run",
       [](JsonValue& r) { set_json(r, branch(0, {"runId"}), JsonValue::null()); }, Reseal::Record,
       "Measured lineage branch alpha has no Run ID."},
      {"measured branch on another dataset",
       [](JsonValue& r) { set_json(r, branch(0, {"datasetId"}), text("other")); }, Reseal::Record,
       "Measured lineage branch alpha uses a foreign dataset."},
      {"proof verification fingerprint stale",
       [](JsonValue& r) { set_json(r, proof({"status"}), text("pending")); }, Reseal::Record,
       "Lineage branch RUN-A-001 proof verification is inconsistent."},
      {"proof verification of another Run",
       [](JsonValue& r) { set_json(r, proof({"runId"}), text("RUN-OTHER")); },
       Reseal::ProofAndRecord, "Lineage branch RUN-A-001 proof verification is inconsistent."},
      {"proof verification not safe to read",
       [](JsonValue& r) { set_json(r, proof({"safeToReadMetrics"}), JsonValue::boolean(false)); },
       Reseal::ProofAndRecord, "Lineage branch RUN-A-001 proof verification is inconsistent."},
      {"proof verification from another source",
       [](JsonValue& r) {
         // Resealed first, so the identity rule, not the proof fingerprint, reports the changed
         // source kind.
         set_json(r, proof({"identity", "sourceKind"}), text("pine"));
       },
       Reseal::ProofAndRecord, "Lineage branch RUN-A-001 proof verification identity is foreign."},
      {"proof verification of another evidence receipt",
       [](JsonValue& r) {
         // Sixty-four 'c' characters form a valid digest that differs from the attested evidence
         // receipt.
         set_json(r, proof({"receipts", "researchEvidenceReceiptSha256"}),
                  text(std::string(64, 'c')));
       },
       Reseal::ProofAndRecord,
       "Lineage branch RUN-A-001 Research Evidence attestation is inconsistent."},
      {"proof verification that changed the route",
       [](JsonValue& r) {
         // Any reported effect, here routeChanged, fails the proof verification.
         set_json(r, proof({"effects", "routeChanged"}), JsonValue::boolean(true));
       },
       Reseal::ProofAndRecord, "Lineage branch RUN-A-001 proof verification has side effects."},
      {"the measured element twice: its Run is reported first",
       [](JsonValue& r) {
         // Copies the measured element over the pruned one; the reused Run ID RUN-A-001 is
         // reported before the repeated key "alpha".
         edit_json(r, receipt({"branches"}),
                   [](JsonValue& b) { b.if_list()->at(1) = b.if_list()->at(0); });
       },
       Reseal::Record, "Native research lineage reuses Run ID RUN-A-001."},
      {"the pruned element twice",
       [](JsonValue& r) {
         // Two pruned copies carry no Run ID, so the duplicate key is reported, even though
         // "alpha" is now missing.
         edit_json(r, receipt({"branches"}),
                   [](JsonValue& b) { b.if_list()->at(0) = b.if_list()->at(1); });
       },
       Reseal::Record, "Native research lineage branch alpha.vol-filter is duplicated."},
      {"accounting short of a completed proof",
       [](JsonValue& r) {
         // With one measured, proof-verified branch, a completed proof count of 0 fails the
         // accounting rule.
         set_json(r, receipt({"trialAccounting", "completedProofCount"}),
                  JsonValue::unsigned_int(0));
       },
       Reseal::Record, "Native research lineage trial accounting is incomplete."},
      {"record names another mission",
       [](JsonValue& r) { set_json(r, {"missionId"}, text("ARM-OTHER")); }, Reseal::Record,
       "Native research lineage record identity is inconsistent."},
      {"record fingerprint stale",
       [](JsonValue& r) { set_json(r, {"recordedAt"}, text("2030-01-01T00:00:00Z")); },
       Reseal::None, "Native research lineage record fingerprint is inconsistent."},
      {"unread keys outside the fingerprints, and any planner receipt value",
       [](JsonValue& r) {
         // Extra keys at record and receipt level are ignored, and after a reseal they do not
         // affect the outcome.
         set_json(r, {"note"}, text("free"));
         set_json(r, receipt({"note"}), text("free"));
         // Even a number where a fingerprint string is expected passes, so the planner receipt
         // fingerprint is never read.
         set_json(r, receipt({"plannerReceiptFingerprintSha256"}), JsonValue::unsigned_int(3));
       },
       Reseal::Record, "ok"},
  };
  // Each case starts from a fresh copy of the fixture record, so edits never leak between cases.
  for (const LineageCase& c : cases) {
    JsonValue record = lineage_fixture().record;
    c.edit(record);
    // The proof reseal must come before the record reseal, so that the record fingerprint covers
    // the new proof fingerprint.
    if (c.reseal == Reseal::ProofAndRecord) reseal_proof(record);
    if (c.reseal != Reseal::None) reseal_native_lineage_record(record);
    EXPECT_EQ(outcome(verify_native_lineage_record(record, lineage_fixture().design)), c.expected)
        << c.name;
  }
}

// On success the verifier returns the receipt identities, the record identities and one outcome
// per branch key.
TEST(VerifyNativeLineageRecord, ReturnsTheLineageAndEveryBranchOutcome) {
  const auto lineage =
      verify_native_lineage_record(lineage_fixture().record, lineage_fixture().design);
  ASSERT_TRUE(lineage) << lineage.error();
  // The receipt ID is "NRL-" followed by the first sixteen characters of the lineage fingerprint
  // below, in upper case.
  EXPECT_EQ(lineage->lineage_receipt_id, "NRL-1A797B0249039BCE");
  EXPECT_EQ(lineage->lineage_fingerprint_sha256,
            "1a797b0249039bce4bb72e1cca16da7862c7e5088feb47dd8d532dd408cbf608");
  EXPECT_EQ(lineage->record_fingerprint_sha256,
            "8ff4c51b00d76119731d16149de8044747b058ecb7e6b1df7d59aa2ee550b519");
  EXPECT_EQ(lineage->recorded_at, "2025-01-12T16:00:00Z");
  EXPECT_EQ(lineage->mission_id, "ARM-P1-MOMENTUM");
  EXPECT_EQ(lineage->dataset_id, "btc-usd-1d-2019-2023");
  ASSERT_EQ(lineage->branches.size(), 2u);
  // Branches are keyed by branchKey; at() throws if a key is absent, which would fail the test.
  const VerifiedLineageBranch& measured = lineage->branches.at("alpha");
  EXPECT_EQ(measured.state, "completed");
  EXPECT_EQ(measured.run_id, "RUN-A-001");
  EXPECT_EQ(measured.vesk_research_mission_id, "VESK-MISSION-A");
  EXPECT_EQ(measured.run_fingerprint, "PK-A-001");
  EXPECT_EQ(measured.research_evidence_receipt_sha256,
            "20ab2880fe5a9f8b4d3fa17451d5f5c127b50cf5db6a38220ef6e5c61a2399b1");
  EXPECT_TRUE(measured.identity_verified && measured.proof_receipt_verified);
  const VerifiedLineageBranch& pruned = lineage->branches.at("alpha.vol-filter");
  EXPECT_EQ(pruned.state, "pruned_before_backtest");
  // A pruned branch leaves run_id and dataset_id empty and identity_verified false.
  EXPECT_FALSE(pruned.run_id || pruned.dataset_id || pruned.identity_verified);
}

// The error names the record's lineageReceiptId, or "(unknown)" once that key is gone.
TEST(AbsentLineageDesignError, NamesTheReceiptIdOrUnknown) {
  JsonValue record = lineage_fixture().record;
  EXPECT_EQ(absent_lineage_design_error(record),
            "Native research lineage NRL-1A797B0249039BCE references a design absent from the "
            "verified design store.");
  // Removing the top-level ID triggers the fallback.
  remove_json_member(record, {}, "lineageReceiptId");
  EXPECT_EQ(absent_lineage_design_error(record),
            "Native research lineage (unknown) references a design absent from the verified "
            "design store.");
}

// ---------------------------------------------------------------------------
// Loading a locked Design

std::string outcome(const RuntimeResult<LoadedNativeDesign>& loaded) {
  // The same collapse to "ok" or error text, for load results.
  return loaded ? "ok" : loaded.error();
}

// Loads P1 from a fully written golden folder and checks every identity joined from the design
// store, the lineage store and the planner mission.
TEST(LoadLockedNativeDesign, GivesTheDesignItsLineageAndTheirIdentities) {
  const test::WrittenDataFolder folder(test::seal(test::golden_description()));
  const auto loaded = load_locked_native_design(folder.path(), kP1DesignId);
  ASSERT_TRUE(loaded) << loaded.error();
  const NativeDesignAuthority& a = loaded->authority;
  EXPECT_EQ(a.design_id, kP1DesignId);
  EXPECT_EQ(a.design_fingerprint_sha256,
            "f8f99fed2b2c65f791899d32188ca27dbc715e52018aa33701d53537df99c894");
  EXPECT_EQ(a.design_record_fingerprint_sha256,
            "8448e6c09e82491c70bbaefc8e1e785394fb0cab7143aa3b9a200126785aebbe");
  EXPECT_EQ(a.design_store_fingerprint_sha256,
            "bee33a269480b86a896e1b7978bc01c40ad751587bcce05df168cbf59be6baf4");
  EXPECT_EQ(a.lineage_receipt_id, "NRL-1A797B0249039BCE");
  EXPECT_EQ(a.lineage_store_fingerprint_sha256,
            "fb82a2a6234a9bb27793fcb08d82cb0c0023dfca538dacf82a508dc4363ca45f");
  EXPECT_EQ(a.planner_mission_id, "ARM-P1-MOMENTUM");
  EXPECT_EQ(a.planner_mission_fingerprint_sha256,
            "040d69c3fd6fd9e9082598478c64a787e0026e2f3ed7cd70b4ee78a6bda9390d");
  EXPECT_EQ(a.proof_contract_fingerprint_sha256,
            "6cdbcb32954b5ec84ec8c0a4db396425107e230bfbfa9409a1b9fdb9ef1ee657");
  EXPECT_EQ(loaded->design_locked_at, "2025-01-10T10:00:00+01:00");
  EXPECT_EQ(loaded->lineage_recorded_at, "2025-01-12T16:00:00Z");
  const LockedNativeDesignView& v = loaded->view;
  EXPECT_EQ(v.proof_profile, "quick");
  EXPECT_EQ(v.dataset, (NativeDesignDatasetView{
                           "btc-usd-1d-2019-2023",
                           "8b1e4722b77bcc5889ed3a9f2d3721bbe67de648008ae959e7fac1bcd81e89c3",
                           "BTC-USD", "1d", 1826, "vesk-native-bars-v3"}));
  EXPECT_EQ(v.proof_contract.schema, "quorvane.native_proof_contract.v1");
  // Two raw attempts split into one measured and one pruned branch, matching the lineage's two
  // branches.
  EXPECT_EQ(v.raw_branch_attempt_count, 2u);
  EXPECT_EQ(v.measured_branch_count, 1u);
  EXPECT_EQ(v.pruned_before_backtest_count, 1u);
  ASSERT_EQ(v.branches.size(), 2u);
  EXPECT_EQ(v.branches[1].branch_id, "NRB-B62B20F1CC55D7CE");
  EXPECT_EQ(v.branches[1].parent_branch_key, "alpha");
  EXPECT_EQ(loaded->lineage_branches.at("alpha").run_id, "RUN-A-001");
  // The completeness attestation records the agent as its author.
  EXPECT_EQ(loaded->completeness_attestation.attested_by, AiSearchActor::Agent);
}

// Loads `design_id` from the golden folder after `edit` changed the records
// of its lineage store, resealed.
using StoreEdit = std::function<void(JsonList& records)>;

// Edits the lineage store's records and then reseals the store, so an edit is judged by the record
// and store rules rather than failing the store fingerprint.
std::string load_after(const StoreEdit& edit, std::string_view design_id = kP1DesignId) {
  SealedDataFolder folder = test::seal(test::golden_description());
  // The records value is dereferenced as a list without a check; the golden store must hold a list
  // there.
  edit_json(folder.lineage_store, {"records"},
            [&](JsonValue& records) { edit(*records.if_list()); });
  reseal_native_design_store(folder.lineage_store);
  const test::WrittenDataFolder written(folder);
  // Writes the edited folder and loads design_id from it, returning "ok" or the error.
  return outcome(load_locked_native_design(written.path(), design_id));
}

// The lineage store file is removed after writing.
TEST(LoadLockedNativeDesign, ReadsTheLineageStoreOnlyForAStoredDesign) {
  const test::WrittenDataFolder folder(test::seal(test::golden_description()));
  std::filesystem::remove(join_path(folder.path(), kNativeLineageStoreFileName));
  // An unknown Design fails as not found before the missing lineage file is noticed, so the
  // lineage store is read only for a stored Design.
  EXPECT_EQ(outcome(load_locked_native_design(folder.path(), "ANR-0000000000000000")),
            "Locked native research design ANR-0000000000000000 was not found.");
  // A known Design reaches the lineage store, and the error carries the system's message for the
  // missing file.
  EXPECT_EQ(outcome(load_locked_native_design(folder.path(), kP1DesignId)),
            "Unable to inspect native research lineage store: No such file or directory");
}

TEST(LoadLockedNativeDesign, RefusesALineageStoreOfAnotherVersion) {
  SealedDataFolder folder = test::seal(test::golden_description());
  // Resealed after the change, so only the version rule can fail.
  set_json(folder.lineage_store, {"version"}, JsonValue::unsigned_int(2));
  reseal_native_design_store(folder.lineage_store);
  const test::WrittenDataFolder written(folder);
  EXPECT_EQ(outcome(load_locked_native_design(written.path(), kP1DesignId)),
            "Native research lineage store version is unsupported.");
}

TEST(LoadLockedNativeDesign, VerifiesTheWholeLineageStoreAndSelectsExactlyOneLineage) {
  // Index of the record whose designId is P1, or records.size() if none; each record must be an
  // object with a text designId.
  const auto p1_index = [](const JsonList& records) {
    return static_cast<std::size_t>(
        std::find_if(records.begin(), records.end(),
                     [](const JsonValue& r) {
                       return *r.if_object()->find("designId")->if_text() == kP1DesignId;
                     }) -
        records.begin());
  };
  // Removing P1's record leaves the Design with zero lineage receipts.
  EXPECT_EQ(load_after([&](JsonList& r) { r.erase(r.begin() + p1_index(r)); }),
            "Locked native research design ANR-F8F99FED2B2C65F7 requires exactly one durable "
            "lineage receipt; found 0.");
  // The copy gets a different conclusion and is resealed, so it is valid on its own.
  EXPECT_EQ(load_after([&](JsonList& r) {
              JsonValue second = r[p1_index(r)];
              set_json(second, {"receipt", "conclusion"}, text("A second account."));
              reseal_native_lineage_record(second);
              r.push_back(std::move(second));
              // Re-sorting by lineageReceiptId keeps the store's ordering rule satisfied, so the
              // count of two is what fails.
              std::sort(r.begin(), r.end(), [](const JsonValue& a, const JsonValue& b) {
                return *a.if_object()->find("lineageReceiptId")->if_text() <
                       *b.if_object()->find("lineageReceiptId")->if_text();
              });
            }),
            "Locked native research design ANR-F8F99FED2B2C65F7 requires exactly one durable "
            "lineage receipt; found 2.");
  // Every record must name a verified Design, whichever Design is loaded.
  EXPECT_EQ(load_after(
                [&](JsonList& r) {
                  // Points P1's record at an absent Design while loading P2, so the whole store is
                  // checked, not just the record of the Design requested.
                  set_json(r[p1_index(r)], {"designId"}, text("ANR-0000000000000000"));
                },
                test::kP2BreakoutDesignId),
            "Native research lineage NRL-1A797B0249039BCE references a design absent from the "
            "verified design store.");
  // Swapping the first two records breaks the sorted order the store requires, even though no
  // record changed.
  EXPECT_EQ(load_after([](JsonList& r) { std::swap(r[0], r[1]); }),
            "Native research lineage store records are duplicated or unsorted.");
}

}  // namespace
}  // namespace quorvane
