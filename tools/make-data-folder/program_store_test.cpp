#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ai_research_program_runtime/ai_research_program_runtime.h"
#include "json_reader/json_reader.h"
#include "make-data-folder/data_folder.h"
#include "platform/testing/platform_testing.h"

namespace quorvane {
namespace {

constexpr const char* kGolden = QUORVANE_GOLDEN_DATA_FOLDER;

std::string read_file(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

JsonValue parse(std::string_view text) {
  auto value = read_json_document(text);
  EXPECT_TRUE(value) << value.error().text();
  return value ? std::move(*value) : JsonValue();
}

const JsonValue& at(const JsonValue& object, std::string_view key) {
  return *object.if_object()->find(key);
}

std::string text_at(const JsonValue& object, std::string_view key) {
  return *at(object, key).if_text();
}

std::optional<std::string> optional_text_at(const JsonValue& object, std::string_view key) {
  const JsonValue* value = object.if_object()->find(key);
  return value != nullptr && value->if_text() != nullptr ? std::optional(*value->if_text())
                                                         : std::nullopt;
}

AiSearchActor actor_at(const JsonValue& object, std::string_view key) {
  const std::string actor = text_at(object, key);
  return actor == "agent"   ? AiSearchActor::Agent
         : actor == "human" ? AiSearchActor::Human
                            : AiSearchActor::DeterministicSystemRule;
}

// One Design of the golden description as the native design builder takes it.
NativeDesignDescription design_description(const JsonValue& d) {
  NativeDesignDescription out;
  out.objective = at(d, "objective");
  out.actor = out.attested_by = actor_at(d, "actor");
  out.asset = text_at(d, "asset");
  out.timeframe = text_at(d, "timeframe");
  out.selection_rule = at(d, "selectionRule");
  out.catalog_fingerprint_sha256 = text_at(d, "catalogFingerprintSha256");
  const JsonValue& contract = at(d, "proofContract");
  const JsonValue& dataset = at(contract, "dataset");
  out.proof_contract.schema = text_at(contract, "schema");
  out.proof_contract.proof_contract_fingerprint_sha256 =
      text_at(contract, "proofContractFingerprintSha256");
  out.proof_contract.dataset = {text_at(dataset, "datasetId"),
                                text_at(dataset, "fingerprintSha256"),
                                out.asset,
                                out.timeframe,
                                *at(dataset, "barCount").if_unsigned(),
                                text_at(dataset, "generator")};
  out.proof_contract.holdout_used_for_selection = false;
  out.budget = at(d, "budget");
  out.research_mission = at(d, "researchMission");
  out.proof_profile = text_at(d, "proofProfile");
  out.created_at = text_at(d, "createdAt");
  for (const JsonValue& b : *at(d, "branches").if_list()) {
    const bool measured = text_at(b, "disposition") == "measure";
    out.branches.push_back(NativeBranchDescription{
        text_at(b, "branchKey"), optional_text_at(b, "parentBranchKey"), text_at(b, "family"),
        *at(b, "seed").if_unsigned(), text_at(b, "hypothesis"), text_at(b, "falsifier"),
        actor_at(b, "actor"),
        measured ? AiSearchBranchDisposition::Measure
                 : AiSearchBranchDisposition::PruneBeforeBacktest,
        optional_text_at(b, "pruneReason"), optional_text_at(b, "pruneEvidence")});
  }
  return out;
}

struct GoldenDescription {
  DesignRecordsByName records;
  std::vector<std::string> design_names;
  JsonValue programs;
};

GoldenDescription golden_description() {
  const JsonValue description = parse(read_file(join_path(kGolden, "description.json")));
  GoldenDescription golden;
  for (const JsonValue& design : *at(description, "designs").if_list()) {
    golden.design_names.push_back(text_at(design, "name"));
    golden.records.emplace(golden.design_names.back(),
                           seal_native_design(design_description(design)).record);
  }
  golden.programs = at(description, "programs");
  return golden;
}

TEST(ProgramStore, ReproducesTheGoldenStoreFromTheGoldenDescription) {
  const GoldenDescription golden = golden_description();
  const auto programs = program_descriptions_from_json(golden.programs, golden.design_names);
  ASSERT_TRUE(programs) << programs.error();
  ASSERT_EQ(programs->size(), 2u);
  EXPECT_EQ((*programs)[1].designs, (std::vector<std::string>{"p2-mean-reversion", "p2-breakout"}));

  TemporaryFolder folder;
  const auto written = write_program_authority_store(
      folder.path(), seal_program_authority_store(*programs, golden.records));
  ASSERT_TRUE(written) << written.error();
  EXPECT_EQ(read_file(*written),
            read_file(join_path(join_path(kGolden, "folder"), kProgramAuthorityStoreFileName)));

  const SealedProgram p2 = seal_program((*programs)[1], golden.records);
  EXPECT_EQ(p2.research_program_id, "ARP-DA0EE2C5F42D4D25");
  EXPECT_EQ(p2.fingerprint_sha256,
            "da0ee2c5f42d4d25ce25ff24ae7da9116096ea64b5d15cd4e37ec346c276fb24");
  EXPECT_EQ(p2.record_fingerprint_sha256,
            "11e1b1687ab8ddb3fd953527ce07a60621e98617ab53f97e451b815c148a13da");
}

// Resealing a sealed record changes nothing: the reseals compute what sealing
// computed.
TEST(ProgramStore, ResealingASealedRecordKeepsItsBytes) {
  const GoldenDescription golden = golden_description();
  const auto programs = program_descriptions_from_json(golden.programs, golden.design_names);
  ASSERT_TRUE(programs) << programs.error();
  const JsonValue sealed = seal_program((*programs)[1], golden.records).record;
  JsonValue record = sealed;
  reseal_program_accounting(record);
  reseal_program_authority_record(record);
  EXPECT_EQ(canonical_json(record), canonical_json(sealed));
}

TEST(ProgramDescriptionsFromJson, RefusesWhatTheFormatRefuses) {
  const std::string valid = R"({"name": "p", "objective": "Audit one Design.", "actor": "agent",
      "minimumPairOverlap": 3, "reviewNomination": {"design": "d1", "branchKey": "alpha"},
      "designs": ["d1", "d2"], "lockedAt": "2025-01-10T09:00:00Z",
      "designStoreFingerprintSha256AtLock": ")" +
                            std::string(64, 'a') + R"(",
      "lineageStoreFingerprintSha256AtLock": ")" +
                            std::string(64, 'b') + R"("})";
  const std::vector<std::string> design_names = {"d1", "d2", "d3"};
  // Replaces the member `key` of the valid Program, or adds it.
  const auto with = [&valid](std::string_view key, std::string_view value) {
    JsonValue program = parse(valid);
    program.if_object()->insert(std::string(key), parse(value));
    return "[" + canonical_json(program) + "]";
  };
  const auto without = [&valid](std::string_view key) {
    JsonValue program = parse(valid);
    remove_json_member(program, {}, key);
    return "[" + canonical_json(program) + "]";
  };
  const struct {
    std::string programs;
    std::string expected;
  } cases[] = {
      {"[" + valid + "]", ""},
      {"[]", ""},
      {"{}", "programs must be a list."},
      {"[1]", "programs[0] must be an object."},
      {without("lockedAt"), "programs[0] is missing lockedAt."},
      {with("note", "1"), "programs[0] has the unknown key note."},
      {with("name", "null"), "programs[0].name must be a text."},
      {with("actor", R"("Agent")"), "programs[0].actor must be an actor."},
      {with("minimumPairOverlap", "3.0"),
       "programs[0].minimumPairOverlap must be an unsigned integer."},
      {with("minimumPairOverlap", "-3"),
       "programs[0].minimumPairOverlap must be an unsigned integer."},
      {with("lockedAt", "20250110"), "programs[0].lockedAt must be a text."},
      {with("designStoreFingerprintSha256AtLock", '"' + std::string(64, 'A') + '"'),
       "programs[0].designStoreFingerprintSha256AtLock must be a lowercase SHA-256."},
      {with("designs", "[]"), "programs[0].designs must be a non-empty list of Design names."},
      {with("designs", R"(["d1", 2])"),
       "programs[0].designs must be a non-empty list of Design names."},
      {with("designs", R"(["d1", "d4"])"), "programs[0].designs names the unknown Design d4."},
      {with("designs", R"(["d1", "d2", "d1"])"), "programs[0].designs names the Design d1 twice."},
      {with("reviewNomination", "null"), ""},
      {with("reviewNomination", R"("d1")"), "programs[0].reviewNomination must be an object."},
      {with("reviewNomination", R"({"design": "d1"})"),
       "programs[0].reviewNomination is missing branchKey."},
      {with("reviewNomination", R"({"design": "d3", "branchKey": "alpha"})"),
       "programs[0].reviewNomination.design must name one of the Program's Designs."},
      {"[" + valid + "," + valid + "]", "programs[1].name repeats the Program name p."},
  };
  for (const auto& c : cases) {
    const auto programs = program_descriptions_from_json(parse(c.programs), design_names);
    EXPECT_EQ(programs ? std::string() : programs.error(), c.expected) << c.programs;
  }

  const auto programs = program_descriptions_from_json(parse("[" + valid + "]"), design_names);
  ASSERT_TRUE(programs) << programs.error();
  const ProgramDescription& p = (*programs)[0];
  EXPECT_EQ(p.name, "p");
  EXPECT_EQ(p.actor, AiSearchActor::Agent);
  EXPECT_EQ(p.minimum_pair_overlap, 3u);
  ASSERT_TRUE(p.review_nomination);
  EXPECT_EQ(p.review_nomination->design, "d1");
  EXPECT_EQ(p.review_nomination->branch_key, "alpha");
  EXPECT_EQ(p.locked_at, "2025-01-10T09:00:00Z");
  EXPECT_EQ(p.lineage_store_fingerprint_sha256_at_lock, std::string(64, 'b'));
}

}  // namespace
}  // namespace quorvane
