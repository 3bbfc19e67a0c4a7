/*
 * Exercises load_program_authority_store from outside: a golden store on disk, a fixture store
 * sealed by the runtime's own helpers, and tables of single edits that must each give exactly one
 * refusal text. Each fault row edits the sealed fixture JSON, then reseals at a chosen level
 * (none, store, record or accounting), so every integrity check before the one the row aims at
 * still passes. The edited store is written into a fresh temporary folder and loaded, and its
 * message is compared, with an empty string meaning the load succeeded. Further tests cover branch
 * bounds, record order, file kinds and sizes through real and substitute FileSystem objects, and
 * the Program ID format.
 */
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "ai_research_program_runtime/ai_research_program_runtime.h"
#include "make-data-folder/data_folder.h"
#include "platform/testing/platform_testing.h"

namespace quorvane {
namespace {

// Wraps JsonValue::text so that table rows and edits stay short.
JsonValue text(std::string s) { return JsonValue::text(std::move(s)); }

// Turns a load result into one comparable string: empty on success, otherwise the error text, so a
// table can list a successful load as "" beside the refusals.
std::string message_of(const RuntimeResult<ProgramAuthorityStore>& store) {
  return store ? std::string() : store.error();
}

// Writes `store` to a fresh data folder and loads it.
RuntimeResult<ProgramAuthorityStore> load(const JsonValue& store) {
  // Each call gets its own folder, so no store written by one row can be seen by another; the
  // folder lives until the load below returns.
  TemporaryFolder folder;
  const auto written = write_program_authority_store(folder.path(), store);
  // EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions returning void
  // and this helper returns the load result.
  EXPECT_TRUE(written) << written.error();
  return load_program_authority_store(folder.path());
}

// ---------------------------------------------------------------------------
// The golden Program store, derived independently by
// testdata/golden-data-folder/derive.py

constexpr const char* kGoldenFolder = QUORVANE_GOLDEN_DATA_FOLDER "/folder";

// The loader recomputes every store, record, Program and branch fingerprint, so a pass means its
// hashing reproduces identities that were computed outside this code, byte for byte.
TEST(GoldenProgramStore, LoadsWithItsIndependentlyDerivedIdentities) {
  const auto store = load_program_authority_store(kGoldenFolder);
  ASSERT_TRUE(store) << store.error();
  // The loader refuses records that are not in strictly ascending researchProgramId order, so
  // index 0 is the lower ID: "ARP-D18C…" sorts before "ARP-DA0E…" because '1' precedes 'A' in byte
  // order.
  ASSERT_EQ(store->records.size(), 2u);

  const ProgramAuthorityRecord& p1 = store->records[0];
  EXPECT_EQ(p1.research_program_id, "ARP-D18C54FB2BCCA415");
  EXPECT_EQ(p1.record_fingerprint_sha256,
            "94bd242578f6d1679579b95c2d45b84759858931aabe190f59f3c3664fa8ff97");
  EXPECT_EQ(p1.locked_at, "2025-01-10T09:00:00Z");
  EXPECT_EQ(p1.program.actor, AiSearchActor::Agent);
  EXPECT_EQ(p1.program.minimum_pair_overlap, 3u);
  EXPECT_FALSE(p1.program.review_nomination);
  ASSERT_EQ(p1.program.designs.size(), 1u);
  const ProgramDesignAuthority& momentum = p1.program.designs[0];
  EXPECT_EQ(momentum.design_id, "ANR-F8F99FED2B2C65F7");
  // The stored offset form is kept as written; the expected value shows the loader does not
  // rewrite timestamps to UTC.
  EXPECT_EQ(momentum.design_locked_at, "2025-01-10T10:00:00+01:00");
  EXPECT_EQ(momentum.proof_profile, "quick");
  // Compares the whole dataset through its equality operator; the braced values follow
  // ProgramDatasetAuthority's member order, so a reordered struct would change what each literal
  // means.
  EXPECT_EQ(
      momentum.dataset,
      (ProgramDatasetAuthority{"btc-usd-1d-2019-2023",
                               "8b1e4722b77bcc5889ed3a9f2d3721bbe67de648008ae959e7fac1bcd81e89c3",
                               "BTC-USD", "1d", 1826, "vesk-native-bars-v3"}));
  EXPECT_EQ(momentum.measured_branch_count, 1u);
  EXPECT_EQ(momentum.pruned_before_backtest_count, 1u);
  ASSERT_EQ(momentum.branches.size(), 2u);
  EXPECT_EQ(momentum.branches[1].branch_id, "NRB-B62B20F1CC55D7CE");
  EXPECT_EQ(momentum.branches[1].parent_branch_key, "alpha");
  EXPECT_EQ(momentum.branches[1].actor, AiSearchActor::Human);
  EXPECT_EQ(momentum.branches[1].disposition, AiSearchBranchDisposition::PruneBeforeBacktest);

  const ProgramAuthorityRecord& p2 = store->records[1];
  EXPECT_EQ(p2.research_program_id, "ARP-DA0EE2C5F42D4D25");
  // The ID visibly tracks this fingerprint: its 16 characters after "ARP-" are the fingerprint's
  // first 16 hex digits in upper case, "da0ee2c5f42d4d25" giving "DA0EE2C5F42D4D25".
  EXPECT_EQ(p2.program_fingerprint_sha256,
            "da0ee2c5f42d4d25ce25ff24ae7da9116096ea64b5d15cd4e37ec346c276fb24");
  // The record's copy and the Program's own copy of the fingerprint must agree; the record tests
  // refuse a mismatch as an identity fault.
  EXPECT_EQ(p2.program.fingerprint_sha256, p2.program_fingerprint_sha256);
  EXPECT_EQ(p2.record_fingerprint_sha256,
            "11e1b1687ab8ddb3fd953527ce07a60621e98617ab53f97e451b815c148a13da");
  EXPECT_EQ(p2.design_store_fingerprint_sha256_at_lock,
            "ab38e29fccb5bec58ce7954d3efdd63404342416cd17b3eb9f661a3ad4b3b1bf");
  EXPECT_EQ(p2.lineage_store_fingerprint_sha256_at_lock,
            "f7f106385d413dc2b8d22fae23a1102b504fb06561332287cdb099b8352ae8e1");
  EXPECT_EQ(p2.program.objective,
            "Audit two predeclared ETH/USD 4h Designs, every declared branch measured.");
  EXPECT_EQ(p2.program.actor, AiSearchActor::Human);
  EXPECT_EQ(p2.program.raw_branch_attempt_count, 3u);
  EXPECT_EQ(p2.program.measured_branch_count, 3u);
  EXPECT_EQ(p2.program.pruned_before_backtest_count, 0u);
  // review_nomination is optional: the first Program has none, this one names a design ID and a
  // branch key.
  ASSERT_TRUE(p2.program.review_nomination);
  EXPECT_EQ(p2.program.review_nomination->design_id, "ANR-D2459E245E5D93B8");
  EXPECT_EQ(p2.program.review_nomination->branch_key, "breakout-55");
  ASSERT_EQ(p2.program.designs.size(), 2u);
  EXPECT_EQ(p2.program.designs[0].design_id, "ANR-272208B00A85B5F9");
  const ProgramDesignAuthority& breakout = p2.program.designs[1];
  EXPECT_EQ(breakout.design_id, "ANR-D2459E245E5D93B8");
  EXPECT_EQ(breakout.branch_registry_fingerprint_sha256,
            "5686b060c687948f8ae9259e5bb520b6af4268d9ef793b86b576ad8617d0f34f");
  EXPECT_EQ(breakout.proof_contract,
            (ProgramProofContractAuthority{
                "quorvane.native_proof_contract.v1",
                "dbd053143c79df54daa202804147dc5cd64102c9981a9d38dda3a1e4a36154c5"}));
  ASSERT_EQ(breakout.branches.size(), 2u);
  // The same ID rule holds for branches: "NRB-25EDA4E4CDDA6955" carries the first 16 digits of the
  // second fingerprint in the list, upper-cased.
  EXPECT_EQ(
      breakout.branches[1],
      (ProgramBranchAuthority{"NRB-25EDA4E4CDDA6955", "breakout-55", "breakout-20",
                              "12bb9f251cb10be60fa99f2b36fe7721b3e0f95fb353f407cdd08c02194bc504",
                              "25eda4e4cdda6955a06c8675eb8fd9e6d1f045f5408a97ffd30d730316139511",
                              "cc3abf4e3310dba8939a0e740702cfc4e9e4192a8183d4fcc5714d30640ff5e9",
                              "donchian-breakout", 55, AiSearchActor::Agent,
                              AiSearchBranchDisposition::Measure}));
}

// ---------------------------------------------------------------------------
// One valid generated store: one Program over two Designs of one market, each
// with a measured root "a-root" and a pruned child "b-child".

struct Fixture {
  // The first Design is the runtime's default description, unchanged.
  NativeDesignDescription first = default_native_design_description();
  // The second Design differs in objective and branch seeds, so sealing gives it its own design ID
  // and its own execution fingerprints; the fault tables show that equal designs or equal
  // executable branches are refused.
  NativeDesignDescription second = [] {
    NativeDesignDescription d = default_native_design_description();
    d.objective = text("Find a breakout rule that survives costs.");
    d.branches[0].seed = 17;
    d.branches[1].seed = 19;
    return d;
  }();
  // Designs are named "first" and "second" here and resolved to sealed native records through
  // records(); the nomination points at branch "a-root" of the second Design.
  ProgramDescription program{
      .name = "p",
      .objective = "Audit two predeclared BTCUSD daily Designs.",
      .actor = AiSearchActor::Human,
      .minimum_pair_overlap = 3,
      .review_nomination = ProgramNominationDescription{"second", "a-root"},
      .designs = {"first", "second"},
      .locked_at = "2024-03-01T13:00:00+01:00",
      .design_store_fingerprint_sha256_at_lock = sha256_hex("design store at lock"),
      .lineage_store_fingerprint_sha256_at_lock = sha256_hex("lineage store at lock"),
  };

