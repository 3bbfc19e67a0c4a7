/*
 * Tests Program sealing against the golden data-folder description and the parsing of Program
 * descriptions. golden_programs seals the golden folder and pairs each Design name with its sealed
 * record, then seal_program runs on the second golden Program. Fixed expected identities pin the
 * sealed output. A reseal test checks that resealing a sealed record changes nothing. A table of
 * JSON variants, built from one valid Program with members replaced, added or removed, checks each
 * refusal message of program_descriptions_from_json and the fields it parses.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ai_research_program_runtime/ai_research_program_runtime.h"
#include "ai_search_trace_runtime/data_folder_test_fixture.h"
#include "json_reader/json_reader.h"
#include "make-data-folder/data_folder.h"
#include "platform/testing/platform_testing.h"

namespace quorvane {
namespace {

JsonValue parse(std::string_view text) {
  auto value = read_json_document(text);
  // A parse failure is reported, but a default JsonValue is returned so that the calling case
  // still runs and fails on its own expectation.
  EXPECT_TRUE(value) << value.error().text();
  return value ? std::move(*value) : JsonValue();
}

// The golden description's Programs and the sealed records of its Designs.
struct GoldenPrograms {
  DesignRecordsByName records;
  std::vector<ProgramDescription> programs;
};

GoldenPrograms golden_programs() {
  const DataFolderDescription description = test::golden_description();
  const SealedDataFolder sealed = test::seal(description);
  GoldenPrograms golden;
  // Pairs descriptions and sealed Designs by index, so it relies on test::seal returning Designs
  // in description order.
  for (std::size_t d = 0; d < description.designs.size(); ++d) {
    golden.records.emplace(description.designs[d].name, sealed.designs[d].record);
  }
  golden.programs = *description.programs;
  return golden;
}

// The whole golden folder, its Program store included, is reproduced by the
// data-folder test; this one checks the sealed identities of one Program.
TEST(ProgramStore, SealsTheGoldenProgramsWithTheirDerivedIdentities) {
  const GoldenPrograms golden = golden_programs();
  // The Design names are listed out of designId order, so this case also exercises the sort inside
  // seal_program.
  ASSERT_EQ(golden.programs.size(), 2u);
  EXPECT_EQ(golden.programs[1].designs,
            (std::vector<std::string>{"p2-mean-reversion", "p2-breakout"}));
  const SealedProgram p2 = seal_program(golden.programs[1], golden.records);
  // Any change to the sealed keys, their order, the policy flags or the accounting changes these
  // expected values.
  EXPECT_EQ(p2.research_program_id, "ARP-DA0EE2C5F42D4D25");
  EXPECT_EQ(p2.fingerprint_sha256,
            "da0ee2c5f42d4d25ce25ff24ae7da9116096ea64b5d15cd4e37ec346c276fb24");
  EXPECT_EQ(p2.record_fingerprint_sha256,
            "11e1b1687ab8ddb3fd953527ce07a60621e98617ab53f97e451b815c148a13da");
}

// Resealing a sealed record changes nothing: the reseals compute what sealing
// computed.
TEST(ProgramStore, ResealingASealedRecordKeepsItsBytes) {
  const GoldenPrograms golden = golden_programs();
  const JsonValue sealed = seal_program(golden.programs[1], golden.records).record;
  JsonValue record = sealed;
  // Accounting is resealed before identity, in the same order seal_program uses.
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
      {"{}", "description.programs must be a list."},
      {"[1]", "programs[0] must be an object."},
      {without("lockedAt"), "programs[0] is missing \"lockedAt\"."},
      {with("note", "1"), "programs[0] has the unknown key \"note\"."},
      {with("name", "null"), "programs[0].name must be a string."},
      {with("actor", R"("Agent")"), "programs[0].actor names no known value."},
      {with("minimumPairOverlap", "3.0"),
       "programs[0].minimumPairOverlap must be an unsigned integer."},
      {with("minimumPairOverlap", "-3"),
       "programs[0].minimumPairOverlap must be an unsigned integer."},
      {with("lockedAt", "20250110"), "programs[0].lockedAt must be a string."},
      {with("designStoreFingerprintSha256AtLock", '"' + std::string(64, 'A') + '"'),
       "programs[0].designStoreFingerprintSha256AtLock must be 64 lowercase hexadecimal digits."},
      {with("designs", "[]"), "programs[0].designs must be a non-empty list."},
      {with("designs", R"(["d1", 2])"), "programs[0].designs[1] must be a string."},
      {with("designs", R"(["d1", "d4"])"),
       "programs[0].designs[1] names the unknown Design \"d4\"."},
      {with("designs", R"(["d1", "d2", "d1"])"),
       "programs[0].designs[2] repeats the Design \"d1\"."},
      {with("reviewNomination", "null"), ""},
      {with("reviewNomination", R"("d1")"), "programs[0].reviewNomination must be an object."},
      {with("reviewNomination", R"({"design": "d1"})"),
       "programs[0].reviewNomination is missing \"branchKey\"."},
      {with("reviewNomination", R"({"design": "d3", "branchKey": "alpha"})"),
       "programs[0].reviewNomination.design must name one of the Program's Designs."},
      {"[" + valid + "," + valid + "]", "programs[1].name repeats the Program name \"p\"."},
  };
  for (const auto& c : cases) {
    const auto programs = program_descriptions_from_json(parse(c.programs), design_names);
    // Success maps to an empty string, so one comparison checks both accepted and refused cases.
    EXPECT_EQ(programs ? std::string() : programs.error(), c.expected) << c.programs;
  }

  // The valid Program parses to these fields. The actor text "agent" maps to AiSearchActor::Agent.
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
