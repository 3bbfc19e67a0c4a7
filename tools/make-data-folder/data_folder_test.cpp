/*
 * Tests the data-folder builder from description to written files. A golden description is sealed
 * and written, and every written file must match the golden folder byte for byte. The reading test
 * edits the golden description's JSON tree one field at a time and expects an exact first error
 * message. The checking test edits the typed description so names, Run IDs, branches or evidence
 * stores no longer chain together. The last test seals a generated description of a chosen size,
 * writes it, and compiles each Design and the Program from the written folder. Each case starts
 * from a fresh copy of the golden description, so one edit never leaks into the next.
 */
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ai_research_program_runtime/ai_research_program_runtime.h"
#include "ai_search_trace_runtime/ai_search_trace_runtime.h"
#include "ai_search_trace_runtime/data_folder_test_fixture.h"
#include "json_reader/json_reader.h"
#include "make-data-folder/data_folder.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;

// The paths of the files below `root`, relative to it.
std::vector<std::string> files_below(const std::string& root) {
  // Collects regular files only, so directories (including empty ones) never take part in the
  // comparison.
  std::vector<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) files.push_back(fs::relative(entry.path(), root).string());
  }
  // The order of recursive_directory_iterator is unspecified, so sorting is what lets two trees be
  // compared as plain lists.
  std::sort(files.begin(), files.end());
  return files;
}

TEST(GoldenDataFolder, IsReproducedByteForByteFromItsDescription) {
  // Seals the golden description and writes it out as a real folder, whose root generated.path()
  // gives.
  const test::WrittenDataFolder generated(test::seal(test::golden_description()));
  const std::string golden = join_path(test::kGoldenDataFolder, "folder");
  const std::vector<std::string> expected = files_below(golden);
  // Comparing the file lists first stops the test on a missing or extra file, before any content
  // is read.
  ASSERT_EQ(files_below(generated.path()), expected);
  // Pins the count so the test cannot pass with both trees empty, as it would if the golden folder
  // were absent and both lists came back empty.
  ASSERT_EQ(expected.size(), 15u);
  for (const std::string& file : expected) {
    // The streamed file name tells which of the 15 files differs when the contents do not match.
    EXPECT_EQ(test::read_text_file(join_path(generated.path(), file)),
              test::read_text_file(join_path(golden, file)))
        << file;
  }
}

// ---------------------------------------------------------------------------
// Reading descriptions

JsonValue golden_description_value() {
  auto value = read_json_document(
      test::read_text_file(join_path(test::kGoldenDataFolder, "description.json")));
  // A golden description that is not valid JSON makes every test built on it meaningless, so the
  // run is stopped through abnormal_stop instead of going on.
  if (!value) abnormal_stop(value.error().text());
  return std::move(*value);
}