  // Seals both Designs on every call, so any change a test makes to first or second reaches the
  // records and the Program built from them.
  DesignRecordsByName records() const {
    return {{"first", seal_native_design(first).record},
            {"second", seal_native_design(second).record}};
  }
  // Seals a store holding just this one Program, passed as a span of length one.
  JsonValue store() const { return seal_program_authority_store({&program, 1}, records()); }
};

// The sealed fixture store after `describe` changed the fixture.
JsonValue fixture_store(const std::function<void(Fixture&)>& describe = {}) {
  // A fresh fixture per call, so edits from one test never leak into another.
  Fixture fixture;
  // describe runs before sealing, so changed descriptions yield a fully consistent store rather
  // than a broken one.
  if (describe) describe(fixture);
  return fixture.store();
}

// The Program sealed separately from the same records supplies the identities the loaded record
// must reproduce.
TEST(LoadProgramAuthorityStore, ReturnsTheValidatedRecordOfTheGeneratedStore) {
  Fixture fixture;
  // Read as "quick" by the native runtime, and copied so.
  fixture.second.proof_profile.reset();
  const DesignRecordsByName records = fixture.records();
  // Sealed from the same records as the store, so its IDs and fingerprints are the expected
  // values.
  const SealedProgram sealed = seal_program(fixture.program, records);
  const auto store = load(fixture.store());
  ASSERT_TRUE(store) << store.error();
  ASSERT_EQ(store->records.size(), 1u);
  const ProgramAuthorityRecord& r = store->records[0];
  EXPECT_EQ(r.research_program_id, sealed.research_program_id);
  EXPECT_EQ(r.program.research_program_id, sealed.research_program_id);
  EXPECT_EQ(r.program_fingerprint_sha256, sealed.fingerprint_sha256);
  EXPECT_EQ(r.record_fingerprint_sha256, sealed.record_fingerprint_sha256);
  EXPECT_EQ(r.locked_at, fixture.program.locked_at);
  EXPECT_EQ(r.design_store_fingerprint_sha256_at_lock,
            fixture.program.design_store_fingerprint_sha256_at_lock);
  EXPECT_EQ(r.program.objective, fixture.program.objective);
  // The objective fingerprint is the sorted-key fingerprint of a one-member object holding only
  // "objective".
  EXPECT_EQ(r.program.objective_fingerprint_sha256,
            sorted_key_fingerprint(JsonValue::object(
                JsonObject::from_members({{"objective", text(r.program.objective)}}))));
  EXPECT_EQ(r.program.actor, AiSearchActor::Human);
  EXPECT_EQ(r.program.dataset_fingerprint_sha256,
            fixture.first.proof_contract.dataset.fingerprint_sha256);
  // Two Designs of two branches each give 4 raw attempts; each has one measured root and one
  // pruned child, so 2 measured and 2 pruned, and 2 + 2 = 4.
  EXPECT_EQ(r.program.raw_branch_attempt_count, 4u);
  EXPECT_EQ(r.program.measured_branch_count, 2u);
  EXPECT_EQ(r.program.pruned_before_backtest_count, 2u);

  // Designs in designId order, each as its native record holds it.
  const SealedNativeDesign first = seal_native_design(fixture.first);
  const SealedNativeDesign second = seal_native_design(fixture.second);
  ASSERT_EQ(r.program.designs.size(), 2u);
  // Designs are stored in designId order, and those IDs come from hashes, so the expected index is
  // chosen by comparing the two IDs instead of assuming "first" comes first.
  const bool first_is_lower = first.design_id < second.design_id;
  const ProgramDesignAuthority& d = r.program.designs[first_is_lower ? 1 : 0];
  EXPECT_EQ(r.program.designs[first_is_lower ? 0 : 1].design_id, first.design_id);
  EXPECT_EQ(d.design_id, second.design_id);
  EXPECT_EQ(d.design_fingerprint_sha256, second.design_fingerprint_sha256);
  // The Program's designLockedAt is taken from the native Design's created_at.
  EXPECT_EQ(d.design_locked_at, fixture.second.created_at);
  EXPECT_EQ(d.catalog_fingerprint_sha256, fixture.second.catalog_fingerprint_sha256);
  EXPECT_EQ(d.proof_profile, "quick");
  EXPECT_EQ(d.dataset.bar_count, 1826u);
  EXPECT_EQ(d.proof_contract.schema, "quorvane.native_proof_contract.v1");
  EXPECT_EQ(d.branch_registry_fingerprint_sha256, second.branch_registry_fingerprint_sha256);
  ASSERT_EQ(d.branches.size(), 2u);
  EXPECT_EQ(d.branches[1].branch_id, second.branches[1].branch_id);
  EXPECT_EQ(d.branches[1].parent_branch_key, "a-root");
  EXPECT_EQ(d.branches[1].seed, 19u);
  // The root branch has no parent key; the child names "a-root".
  EXPECT_EQ(d.branches[0].parent_branch_key, std::nullopt);
  ASSERT_TRUE(r.program.review_nomination);
  // The nomination's Design name "second" has been resolved to that Design's sealed ID.
  EXPECT_EQ(r.program.review_nomination->design_id, second.design_id);
  EXPECT_EQ(r.program.review_nomination->branch_key, "a-root");
}

// ---------------------------------------------------------------------------
// Faults: one per row, over the fixture store. After the edit the store is
// resealed at the row's level, so that the check the row aims at is the first
// to fail.

enum class Reseal {
  // None leaves the edited store unsealed, for rows that target the store fingerprint or a check
  // that runs before it.
  None,
  Store,       // the store fingerprint
  Record,      // record 0's Program fingerprint, ID and record fingerprint, then the store
  Accounting,  // record 0's counts and registries, then as Record
};

using Edit = std::function<void(JsonValue& store)>;
using Path = std::vector<JsonPathStep>;

// head is taken by value, so the caller's path is left unchanged.
Path joined(Path head, const Path& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}
// Every record path starts in record 0, the only record of the fixture store.
Path record_path(const Path& tail) { return joined({"records", std::size_t{0}}, tail); }
Path program_path(const Path& tail) { return record_path(joined({"program"}, tail)); }
// Paths inside one Design of record 0's Program, by index.
Path design_path(std::size_t design, const Path& tail) {
  return program_path(joined({"designs", design}, tail));
}
// Branch paths always reach into Design 0, whichever Design sorted first.
Path branch_path(std::size_t branch, const Path& tail) {
  return design_path(0, joined({"branches", branch}, tail));
}

// The lambda holds its own copies of path and value, so the Edit outlives the arguments it was
// built from.
Edit set_at(Path path, JsonValue value) {
  return [path, value](JsonValue& store) { set_json(store, path, value); };
}
// Removes member `key` from the object at `path`; an empty path removes a top-level member of the
// store.
Edit remove_at(Path path, std::string_view key) {
  return [path, key](JsonValue& store) { remove_json_member(store, path, key); };
}
// Applies two edits in order; the second sees the store as the first left it.
Edit both(Edit first, Edit second) {
  return [first, second](JsonValue& store) {
    first(store);
    second(store);
  };
}
// Copies the value at `from` to `to`.
Edit copy_at(Path from, Path to) {
  // Reads through edit_json's callback into a local copy, then writes it, so the target is
  // replaced whole.
  return [from, to](JsonValue& store) {
    JsonValue value;
    edit_json(store, from, [&value](JsonValue& at) { value = at; });
    set_json(store, to, value);
  };
}

JsonValue uint(std::uint64_t u) { return JsonValue::unsigned_int(u); }
// Sixty-four upper-case characters: right length, wrong case, so it trips the lowercase SHA-256
// format check.
const JsonValue kUpperSha256 = text(std::string(64, 'A'));
// A well-formed lowercase SHA-256 that matches no computed hash, so it passes the format check and
// reaches the comparison.
const JsonValue kOtherSha256 = text(std::string(64, 'a'));

// Most rows only need the store fingerprint resealed, hence the default.
struct FaultCase {
  std::string expected;
  Edit edit;
  Reseal reseal = Reseal::Store;
};

// Each row starts from a fresh fixture store, so rows never depend on one another.
void expect_faults(const std::vector<FaultCase>& cases) {
  for (const FaultCase& c : cases) {
    JsonValue store = fixture_store();
    c.edit(store);
    // Accounting is resealed first, because the record fingerprint covers the recomputed counts
    // and registries.
    if (c.reseal == Reseal::Accounting) {
      edit_json(store, record_path({}), reseal_program_accounting);
    }
    // The record reseal comes before the store reseal, since the store fingerprint covers each
    // record as it ends up.
    if (c.reseal == Reseal::Accounting || c.reseal == Reseal::Record) {
      edit_json(store, record_path({}), reseal_program_authority_record);
    }
    if (c.reseal != Reseal::None) reseal_program_authority_store(store);
    // Streaming the expected text names the failing row when one of many rows fails.
    EXPECT_EQ(message_of(load(store)), c.expected) << c.expected;
  }
}

TEST(LoadProgramAuthorityStore, RefusesEachFaultOfTheStoreDocument) {
  // Rows follow the loader's order: object shape, exact key set, schema, version, records type,
  // record bound, then the store fingerprint. The 129-record row needs no reseal because the bound
  // refuses before hashing; with 128 records the loader reaches record 0, which is not an object.
  expect_faults({
      {"Program store must be an object.", [](JsonValue& s) { s = JsonValue::list({}); },
       Reseal::None},
      {"Program store has unsupported or missing fields.", set_at({"comment"}, text("free"))},
      {"Program store has unsupported or missing fields.", remove_at({}, "version")},
      {"AI research Program authority store schema is unsupported.",
       set_at({"schema"}, text("quorvane.ai_research_program_authority_store.v2"))},
      {"Program store.schema must be a bounded non-empty string.", set_at({"schema"}, uint(1))},
      {"AI research Program authority store schema is unsupported.", set_at({"version"}, uint(2))},
      {"Program store.version must be an unsigned integer.", set_at({"version"}, text("1"))},
      {"Program store.records must be an array.", set_at({"records"}, JsonValue::object({}))},
      // The bound is judged before the fingerprint and before any record.
      {"AI research Program authority store exceeds its record bound.",
       set_at({"records"}, JsonValue::list(JsonList(129))), Reseal::None},
      // 128 records pass the bound and reach the first record.
      {"Program authority record must be an object.",
       set_at({"records"}, JsonValue::list(JsonList(128)))},
      {"Program store.storeFingerprintSha256 must be one lowercase SHA-256.",
       set_at({"storeFingerprintSha256"}, kUpperSha256), Reseal::None},
      {"AI research Program authority store fingerprint does not match its content.",
       set_at({"storeFingerprintSha256"}, kOtherSha256), Reseal::None},
  });
}

// Each error text below is shared by several rows that hit the same check from different edits.
TEST(LoadProgramAuthorityStore, RefusesEachFaultOfARecordAndItsProgram) {
  const std::string design_ids =
      "AI research Program Design identities are duplicated or unsorted.";
  const std::string foreign =
      "AI research Program child Design uses a foreign dataset or proof contract.";
  const std::string accounting = "AI research Program branch accounting is inconsistent.";
  const std::string registry = "AI research Program registry fingerprint is inconsistent.";
  const std::string nomination =
      "AI research Program review nomination is not one measured locked branch.";
  const std::string fingerprint = "AI research Program fingerprint does not match its content.";
  const std::string identity = "AI research Program authority record identity is inconsistent.";
  const std::string locked_at = "Program authority record lockedAt must be one RFC 3339 timestamp.";
  const std::string two_byte = "\xC3\xA9";  // U+00E9
  // "Eleven byte" is 11 bytes and refused, while the edge test accepts the 12-byte "Twelve bytes",
  // so the lower bound sits between them. An upper-case ID and a changed objective text each fail
  // their own check before any fingerprint is compared.
  expect_faults({
      {"Program authority record must be an object.", set_at(record_path({}), text("record"))},
      {"Program authority record has unsupported or missing fields.",
       set_at(record_path({"note"}), text("free"))},
      {"AI research Program authority record schema is unsupported.",
       set_at(record_path({"schema"}), text("quorvane.ai_research_program_authority_record.v2"))},
      {"Program authority must be an object.", set_at(program_path({}), JsonValue::list({}))},
      {"Program authority has unsupported or missing fields.",
       remove_at(program_path({}), "policy")},
      {"AI research Program authority schema is unsupported.",
       set_at(program_path({"schema"}), text("quorvane.ai_research_program_authority.v2"))},
      {"AI research Program ID is invalid.",
       set_at(program_path({"researchProgramId"}), text("ARP-0123456789abcdef"))},
      {"AI research Program objective is outside its bound.",
       set_at(program_path({"objective"}), text("Eleven byte"))},
      // 501 bytes in 251 characters.
      {"AI research Program objective is outside its bound.",
       [two_byte](JsonValue& s) {
         // The bound counts bytes: 1 + 250 × 2 = 501 bytes, over the 500 that the edge test
         // accepts, although 251 characters is far under it.
         std::string objective = "x";
         for (int i = 0; i < 250; ++i) objective += two_byte;
         set_json(s, program_path({"objective"}), text(objective));
       }},
      {"AI research Program objective fingerprint is inconsistent.",
       set_at(program_path({"objective"}), text("Audit two predeclared BTCUSD daily Designs!"))},
      {"Program authority.objectiveFingerprintSha256 must be one lowercase SHA-256.",
       set_at(program_path({"objectiveFingerprintSha256"}), kUpperSha256)},
      {"AI research Program actor Human is unsupported.",
       set_at(program_path({"actor"}), text("Human"))},
      {"AI research Program completeness attestation is invalid.",
       set_at(program_path({"completenessAttestation", "attestedBy"}), text("agent"))},
      {"AI research Program completeness attestation is invalid.",
       set_at(program_path({"completenessAttestation", "allBranchSetsLockedBeforeFirstProof"}),
              JsonValue::boolean(false))},
      {"Program completeness has unsupported or missing fields.",
       set_at(program_path({"completenessAttestation", "note"}), text("free"))},
      {"Program completeness.allDesignsDeclaredBeforeFirstProof must be boolean.",
       set_at(program_path({"completenessAttestation", "allDesignsDeclaredBeforeFirstProof"}),
              text("true"))},
      {"AI research Program overlap bound is invalid.",
       set_at(program_path({"minimumPairOverlap"}), uint(2))},
      {"AI research Program overlap bound is invalid.",
       set_at(program_path({"minimumPairOverlap"}), uint(10'001))},
      {"AI research Program used holdout for selection.",
       set_at(program_path({"holdoutUsedForProgramSelection"}), JsonValue::boolean(true))},
      {"Program authority.proofContractFingerprintSha256 must be one lowercase SHA-256.",
       set_at(program_path({"proofContractFingerprintSha256"}), kUpperSha256)},
      {"AI research Program Design count is outside its bound.",
       set_at(program_path({"designs"}), JsonValue::list({}))},
      {"AI research Program Design count is outside its bound.",
       set_at(program_path({"designs"}), JsonValue::list(JsonList(9)))},
      // Eight Designs pass the bound: the two valid ones, then the first of six more.
      {"Program Design authority must be an object.",
       [](JsonValue& s) {
         // Growing the list to eight appends six default values, which pass the count bound but
         // are not objects.
         edit_json(s, program_path({"designs"}),
                   [](JsonValue& designs) { designs.if_list()->resize(8); });
       }},
      {design_ids,
       [](JsonValue& s) {
         // Swapping the two sorted Designs breaks strictly ascending designId order.
         edit_json(s, program_path({"designs"}), [](JsonValue& designs) {
           std::swap(designs.if_list()->at(0), designs.if_list()->at(1));
         });
       }},
      {design_ids, copy_at(design_path(0, {"designFingerprintSha256"}),
                           design_path(1, {"designFingerprintSha256"}))},
      {foreign, set_at(program_path({"datasetFingerprintSha256"}), kOtherSha256)},
      {foreign, set_at(design_path(1, {"proofContract", "fingerprintSha256"}), kOtherSha256)},
      {"AI research Program contains duplicate executable branches.",
       copy_at(design_path(0, {"branches", std::size_t{1}, "executionFingerprintSha256"}),
               design_path(1, {"branches", std::size_t{0}, "executionFingerprintSha256"})),
       Reseal::Accounting},
      {accounting, set_at(program_path({"rawBranchAttemptCount"}), uint(5))},
      {accounting, set_at(program_path({"designCount"}), uint(1))},
      {accounting, set_at(program_path({"prunedBeforeBacktestCount"}), uint(1))},
      {"Program authority.measuredBranchCount must be an unsigned integer.",
       set_at(program_path({"measuredBranchCount"}), JsonValue::float_number(2.0))},
      {registry, set_at(program_path({"designRegistryFingerprintSha256"}), kOtherSha256)},
      {registry, set_at(program_path({"globalBranchRegistryFingerprintSha256"}), kOtherSha256)},
      {"AI research Program review nomination is invalid.",
       set_at(program_path({"reviewNomination"}), text("a-root"))},
      {"Program review nomination has unsupported or missing fields.",
       set_at(program_path({"reviewNomination"}), JsonValue::object({}))},
      {"Program review nomination.branchKey must be a bounded non-empty string.",
       set_at(program_path({"reviewNomination", "branchKey"}), text(" a-root"))},
      {nomination, set_at(program_path({"reviewNomination", "branchKey"}), text("b-child"))},
      {nomination, set_at(program_path({"reviewNomination", "branchKey"}), text("c-missing"))},
      {nomination,
       set_at(program_path({"reviewNomination", "designId"}), text("ANR-0123456789ABCDEF"))},
      {"AI research Program policy lineagesAbsentAtLock must be true.",
       set_at(program_path({"policy", "lineagesAbsentAtLock"}), JsonValue::boolean(false))},
      {"AI research Program policy brokerActionsEnabled must be false.",
       set_at(program_path({"policy", "brokerActionsEnabled"}), JsonValue::boolean(true))},
      {"Program policy.exportEnabled must be boolean.",
       set_at(program_path({"policy", "exportEnabled"}), JsonValue::null())},
      {"Program policy has unsupported or missing fields.",
       remove_at(program_path({"policy"}), "exportEnabled")},
      {fingerprint, set_at(program_path({"fingerprintSha256"}), kOtherSha256)},
      // A well-formed ID that the fingerprint does not give, copied into the record.
      {fingerprint, both(set_at(program_path({"researchProgramId"}), text("ARP-0123456789ABCDEF")),
                         set_at(record_path({"researchProgramId"}), text("ARP-0123456789ABCDEF")))},
      // Outside the Program fingerprint, inside the record fingerprint.
      {"AI research Program authority record fingerprint is inconsistent.",
       set_at(design_path(0, {"designLockedAt"}), text("2024-03-01T12:00:00.5Z"))},
      {locked_at, set_at(record_path({"lockedAt"}), text("2024-13-01T12:00:00Z"))},
      {"", set_at(record_path({"lockedAt"}), text("2024-03-01 12:00:00.25z")), Reseal::Record},
      {identity, set_at(record_path({"researchProgramId"}), text("ARP-0123456789ABCDEF"))},
      {identity, set_at(record_path({"programFingerprintSha256"}), kOtherSha256)},
      {"AI research Program authority record fingerprint is inconsistent.",
       set_at(record_path({"recordFingerprintSha256"}), kOtherSha256)},
      {"Program authority record.recordFingerprintSha256 must be one lowercase SHA-256.",
       set_at(record_path({"recordFingerprintSha256"}), kUpperSha256)},
      {"Program authority record.lineageStoreFingerprintSha256AtLock must be one lowercase "
       "SHA-256.",
       set_at(record_path({"lineageStoreFingerprintSha256AtLock"}), kUpperSha256), Reseal::Record},
  });
}

// Design and branch rows always edit Design 0, so checks on the first Design are the ones reached.
TEST(LoadProgramAuthorityStore, RefusesEachFaultOfADesignAndItsBranches) {
  const std::string design_id = "AI research Program child Design ID is invalid.";
  const std::string count = "Program Design branch count is outside its bound.";
  const std::string parent_key = "Program branch parent key is invalid.";
  const std::string seed = "Program branch authority.seed must be an unsigned integer.";
  const std::string unsorted = "Program Design branch identities are duplicated or unsorted.";
  const std::string accounting = "Program Design branch accounting is inconsistent.";
  const std::string profile = "Program Design proof profile is unsupported.";
  // Seeds refuse a negative integer and also 1e3 as a float, though its value is whole; an empty
  // list or 33 branches leave the per-Design branch bound. A parent key equal to a sibling's key
  // but wrongly spelled, or far longer than any key, is refused as an unknown parent.
  expect_faults({
      {"Program Design authority must be an object.", set_at(design_path(0, {}), text("design"))},
      {"Program Design authority has unsupported or missing fields.",
       remove_at(design_path(0, {}), "proofProfile")},
      {"Program Design authority has unsupported or missing fields.",
       set_at(design_path(0, {"createdAt"}), text("2024-03-01T12:00:00Z"))},
      {design_id, set_at(design_path(0, {"designId"}), text("ANR-0123456789ABcdef"))},
      {design_id, set_at(design_path(0, {"designId"}), text("ANR_0123456789ABCDEF"))},
      {"Program Design lockedAt must be one RFC 3339 timestamp.",
       set_at(design_path(0, {"designLockedAt"}), text("2024-13-01T12:00:00Z"))},
      {"Program Design authority.designLockedAt must be a bounded non-empty string.",
       set_at(design_path(0, {"designLockedAt"}), text(""))},
      {"Program Design dataset must be an object.", set_at(design_path(0, {"dataset"}), text("x"))},
      {"Program Design dataset has unsupported or missing fields.",
       remove_at(design_path(0, {"dataset"}), "generator")},
      {"Program Design proof contract has unsupported or missing fields.",
       set_at(design_path(0, {"proofContract", "status"}), text("bound"))},
      {"Program Design authority.branches must be an array.",
       set_at(design_path(0, {"branches"}), JsonValue::object({}))},
      {count, set_at(design_path(0, {"branches"}), JsonValue::list({}))},
      {count, set_at(design_path(0, {"branches"}), JsonValue::list(JsonList(33)))},
      {"Program branch authority must be an object.", set_at(branch_path(1, {}), uint(1))},
      {"Program branch authority has unsupported or missing fields.",
       set_at(branch_path(1, {"state"}), text("proposed"))},
      {parent_key, set_at(branch_path(1, {"parentBranchKey"}), text(""))},
      {parent_key, set_at(branch_path(1, {"parentBranchKey"}), text(" a-root"))},
      {parent_key, set_at(branch_path(1, {"parentBranchKey"}), uint(7))},
      {"Program branch authority.branchKey must be a bounded non-empty string.",
       set_at(branch_path(1, {"branchKey"}), text(std::string(4097, 'k')))},
      {"Program branch authority.executionFingerprintSha256 must be one lowercase SHA-256.",
       set_at(branch_path(1, {"executionFingerprintSha256"}), kUpperSha256)},
      {seed, set_at(branch_path(1, {"seed"}), JsonValue::signed_int(-1))},
      {seed, set_at(branch_path(1, {"seed"}), JsonValue::float_number(1e3))},
      {"AI research Program actor Agent is unsupported.",
       set_at(branch_path(1, {"actor"}), text("Agent"))},
      {"Program branch authority.actor must be a bounded non-empty string.",
       set_at(branch_path(1, {"actor"}), text(""))},
      {"AI research Program branch disposition measured is unsupported.",
       set_at(branch_path(1, {"disposition"}), text("measured"))},
      {unsorted, set_at(branch_path(1, {"branchKey"}), text("a-root"))},
      // Byte order puts upper-case letters first.
      {unsorted, set_at(branch_path(1, {"branchKey"}), text("B-child"))},
      {unsorted, copy_at(branch_path(0, {"branchId"}), branch_path(1, {"branchId"}))},
      {unsorted, copy_at(branch_path(0, {"executionFingerprintSha256"}),
                         branch_path(1, {"executionFingerprintSha256"}))},
      {"Program Design branch references an unknown parent.",
       set_at(branch_path(1, {"parentBranchKey"}), text("a-rot"))},
      // A parent key has no length bound of its own, but names a bounded key.
      {"Program Design branch references an unknown parent.",
       set_at(branch_path(1, {"parentBranchKey"}), text(std::string(5000, 'a')))},
      // What no earlier check catches shows in the registry fingerprint.
      {accounting, set_at(branch_path(1, {"family"}), text("breakout"))},
      {"Program Design authority.branchRegistryFingerprintSha256 must be one lowercase SHA-256.",
       set_at(design_path(0, {"branchRegistryFingerprintSha256"}), kUpperSha256)},
      {accounting, set_at(design_path(0, {"rawBranchAttemptCount"}), uint(3))},
      {accounting, set_at(design_path(0, {"measuredBranchCount"}), uint(2))},
      {accounting, set_at(design_path(0, {"prunedBeforeBacktestCount"}), uint(0))},
      // Counted consistently, but a Design measures at least one branch.
      {accounting, set_at(branch_path(0, {"disposition"}), text("prune_before_backtest")),
       Reseal::Accounting},
      {"Program Design authority.prunedBeforeBacktestCount must be an unsigned integer.",
       set_at(design_path(0, {"prunedBeforeBacktestCount"}), JsonValue::signed_int(-1))},
      {profile, set_at(design_path(0, {"proofProfile"}), text("Quick"))},
      {profile, set_at(design_path(0, {"proofProfile"}), text("native_deep_v3"))},
      {"Program Design authority.catalogFingerprintSha256 must be one lowercase SHA-256.",
       set_at(design_path(0, {"catalogFingerprintSha256"}), text("catalog"))},
      {"Program Design dataset.barCount must be an unsigned integer.",
       set_at(design_path(0, {"dataset", "barCount"}), JsonValue::signed_int(-1))},
      {"Program Design dataset.generator must be a bounded non-empty string.",
       set_at(design_path(0, {"dataset", "generator"}), text("generator "))},
      {"Program Design proof contract.fingerprintSha256 must be one lowercase SHA-256.",
       set_at(design_path(0, {"proofContract", "fingerprintSha256"}), kUpperSha256)},
  });
}

// Values that a check might refuse and must not.
TEST(LoadProgramAuthorityStore, AcceptsTheEdgesOfEachRule) {
  // Each row must load, showing that no check here refuses a self-parented branch, a parent cycle,
  // the largest seed, repeated hypothesis or branch fingerprints, any proof-contract schema text,
  // or a null nomination.
  expect_faults({
      // A branch naming its own key, or a parent cycle: refused later, against
      // the native Design.
      {"", set_at(branch_path(1, {"parentBranchKey"}), text("b-child")), Reseal::Accounting},
      {"",
       both(set_at(branch_path(0, {"parentBranchKey"}), text("b-child")),
            set_at(branch_path(1, {"parentBranchKey"}), text("a-root"))),
       Reseal::Accounting},
      {"", set_at(branch_path(1, {"seed"}), uint(std::numeric_limits<std::uint64_t>::max())),
       Reseal::Accounting},
      {"",
       copy_at(branch_path(0, {"hypothesisFingerprintSha256"}),
               branch_path(1, {"hypothesisFingerprintSha256"})),
       Reseal::Accounting},
      {"",
       copy_at(branch_path(0, {"branchFingerprintSha256"}),
               branch_path(1, {"branchFingerprintSha256"})),
       Reseal::Accounting},
      {"", set_at(design_path(0, {"proofContract", "schema"}), text("any proof contract schema")),
       Reseal::Accounting},
      {"", set_at(program_path({"reviewNomination"}), JsonValue::null()), Reseal::Record},
  });
  // Goes through fixture_store, so every change is sealed consistently and only the rule under
  // test can refuse it.
  const auto loads = [](const std::function<void(Fixture&)>& describe) {
    return message_of(load(fixture_store(describe)));
  };
  // Objective bounds: 12 and 500 bytes load, 501 does not.
  EXPECT_EQ(loads([](Fixture& f) { f.program.objective = "Twelve bytes"; }), "");
  EXPECT_EQ(loads([](Fixture& f) { f.program.objective = std::string(500, 'o'); }), "");
  EXPECT_EQ(loads([](Fixture& f) { f.program.objective = std::string(501, 'o'); }),
            "AI research Program objective is outside its bound.");
  // An overlap of 10,000 loads, while 10,001 and 2 are refused in the record table.
  EXPECT_EQ(loads([](Fixture& f) { f.program.minimum_pair_overlap = 10'000; }), "");
  // A Program without a review nomination is valid.
  EXPECT_EQ(loads([](Fixture& f) { f.program.review_nomination.reset(); }), "");
}

// Branch sets at the bounds: 32 in a Design and in a Program pass, 33 in a
// Program do not, whatever their split.
TEST(LoadProgramAuthorityStore, BoundsTheBranchesOfAProgram) {
  // Builds a fixture edit giving the first Design `first` branches and the second `second`
  // branches.
  const auto with_branches = [](std::size_t first, std::size_t second) {
    return [first, second](Fixture& f) {
      // Each copy keeps the measured root's content but gets its own key and seed, so every branch
      // is measured and distinct. Keys start at "k10" so they all have two digits up to "k42",
      // which makes byte order match push order and keeps branches sorted.
      const auto fill = [](NativeDesignDescription& d, std::size_t count, std::uint64_t seed) {
        const NativeBranchDescription measured = d.branches[0];
        d.branches.clear();
        for (std::size_t i = 0; i < count; ++i) {
          NativeBranchDescription b = measured;
          b.branch_key = "k" + std::to_string(10 + i);
          b.seed = seed + i;
          d.branches.push_back(b);
        }
      };
      // Seed ranges of 100 and 200 keep the two Designs' branches from sharing an executable
      // fingerprint.
      fill(f.first, first, 100);
      fill(f.second, second, 200);
      // The nominated branch "a-root" no longer exists after fill, so the nomination is dropped.
      f.program.review_nomination.reset();
      // A Design with no branches is refused, so the 32-and-0 split uses a single Design.
      if (second == 0) f.program.designs = {"first"};
    };
  };
  EXPECT_EQ(message_of(load(fixture_store(with_branches(32, 0)))), "");
  EXPECT_EQ(message_of(load(fixture_store(with_branches(16, 16)))), "");
  // Each Design stays within 32, but 17 + 16 = 33 exceeds the Program's total and fails the
  // Program's accounting.
  EXPECT_EQ(message_of(load(fixture_store(with_branches(17, 16)))),
            "AI research Program branch accounting is inconsistent.");
  // 33 in one Design is refused by the per-Design count before the Program total is ever summed.
  EXPECT_EQ(message_of(load(fixture_store(with_branches(33, 0)))),
            "Program Design branch count is outside its bound.");
}

// Where two faults meet, the check that comes first wins.
TEST(LoadProgramAuthorityStore, ReportsTheEarlierOfTwoFaults) {
  // The sensitive-field scan runs over the whole document before the exact key check, so the
  // forbidden name deep in a dataset wins over the extra top-level "comment". The record bound
  // wins over a wrong store fingerprint, and a bad Program ID wins over a wrong objective
  // fingerprint.
  expect_faults({
      {"Sensitive field $.records[0].program.designs[0].dataset.Pass_word cannot enter the Program "
       "compiler.",
       both(set_at({"comment"}, text("free")),
            set_at(design_path(0, {"dataset", "Pass_word"}), text("x")))},
      {"Sensitive field $.records[0].program.policy.session_token cannot enter the Program "
       "compiler.",
       set_at(program_path({"policy", "session_token"}), JsonValue::boolean(false))},
      {"AI research Program authority store exceeds its record bound.",
       both(set_at({"records"}, JsonValue::list(JsonList(129))),
            set_at({"storeFingerprintSha256"}, kOtherSha256)),
       Reseal::None},
      {"AI research Program ID is invalid.",
       both(set_at(program_path({"researchProgramId"}), text("ARP-0123456789abcdef")),
            set_at(program_path({"objectiveFingerprintSha256"}), kOtherSha256))},
      {"AI research Program Design count is outside its bound.",
       both(set_at(design_path(0, {"designId"}), text("ANR-x")),
            [](JsonValue& s) {
              // Seven nulls make nine Designs, so the count bound fails before Design 0's bad ID
              // is read.
              edit_json(s, program_path({"designs"}), [](JsonValue& designs) {
                for (int i = 0; i < 7; ++i) designs.if_list()->push_back(JsonValue::null());
              });
            })},
      {"Program Design authority has unsupported or missing fields.",
       both(set_at(design_path(0, {"designId"}), text("ANR-x")),
            set_at(design_path(0, {"note"}), text("free")))},
      // Each branch is validated before its order is judged.
      {"Program branch authority.seed must be an unsigned integer.",
       both(set_at(branch_path(1, {"branchKey"}), text("a-0")),
            set_at(branch_path(1, {"seed"}), text("11")))},
      // A comparison of the Design's counts fails before the next count is read.
      {"Program Design branch accounting is inconsistent.",
       both(set_at(design_path(0, {"rawBranchAttemptCount"}), uint(3)),
            set_at(design_path(0, {"measuredBranchCount"}), text("1")))},
      // The Program's four counts are all read before any is compared.
      {"Program authority.designCount must be an unsigned integer.",
       both(set_at(program_path({"rawBranchAttemptCount"}), uint(5)),
            set_at(program_path({"designCount"}), text("2")))},
      {"AI research Program review nomination is invalid.",
       both(set_at(program_path({"reviewNomination"}), JsonValue::list({})),
            set_at(program_path({"policy", "createsRun"}), JsonValue::boolean(true)))},
      {"AI research Program policy adaptiveDesignsAllowed must be false.",
       both(set_at(program_path({"policy", "adaptiveDesignsAllowed"}), JsonValue::boolean(true)),
            set_at(program_path({"policy", "createsRun"}), text("false")))},
      {"AI research Program fingerprint does not match its content.",
       both(set_at(program_path({"fingerprintSha256"}), kOtherSha256),
            set_at(record_path({"lockedAt"}), text("yesterday")))},
      {"Program authority record lockedAt must be one RFC 3339 timestamp.",
       both(set_at(record_path({"lockedAt"}), text("yesterday")),
            set_at(record_path({"programFingerprintSha256"}), kOtherSha256))},
      {"AI research Program authority record fingerprint is inconsistent.",
       both(set_at(record_path({"recordFingerprintSha256"}), kOtherSha256),
            set_at(record_path({"designStoreFingerprintSha256AtLock"}), kUpperSha256))},
  });
}

// Two Programs over the same Designs that differ only in objective, so their IDs differ and can be
// ordered.
TEST(LoadProgramAuthorityStore, JudgesTheRecordOrderOnlyAfterEachRecordValidates) {
  Fixture fixture;
  const DesignRecordsByName records = fixture.records();
  ProgramDescription other = fixture.program;
  other.objective = "Audit the other predeclared BTCUSD daily Designs.";
  const SealedProgram a = seal_program(fixture.program, records);
  const SealedProgram b = seal_program(other, records);
  // Picks the lower and higher ID, since which of the two is lower depends on the hashes.
  const auto& [low, high] =
      a.research_program_id < b.research_program_id ? std::pair(a, b) : std::pair(b, a);
  JsonValue broken = high.record;
  // createsRun set to true in a copy of the higher record, which is then resealed so its own
  // fingerprints agree and only the policy check fails.
  set_json(broken, {"program", "policy", "createsRun"}, JsonValue::boolean(true));
  reseal_program_authority_record(broken);
  const std::string unsorted = "AI research Program authority records are duplicated or unsorted.";

  // Ascending order loads, and records keep their stored order.
  const auto loaded = load(program_authority_store({low.record, high.record}));
  ASSERT_TRUE(loaded) << loaded.error();
  ASSERT_EQ(loaded->records.size(), 2u);
  EXPECT_EQ(loaded->records[1].research_program_id, high.research_program_id);
  // Reversed order fails the strictly-less comparison against the previous record.
  EXPECT_EQ(message_of(load(program_authority_store({high.record, low.record}))), unsorted);
  // The same record twice is refused too, because equal IDs are not strictly less.
  EXPECT_EQ(message_of(load(program_authority_store({low.record, low.record}))), unsorted);
  // The policy fault is reported, since each record is validated before its order is compared.
  EXPECT_EQ(message_of(load(program_authority_store({high.record, broken}))),
            "AI research Program policy createsRun must be false.");
}

// ---------------------------------------------------------------------------
// The store file

// Reports a regular file that cannot be read.
class UnreadableFileSystem final : public FileSystem {
 public:
  // Claims a 10-byte regular file so the loader passes inspection and reaches read_file.
  FileResult<FileStatus> inspect(const std::string&) const override {
    return FileStatus{FileKind::RegularFile, 10};
  }
  FileResult<std::string> read_file(const std::string&, std::uint64_t) const override {
    // A nonzero code (EIO), so the loader reports the read error's text rather than the bound
    // message it keeps for code 0.
    return std::unexpected(FileError{EIO, "Input/output error"});
  }
  FileResult<std::vector<FolderEntry>> list_folder(const std::string&) const override {
    return std::vector<FolderEntry>();
  }
};

// Covers each branch of read_store_file: not found, followed links, wrong kind, size bound, parse
// errors and file-system failures.
TEST(LoadProgramAuthorityStore, ReadsOnlyARegularFileWithinTheBound) {
  const std::string bound = "AI research Program authority store is missing or exceeds its bound.";
  TemporaryFolder folder;
  const std::string path = join_path(folder.path(), kProgramAuthorityStoreFileName);
  const auto load_folder = [&folder] {
    return message_of(load_program_authority_store(folder.path()));
  };

  // No file, a dangling link and no data folder: a store without Programs.
  auto empty = load_program_authority_store(folder.path());
  ASSERT_TRUE(empty) << empty.error();
  EXPECT_TRUE(empty->records.empty());
  // inspect follows the link to a missing target, which is also not-found and loads as empty.
  make_test_symbolic_link(join_path(folder.path(), "nowhere.json"), path);
  EXPECT_EQ(load_folder(), "");
  // A data folder that does not exist is not-found as well, not an error.
  EXPECT_EQ(message_of(load_program_authority_store(join_path(folder.path(), "absent"))), "");
  std::filesystem::remove(path);

  // A link to a valid store is read through.
  const auto written =
      write_program_authority_store(join_path(folder.path(), "elsewhere"), fixture_store());
  ASSERT_TRUE(written) << written.error();
  // The link is followed, so the valid store it points at loads with its one record.
  make_test_symbolic_link(*written, path);
  const auto linked = load_program_authority_store(folder.path());
  ASSERT_TRUE(linked) << linked.error();
  EXPECT_EQ(linked->records.size(), 1u);
  std::filesystem::remove(path);

  // A folder at the store path is refused at inspection as not a regular file.
  make_test_folder(path);
  EXPECT_EQ(load_folder(), bound);
  std::filesystem::remove(path);
  // A named pipe is refused at inspection too, so the loader never opens it.
  make_test_named_pipe(path);
  EXPECT_EQ(load_folder(), bound);
  std::filesystem::remove(path);
  write_test_file(path, "");
  // One byte over the limit is refused before any read.
  std::filesystem::resize_file(path, kStoredFileByteLimit + 1);
  EXPECT_EQ(load_folder(), bound);
  // Exactly at the bound the file is read: its zero padding is no JSON.
  write_test_file(path, "{}");
  std::filesystem::resize_file(path, kStoredFileByteLimit);
  EXPECT_EQ(load_folder(),
            "AI research Program store contains invalid JSON: trailing characters at line 1 "
            "column 3");

  // Truncated JSON reports the parser's message with its position.
  write_test_file(path, "{\"a\":");
  EXPECT_EQ(load_folder(),
            "AI research Program store contains invalid JSON: EOF while parsing a value at line 1 "
            "column 5");
  // A valid store with an empty records list also loads as no Programs.
  write_test_file(path, canonical_json(program_authority_store({})));
  empty = load_program_authority_store(folder.path());
  ASSERT_TRUE(empty) << empty.error();
  EXPECT_TRUE(empty->records.empty());

  std::filesystem::remove(path);
  // A self-referencing link fails inspection with an error other than not-found, so its text is
  // reported.
  make_test_symbolic_link(path, path);
  EXPECT_EQ(load_folder(), "Unable to inspect Program store: Too many levels of symbolic links");
  EXPECT_EQ(message_of(load_program_authority_store(folder.path(), UnreadableFileSystem())),
            "Unable to read Program store: Input/output error");
}

// Only "ARP-" followed by exactly 16 upper-case hex digits passes: lower case, 15 or 17 digits,
// the wrong separator or prefix, a non-hex 'G' and the empty string all fail.
TEST(CheckProgramAuthorityId, AcceptsExactlyArpAndSixteenUpperCaseDigits) {
  const struct {
    std::string id;
    bool valid;
  } cases[] = {
      {"ARP-0123456789ABCDEF", true},  {"ARP-0123456789abcdef", false},
      {"ARP-0123456789ABCDE", false},  {"ARP-0123456789ABCDEF0", false},
      {"ARP_0123456789ABCDEF", false}, {"ANR-0123456789ABCDEF", false},
      {"ARP-0123456789ABCDEG", false}, {"", false},
  };
  for (const auto& c : cases) {
    // Every invalid ID gives the same message, whatever part of the format it breaks.
    EXPECT_EQ(check_program_authority_id(c.id).has_value(), c.valid) << c.id;
    if (!c.valid) {
      EXPECT_EQ(check_program_authority_id(c.id).error(), "AI research Program ID is invalid.");
    }
  }
}

}  // namespace
}  // namespace quorvane