TEST(ReadDataFolderDescription, RefusesAnyValueOfTheWrongShape) {
  using Edit = std::function<void(JsonValue&)>;
  // Path to the first branch of the first Design, which is the branch "alpha" in the golden
  // description.
  const std::vector<JsonPathStep> alpha = {"designs", 0uz, "branches", 0uz};
  // Takes `path` by value, so each call appends `rest` to its own copy and `alpha` itself never
  // changes.
  const auto at = [](std::vector<JsonPathStep> path, std::vector<JsonPathStep> rest) {
    path.insert(path.end(), rest.begin(), rest.end());
    return path;
  };
  // Each pair is one edit and the exact message the reader must give. The reader keeps only its
  // first fault, so every edit must be the first thing wrong in reading order.
  for (const auto& [edit, expected] : std::vector<std::pair<Edit, std::string>>{
           {[](JsonValue& d) { set_json(d, {"extra"}, JsonValue()); },
            "description has the unknown key \"extra\"."},
           {[](JsonValue& d) { set_json(d, {"schema"}, JsonValue::text("v2")); },
            "description.schema must be \"quorvane.data_folder_description.v1\"."},
           {[](JsonValue& d) {
              // Dropping a required key is reported against the enclosing object's path.
              remove_json_member(d, {"designs", 0uz}, "lineage");
            },
            "designs[0] is missing \"lineage\"."},
           {[&](JsonValue& d) { set_json(d, at(alpha, {"seed"}), JsonValue::float_number(10.0)); },
            "designs[0].branches[0].seed must be an unsigned integer."},
           {[](JsonValue& d) {
              // The length is right and only the letter case is wrong, so the failure comes from
              // the lowercase-hex rule and not from the type check.
              set_json(d, {"designs", 0uz, "catalogFingerprintSha256"},
                       JsonValue::text(std::string(64, 'A')));
            },
            "designs[0].catalogFingerprintSha256 must be 64 lowercase hexadecimal digits."},
           {[&](JsonValue& d) {
              // Replaces only element 1 of the returns, so the message carries the indexed element
              // path.
              set_json(d, at(alpha, {"measurement", "trace", "alignedTrainingReturns", 1uz}),
                       JsonValue::boolean(true));
            },
            "designs[0].branches[0].measurement.trace.alignedTrainingReturns[1] must be a "
            "number."},
           {[&](JsonValue& d) { set_json(d, at(alpha, {"actor"}), JsonValue::text("robot")); },
            "designs[0].branches[0].actor names no known value."},
           {[&](JsonValue& d) { remove_json_member(d, alpha, "measurement"); },
            "designs[0].branches[0] is missing \"measurement\"."},
           {[](JsonValue& d) {
              // Branch 1 is pruned, and a pruned branch has no "measurement" among its allowed
              // keys, so adding one is an unknown key and not a missing prune field.
              set_json(d, {"designs", 0uz, "branches", 1uz, "measurement"}, JsonValue());
            },
            "designs[0].branches[1] has the unknown key \"measurement\"."},
           {[](JsonValue& d) {
              // "branch_merged" is not among the event type names, so the choice lookup fails.
              set_json(d, {"evidenceStores", 0uz, "events", 0uz, "eventType"},
                       JsonValue::text("branch_merged"));
            },
            "evidenceStores[0].events[0].eventType names no known value."},
           {[](JsonValue& d) {
              // A signed value is refused even where an unsigned one would be accepted; only the
              // unsigned kind counts as an unsigned integer.
              set_json(d, {"evidenceStores", 0uz, "commitEventCounts", 0uz},
                       JsonValue::signed_int(-4));
            },
            "evidenceStores[0].commitEventCounts[0] must be an unsigned integer."},
       }) {
    // A fresh tree on each pass, so the edits do not add up.
    JsonValue description = golden_description_value();
    edit(description);
    // Serialising with canonical_json means the reader is tested from text, the same way it reads
    // a real file.
    const auto read = read_data_folder_description(canonical_json(description));
    // "ok" stands for an accepted description, so an edit the reader lets through shows up as a
    // mismatch and not as a crash.
    EXPECT_EQ(read ? std::string("ok") : read.error(), expected);
  }
}

TEST(ReadDataFolderDescription, ReadsTheGoldenDescriptionWithItsPrograms) {
  const DataFolderDescription d = test::golden_description();
  ASSERT_EQ(d.designs.size(), 3u);
  const DesignFolderDescription& p1 = d.designs[0];
  // attested_by is filled from the same "actor" key as actor.
  EXPECT_EQ(p1.design.attested_by, AiSearchActor::Agent);
  // The dataset's asset is copied from the Design's own "asset" key and is not read from the proof
  // contract.
  EXPECT_EQ(p1.design.proof_contract.dataset.asset, "BTC-USD");
  EXPECT_EQ(p1.design.branches[1].prune_evidence,
            "Dataset btc-usd-1d-2019-2023 holds daily bars only.");
  EXPECT_EQ(p1.measurements.at("alpha").trace.aligned_training_returns.size(), 5u);
  // 2.75 is exactly representable as a double, so an exact comparison holds.
  EXPECT_EQ(p1.measurements.at("alpha").trace.inner_effective_trial_count, 2.75);
  // The last count, 7, is also the number of events in this store, which the checking test relies
  // on.
  EXPECT_EQ(d.evidence_stores[1].commit_event_counts, (std::vector<std::size_t>{5, 7}));
  EXPECT_EQ(d.evidence_stores[1].events[2].actor, ResearchLedgerActor::Agent);
  // Programs is optional and is set only because the golden description has a "programs" key.
  ASSERT_TRUE(d.programs);
  EXPECT_EQ(d.programs->size(), 2u);
}

// ---------------------------------------------------------------------------
// What the builder relies on

TEST(CheckDataFolderDescription, RefusesADescriptionWhoseIdentitiesCannotChain) {
  using Edit = std::function<void(DataFolderDescription&)>;
  // Each edit breaks one identity rule that check_data_folder_description enforces, and the
  // expected message names the offending value.
  for (const auto& [edit, expected] : std::vector<std::pair<Edit, std::string>>{
           {[](DataFolderDescription& d) { d.designs[1].name = d.designs[0].name; },
            "Design name p1-momentum is used twice."},
           {[](DataFolderDescription& d) {
              // Copies the Run ID that Design 0 already uses into a measurement of Design 1.
              d.designs[1].measurements.begin()->second.run_id = "RUN-A-001";
            },
            "Run ID RUN-A-001 is used twice."},
           {[](DataFolderDescription& d) {
              // Swapping the first two branches puts alpha after a larger key, so the ordering
              // check fails at alpha.
              std::swap(d.designs[0].design.branches[0], d.designs[0].design.branches[1]);
            },
            "Design p1-momentum: branch keys are not strictly ascending at alpha."},
           {[](DataFolderDescription& d) {
              // A branch that names itself as its parent gets the unknown-parent message.
              d.designs[0].design.branches[1].parent_branch_key = "alpha.vol-filter";
            },
            "Design p1-momentum: branch alpha.vol-filter names the unknown parent "
            "alpha.vol-filter."},
           {[](DataFolderDescription& d) {
              // Changes only the disposition, so the branch's entry in `measurements` stays and
              // the check sees a pruned branch that still has a measurement.
              d.designs[0].design.branches[0].disposition =
                  AiSearchBranchDisposition::PruneBeforeBacktest;
            },
            "Design p1-momentum: branch alpha is pruned but has a measurement."},
           {[](DataFolderDescription& d) { d.evidence_stores.pop_back(); },
            "Run RUN-C-005 names the mission VESK-MISSION-C, which has no evidence store."},
           {[](DataFolderDescription& d) {
              // Gives store 1 the mission of store 0, so two stores claim mission A.
              d.evidence_stores[1].header.mission_id = "VESK-MISSION-A";
            },
            "mission VESK-MISSION-A has two evidence stores."},
           {[](DataFolderDescription& d) { d.evidence_stores[0].events[1].run_id = "RUN-B-020"; },
            "evidence store VESK-MISSION-A: an event names RUN-B-020, which is no Run of this "
            "mission."},
           {[](DataFolderDescription& d) {
              // holdout_opened is a valid event type that still falls outside the set the builder
              // writes.
              d.evidence_stores[0].events[1].event_type = ResearchLedgerEventType::HoldoutOpened;
            },
            "evidence store VESK-MISSION-A: event type holdout_opened is not one the builder "
            "writes."},
           {[](DataFolderDescription& d) {
              // The duplicate 5 breaks strict ascent even though the last count is right.
              d.evidence_stores[1].commit_event_counts = {5, 5, 7};
            },
            "evidence store VESK-MISSION-B: commit event counts are not strictly ascending."},
           {[](DataFolderDescription& d) {
              // Store 1 holds 7 events, so a last count of 6 leaves one event outside every
              // commit.
              d.evidence_stores[1].commit_event_counts = {5, 6};
            },
            "evidence store VESK-MISSION-B: the last commit does not hold every event."},
           {[](DataFolderDescription& d) { d.evidence_stores[1].commit_event_counts.clear(); },
            "evidence store VESK-MISSION-B: there is no commit."},
       }) {
    // Starts from the typed golden description, so these edits skip JSON reading altogether.
    DataFolderDescription description = test::golden_description();
    edit(description);
    const auto checked = check_data_folder_description(description);
    EXPECT_EQ(checked ? std::string("ok") : checked.error(), expected);
  }
}

TEST(LargeDataFolderDescription, GivesAFolderWhoseDesignsAndProgramsCompile) {
  // A small size of the same shape: every branch measured, Runs spread over
  // the missions, one commit per event, one Program over both Designs.
  const LargeDataFolderSize size{.designs = 2,
                                 .branches_per_design = 6,
                                 .observations = 40,
                                 .missions_per_design = 2,
                                 .programs = 1,
                                 .designs_per_program = 2};
  // Two Designs with two missions each give the 4 evidence stores asserted below.
  const SealedDataFolder sealed = test::seal(large_data_folder_description(size));
  ASSERT_EQ(sealed.evidence_stores.size(), 4u);
  EXPECT_EQ(sealed.evidence_stores[0].commit_event_counts.size(), 12u);
  const test::WrittenDataFolder folder(sealed);
  for (const SealedNativeDesign& design : sealed.designs) {
    // The observation count of 40 matches `size.observations`.
    const auto compiled = compile_locked_native_design(folder.path(), {design.design_id, 40});
    ASSERT_TRUE(compiled) << compiled.error();
    // Six traces, one for each branch, because every branch in the generated description is
    // measured.
    EXPECT_EQ(compiled->compiled_register.measured_traces.size(), 6u);
    EXPECT_EQ(compiled->compiled_register.observation_count, 40u);
  }
  // The Program store is plain JSON, so the Program's ID is fetched through its "records" list.
  const JsonValue& records = *sealed.program_store->if_object()->find("records");
  ASSERT_EQ(records.if_list()->size(), 1u);
  const auto receipt = compile_locked_ai_research_program(
      folder.path(),
      std::string(*records.if_list()->front().if_object()->find("researchProgramId")->if_text()));
  ASSERT_TRUE(receipt) << receipt.error();
  EXPECT_EQ(receipt->child_receipts.size(), 2u);
  // 12 matches the 2 Designs times 6 measured branches that the single Program spans.
  EXPECT_EQ(receipt->program_register.measured_execution_trial_count, 12u);
}

}  // namespace
}  // namespace quorvane
