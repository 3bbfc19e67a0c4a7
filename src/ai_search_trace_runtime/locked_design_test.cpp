/*
 * Checks compile_locked_native_design and compile_durable_trace_trial_register in two ways:
 * against stored program responses, and against data folders built from a description, sealed,
 * optionally edited, and written to disk. Helpers edit a sealed trace and reseal both the trace
 * and the ledger event that binds it. Each edit then gets past every earlier consistency check and
 * trips only the check the case aims at. Most tests are tables whose cases compare exact result
 * text. Because of that, the order in which the compiler runs its checks is part of what is
 * tested.
 */
#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ai_search_trace_runtime/ai_search_trace_runtime.h"
#include "ai_search_trace_runtime/data_folder_test_fixture.h"
#include "ai_search_training_trace/training_trace_testing.h"
#include "json_reader/json_reader.h"

namespace quorvane {
namespace {

using test::kP1DesignId;
using test::kP2BreakoutDesignId;

// Folds a result into one string, "ok" or its error text, so that success and each failure can sit
// in the same expected column of a case table.
std::string message_of(const RuntimeResult<LockedNativeDesignCompilation>& compiled) {
  return compiled ? "ok" : compiled.error();
}

// No checks are made. The caller must pass an object whose key exists and holds text, as the
// response files and child receipts used here do.
std::string_view text_at(const JsonValue& object, std::string_view key) {
  return *object.if_object()->find(key)->if_text();
}

// ---------------------------------------------------------------------------
// The golden Designs against the expected responses derived independently

TEST(CompileLockedNativeDesign, GivesTheGoldenChildReceiptsOfEveryProgram) {
  // Every child Design of both program responses is compiled from this one stored folder. The
  // responses are read from the sibling "expected" folder.
  const std::string folder = join_path(test::kGoldenDataFolder, "folder");
  std::size_t designs = 0;
  // Each response is an envelope whose payload.receipt lists one child receipt per Design the
  // program compiled.
  for (const char* response : {"compile-p1.stdout", "compile-p2.stdout"}) {
    const auto envelope = read_json_document(
        test::read_text_file(join_path(join_path(test::kGoldenDataFolder, "expected"), response)));
    ASSERT_TRUE(envelope) << response;
    const JsonValue& receipt =
        *envelope->if_object()->find("payload")->if_object()->find("receipt");
    // The program register's minimumPairOverlap is reused for each child, so every child is
    // compiled with the overlap its program used.
    const std::uint64_t overlap = *receipt.if_object()
                                       ->find("programRegister")
                                       ->if_object()
                                       ->find("minimumPairOverlap")
                                       ->if_unsigned();
    for (const JsonValue& child : *receipt.if_object()->find("childReceipts")->if_list()) {
      const std::string id(text_at(child, "designId"));
      // Compiling each child alone must give back every fingerprint, lineage identity and time
      // that the program recorded for it.
      const auto compiled = compile_locked_native_design(folder, {id, overlap});
      ASSERT_TRUE(compiled) << id << ": " << compiled.error();
      const DurableTraceAiSearchTrialRegister& r = compiled->compiled_register;
      EXPECT_EQ(r.receipt_fingerprint_sha256, text_at(child, "childRegisterReceiptSha256")) << id;
      EXPECT_EQ(r.trial_register.receipt_fingerprint_sha256,
                text_at(child, "childTrialRegisterReceiptSha256"))
          << id;
      EXPECT_EQ(r.trial_register_verification.receipt_fingerprint_sha256,
                text_at(child, "childVerificationReceiptSha256"))
          << id;
      EXPECT_EQ(r.design_authority.lineage_receipt_id, text_at(child, "lineageReceiptId")) << id;
      EXPECT_EQ(r.design_authority.lineage_record_fingerprint_sha256,
                text_at(child, "lineageRecordFingerprintSha256"))
          << id;
      EXPECT_EQ(r.design_fingerprint_sha256, text_at(child, "designFingerprintSha256")) << id;
      EXPECT_EQ(compiled->design_locked_at, text_at(child, "designLockedAt")) << id;
      EXPECT_EQ(compiled->lineage_recorded_at, text_at(child, "lineageRecordedAt")) << id;
      ++designs;
    }
  }
  // The two responses hold three child receipts between them. A different total means a response
  // gained or lost a Design.
  EXPECT_EQ(designs, 3u);
}

// Pins the register's canonical text, field by field in record order, and shows that its receipt
// fingerprint hashes that same text.
TEST(DurableTraceAiSearchTrialRegister, IsSealedOverItsRecordOrderText) {
  const auto compiled = compile_locked_native_design(join_path(test::kGoldenDataFolder, "folder"),
                                                     {std::string(kP1DesignId), 3});
  ASSERT_TRUE(compiled) << compiled.error();
  const DurableTraceAiSearchTrialRegister& r = compiled->compiled_register;
  std::string text;
  // The writer appends into `text`, which starts empty, so `text` ends up as exactly one
  // serialised register.
  CanonicalWriter writer(text);
  write_durable_trace_trial_register(writer, r);

  // The prefix fixes the member order: schema, engine, status and mission come first, then the
  // measured traces, then the design authority, and then the nested trial register.
  EXPECT_TRUE(text.starts_with(
      R"({"schema":"quorvane.durable_trace_ai_search_trial_register.v1",)"
      R"("engine":"vesk_locked_native_design_ai_search_trial_compiler_v1",)"
      R"("status":"complete_locked_search_universe","researchMissionId":"ARM-P1-MOMENTUM",)"
      R"("designFingerprintSha256":"f8f99fed2b2c65f791899d32188ca27dbc715e52018aa33701d53537df99c894",)"
      R"("proofDatasetFingerprintSha256":"8b1e4722b77bcc5889ed3a9f2d3721bbe67de648008ae959e7fac1bcd81e89c3",)"
      R"("trainingReturnSeriesMethod":"aligned_daily_returns_v1","observationCount":5,)"
      R"("measuredTraces":[{"branchKey":"alpha","runId":"RUN-A-001","traceResearchMissionId":"VESK-MISSION-A",)"
      R"("researchEvidenceReceiptSha256":"20ab2880fe5a9f8b4d3fa17451d5f5c127b50cf5db6a38220ef6e5c61a2399b1",)"
      R"("trainingScopeFingerprintSha256":"fbe28be13f28d8407a4c7460865ad9749609c7744e10a26f1965abb41928ec64",)"
      R"("trainingTraceReceiptSha256":"5c60b4ccbd5e1354aa38a030ecba0aeb1d9dadb3bd86849bd4c5299484f837a6"}],)"
      R"("traceIdentityVerified":true,"designRegistryVerified":true,"safeToUseForDeclaredScope":true,)"
      R"("safeToUseAsCompleteSearchUniverse":true,"designAuthority":{"designId":"ANR-F8F99FED2B2C65F7",)"
      R"("designFingerprintSha256":"f8f99fed2b2c65f791899d32188ca27dbc715e52018aa33701d53537df99c894",)"
      R"("designRecordFingerprintSha256":"8448e6c09e82491c70bbaefc8e1e785394fb0cab7143aa3b9a200126785aebbe",)"
      R"("designStoreFingerprintSha256":"bee33a269480b86a896e1b7978bc01c40ad751587bcce05df168cbf59be6baf4",)"
      R"("lineageReceiptId":"NRL-1A797B0249039BCE",)"
      R"("lineageFingerprintSha256":"1a797b0249039bce4bb72e1cca16da7862c7e5088feb47dd8d532dd408cbf608",)"
      R"("lineageRecordFingerprintSha256":"8ff4c51b00d76119731d16149de8044747b058ecb7e6b1df7d59aa2ee550b519",)"
      R"("lineageStoreFingerprintSha256":"fb82a2a6234a9bb27793fcb08d82cb0c0023dfca538dacf82a508dc4363ca45f",)"
      R"("plannerMissionId":"ARM-P1-MOMENTUM",)"
      R"("plannerMissionFingerprintSha256":"040d69c3fd6fd9e9082598478c64a787e0026e2f3ed7cd70b4ee78a6bda9390d",)"
      R"("proofContractFingerprintSha256":"6cdbcb32954b5ec84ec8c0a4db396425107e230bfbfa9409a1b9fdb9ef1ee657"},)"
      R"("trialRegister":{"schema":"quorvane.ai_search_trial_register.v1",)"))
      << text;
  // Every side-effect flag is written false, and the flags sit just before the statement.
  const std::string flags =
      R"("createsRun":false,"opensHoldout":false,"writesLedger":false,"writesClipboard":false,)"
      R"("opensTradingview":false,"publishesReport":false,"placesOrders":false,"usesNetwork":false,)";
  // The statement, the limitation and then the receipt fingerprint close the object, so the
  // fingerprint is always the last member.
  const std::string tail =
      flags + "\"statement\":\"" + std::string(kDurableTraceRegisterStatement) +
      "\",\"limitation\":\"" + std::string(kDurableTraceRegisterLimitation) +
      "\",\"receiptFingerprintSha256\":\"" + r.receipt_fingerprint_sha256 + "\"}";
  EXPECT_TRUE(text.ends_with(tail)) << text;
  // The byte lengths pin both constant texts, so any change to their wording fails here as well as
  // in the tail match.
  EXPECT_EQ(kDurableTraceRegisterStatement.size(), 264u);
  EXPECT_EQ(kDurableTraceRegisterLimitation.size(), 327u);

  // The fingerprint is that of the same text with the fingerprint blanked, so
  // rehashing the finished register gives it again.
  std::string blanked = text;
  // The text ends with a quote, 64 hex digits, a quote and a brace. The digits therefore start 66
  // bytes from the end, and removing them leaves `""}`: the fingerprint as the empty string.
  blanked.replace(blanked.size() - 66, 64, "");
  EXPECT_EQ(sha256_hex(blanked), r.receipt_fingerprint_sha256);
  // hash_compiled_register must agree with hashing the blanked text.
  EXPECT_EQ(hash_compiled_register(r), r.receipt_fingerprint_sha256);
  DurableTraceAiSearchTrialRegister changed = r;
  // A change deep inside the nested trial register also moves the fingerprint, so the seal covers
  // nested members too.
  changed.trial_register.limitation += ".";
  EXPECT_NE(hash_compiled_register(changed), r.receipt_fingerprint_sha256);
}

// ---------------------------------------------------------------------------
// One Design compiled end to end from a generated folder

TEST(CompileLockedNativeDesign, CompilesTheRegisterAndItsInputFromTheFolder) {
  // The folder is generated from the description rather than taken from the stored folder, so its
  // fingerprints differ from those in the stored responses.
  const SealedDataFolder sealed = test::seal(test::golden_description());
  const test::WrittenDataFolder folder(sealed);

  const auto p1 = compile_locked_native_design(folder.path(), {std::string(kP1DesignId), 3});
  ASSERT_TRUE(p1) << p1.error();
  EXPECT_EQ(p1->compiled_register.receipt_fingerprint_sha256,
            "4bacb277464de948167864401945b1060783f169b7ed1296c9d3508a352f18b8");
  const AiSearchTrialRegisterInput& input = p1->trial_register_input;
  EXPECT_EQ(input.schema, kAiSearchTrialRegisterInputSchema);
  // The register input's mission is the planner mission, not the mission named by the trace.
  EXPECT_EQ(input.research_mission_id, "ARM-P1-MOMENTUM");  // the planner mission
  EXPECT_EQ(input.minimum_pair_overlap, 3u);
  EXPECT_EQ(input.completeness_attestation.attested_by, AiSearchActor::Agent);
  // p1 has two branches: a measured one first, then a pruned child of it.
  ASSERT_EQ(input.branches.size(), 2u);
  const AiSearchTrialBranchInput& measured = input.branches[0];
  EXPECT_EQ(measured.branch_key, "alpha");
  // These five returns are the measured trace's aligned training returns, which matches the
  // observation count of 5 in the register text above.
  EXPECT_EQ(measured.measured_training_returns,
            (std::vector<double>{0.0125, -0.004, 0.021, 0.0075, -0.0105}));
  EXPECT_EQ(measured.proof_receipt_sha256,
            "5c60b4ccbd5e1354aa38a030ecba0aeb1d9dadb3bd86849bd4c5299484f837a6");
  ASSERT_TRUE(measured.inner_trial_evidence);
  EXPECT_EQ(measured.inner_trial_evidence->raw_trial_count, 4u);
  // The effective trial count need not be whole. Here four raw trials count as 2.75 effective
  // ones.
  EXPECT_EQ(measured.inner_trial_evidence->effective_trial_count, 2.75);
  EXPECT_FALSE(measured.prune_reason);
  const AiSearchTrialBranchInput& pruned = input.branches[1];
  // The child's parent is given by branch ID, resolved from the parent key stored in the Design.
  EXPECT_EQ(pruned.parent_branch_id, measured.branch_id);
  EXPECT_EQ(pruned.prune_reason, "Filter needs intraday volatility data the dataset lacks.");
  // A pruned branch carries none of the measured fields: no returns, no proof receipt and no inner
  // trial evidence.
  EXPECT_FALSE(pruned.measured_training_returns || pruned.proof_receipt_sha256 ||
               pruned.inner_trial_evidence);
  EXPECT_EQ(p1->design_view.design_id, kP1DesignId);
  EXPECT_EQ(p1->design_view.branches.size(), 2u);

  // p2 is compiled from the same folder with overlap 4. Its two measured traces each hold six
  // observations.
  const auto p2 =
      compile_locked_native_design(folder.path(), {std::string(kP2BreakoutDesignId), 4});
  ASSERT_TRUE(p2) << p2.error();
  EXPECT_EQ(p2->compiled_register.receipt_fingerprint_sha256,
            "135ac4f5cf2e1f47ca44f8a3c22c5a1e9024f9238d80cb97648177936994b88a");
  EXPECT_EQ(p2->compiled_register.observation_count, 6u);
  ASSERT_EQ(p2->compiled_register.measured_traces.size(), 2u);
  EXPECT_EQ(p2->compiled_register.measured_traces[1].run_id, "RUN-B-055");
}

// A folder that does not exist separates the two outcomes. A valid request gets as far as reading
// the design store and fails there, while an invalid one must fail on its own check without
// touching the disk.
TEST(CompileLockedNativeDesign, ChecksTheRequestBeforeAnyFileIsRead) {
  const std::string nowhere = "/nonexistent/quorvane-data-folder";
  const std::string bad_id = "Locked native AI search design ID is invalid.";
  const std::string bad_overlap = "Locked native AI search minimum pair overlap is invalid.";
  const std::string reached_files =
      "Unable to inspect native research design store: No such file or directory";
  // From these rows: the ID must be "ANR-" followed by exactly 16 uppercase hex digits, so
  // lowercase, 15 or 17 digits, or a 'G' are refused. An overlap of 3 or 10000 passes and 2 or
  // 10001 is refused. In the last row both are invalid and the ID error wins, so the ID is checked
  // first.
  for (const auto& [id, overlap, expected] :
       std::vector<std::tuple<std::string, std::uint64_t, std::string>>{
           {"ANR-F8F99FED2B2C65F7", 3, reached_files},
           {"ANR-F8F99FED2B2C65F7", 10'000, reached_files},
           {"ANR-f8f99fed2b2c65f7", 3, bad_id},
           {"anr-F8F99FED2B2C65F7", 3, bad_id},
           {"ANR-F8F99FED2B2C65F", 3, bad_id},
           {"ANR-F8F99FED2B2C65F70", 3, bad_id},
           {"ANR-F8F99FED2B2C65G7", 3, bad_id},
           {"ANR-F8F99FED2B2C65F7", 2, bad_overlap},
           {"ANR-F8F99FED2B2C65F7", 10'001, bad_overlap},
           {"ANR-f8f99fed2b2c65f7", 2, bad_id},
       }) {
    EXPECT_EQ(message_of(compile_locked_native_design(nowhere, {id, overlap})), expected)
        << id << " " << overlap;
  }
}

// Parents must resolve even when a child comes before its parent in the stored order.
TEST(CompileLockedNativeDesign, ResolvesAParentThatComesLaterInDesignOrder) {
  DataFolderDescription description = test::golden_description();
  DesignFolderDescription& p1 = description.designs.front();
  ASSERT_EQ(p1.name, "p1-momentum");
  // "a-filter" sorts before its parent "alpha".
  p1.design.branches[1].branch_key = "a-filter";
  // After the rename and swap the pruned child is stored first. "a-filter" sorts before "alpha"
  // because '-' is below 'l' in ASCII.
  std::swap(p1.design.branches[0], p1.design.branches[1]);
  const SealedDataFolder sealed = test::seal(description);
  const test::WrittenDataFolder folder(sealed);
  const auto compiled =
      compile_locked_native_design(folder.path(), {sealed.designs.front().design_id, 3});
  ASSERT_TRUE(compiled) << compiled.error();
  const auto& branches = compiled->trial_register_input.branches;
  ASSERT_EQ(branches.size(), 2u);
  // The input keeps the Design order, pruned child first, and the child's parent ID is the ID of
  // the branch that follows it.
  EXPECT_EQ(branches[0].branch_key, "a-filter");
  EXPECT_EQ(branches[0].parent_branch_id, branches[1].branch_id);
}

// ---------------------------------------------------------------------------
// The traces of the measured branches

// The trace of Run `run_id` in a sealed folder.
AiSearchTrainingTraceReceipt& trace_of(SealedDataFolder& folder, std::string_view run_id) {
  // Returns a reference into the sealed folder, so the caller's edits change the folder that is
  // later written.
  for (AiSearchTrainingTraceReceipt& trace : folder.traces) {
    if (trace.run_id == run_id) return trace;
  }
  // With no matching Run there is nothing to return a reference to, so the helper ends through
  // abnormal_stop.
  abnormal_stop("no trace of " + std::string(run_id));
}

// Reseals a changed trace and the selected ledger event that binds it.
void reseal_trace_and_ledger(SealedDataFolder& folder, std::string_view run_id) {
  // Resealing gives the edited trace new receipt and series fingerprints.
  AiSearchTrainingTraceReceipt& trace = trace_of(folder, run_id);
  test::reseal_training_trace(trace);
  // The BranchSelected event for this Run copies the trace's fingerprints and observation count.
  // They are refreshed here so that a case fails on the check it targets and not on a stale ledger
  // binding.
  for (EvidenceStorePlan& store : folder.evidence_stores) {
    for (ResearchLedgerEvent& event : store.events) {
      if (event.event_type == ResearchLedgerEventType::BranchSelected && event.run_id == run_id) {
        event.metadata["aiSearchTrainingTraceReceiptSha256"] = trace.receipt_fingerprint_sha256;
        event.metadata["aiSearchTrainingReturnSeriesFingerprintSha256"] =
            trace.training_return_series_fingerprint_sha256;
        event.metadata["researchEvidenceReceiptSha256"] = trace.research_evidence_receipt_sha256;
        event.metadata["aiSearchTrainingObservationCount"] =
            std::to_string(trace.observation_count);
      }
    }
  }
}

using FolderEdit = std::function<void(SealedDataFolder&)>;
using FileEdit = std::function<void(const std::string& data_folder)>;

// Compiles p2-breakout (breakout-20 and breakout-55, both measured) after
// `edit` changed the sealed folder and `edit_files` the written files.
std::string compile_breakout_after(const FolderEdit& edit, const FileEdit& edit_files = {}) {
  // Each call seals a fresh description, so the edits of one case never leak into the next.
  SealedDataFolder sealed = test::seal(test::golden_description());
  // Folder edits change the sealed data before it is written. File edits act on the written files
  // afterwards.
  if (edit) edit(sealed);
  const test::WrittenDataFolder folder(sealed);
  if (edit_files) edit_files(folder.path());
  // p2-breakout is compiled with overlap 4, the value its golden test also uses.
  return message_of(
      compile_locked_native_design(folder.path(), {std::string(kP2BreakoutDesignId), 4}));
}

TEST(CompileLockedNativeDesign, ReadsAndChecksEveryMeasuredTrace) {
  // Returns the on-disk path of a Run's trace inside the written folder.
  const auto trace_file = [](const std::string& folder, std::string_view run_id) {
    return training_trace_path(folder, run_id);
  };
  // Builds a file edit that appends `suffix` to RUN-B-055's trace file. The suffix is captured by
  // value because the returned edit runs after this call has returned.
  const auto append_to_trace = [&](std::string suffix) {
    return [&trace_file, suffix](const std::string& folder) {
      const std::string path = trace_file(folder, "RUN-B-055");
      write_test_file(path, test::read_text_file(path) + suffix);
    };
  };
  struct Case {
    const char* name;
    FolderEdit edit;
    FileEdit edit_files;
    std::string expected;
  };
  // Reading the cases: one trailing line feed is accepted, but any other trailing character is a
  // parse error with its position. A missing file, a named pipe, or another Run's trace at the
  // path each fail on reading. A trace edited away from its lineage fails as differing from the
  // lineage. When both traces differ, breakout-20, first in Design order, is the one reported.
  const std::vector<Case> cases = {
      {"valid", {}, {}, "ok"},
      {"a line feed after the trace", {}, append_to_trace("\n"), "ok"},
      {"another character after the trace",
       {},
       append_to_trace("x"),
       "AI search training trace is invalid: trailing characters at line 1 column 1550"},
      {"missing trace",
       {},
       [&](const std::string& f) { std::filesystem::remove(trace_file(f, "RUN-B-055")); },
       "AI search training trace read failed: No such file or directory"},
      {"named pipe in place of the trace",
       {},
       [&](const std::string& f) {
         const std::string path = trace_file(f, "RUN-B-055");
         std::filesystem::remove(path);
         make_test_named_pipe(path);
       },
       "AI search training trace read failed: not a regular file"},
      {"the trace of another Run at the path",
       {},
       [&](const std::string& f) {
         std::filesystem::copy_file(trace_file(f, "RUN-B-020"), trace_file(f, "RUN-B-055"),
                                    std::filesystem::copy_options::overwrite_existing);
       },
       "AI search training trace Run ID does not match its path."},
      {"a trace of the pine source",
       [](SealedDataFolder& s) {
         // Only the source kind changes and the trace is resealed, so the trace is consistent in
         // itself but no longer matches the lineage.
         trace_of(s, "RUN-B-055").source_kind = "pine";
         reseal_trace_and_ledger(s, "RUN-B-055");
       },
       {},
       "Measured AI search trace for branch breakout-55 differs from locked lineage evidence."},
      {"a trace under another evidence receipt than the lineage's",
       [](SealedDataFolder& s) {
         // Sixty-four 'e' characters form a well-formed lowercase hex value, so only the binding
         // to the lineage's evidence receipt fails.
         trace_of(s, "RUN-B-055").research_evidence_receipt_sha256 = std::string(64, 'e');
         reseal_trace_and_ledger(s, "RUN-B-055");
       },
       {},
       "Measured AI search trace for branch breakout-55 differs from locked lineage evidence."},
      {"both traces differing: the first branch in Design order decides",
       [](SealedDataFolder& s) {
         for (const char* run : {"RUN-B-055", "RUN-B-020"}) {
           trace_of(s, run).source_kind = "world";
           reseal_trace_and_ledger(s, run);
         }
       },
       {},
       "Measured AI search trace for branch breakout-20 differs from locked lineage evidence."},
      {"an ineligible trace",
       [](SealedDataFolder& s) {
         // Consistent in itself: no inner count, so neither complete nor eligible.
         AiSearchTrainingTraceReceipt& t = trace_of(s, "RUN-B-055");
         // These four fields are changed together so that the trace stays self-consistent and only
         // the eligibility check fails.
         t.eligible_for_ai_search_trial_register = false;
         t.status = "incomplete_inner_effective_trials";
         t.inner_effective_trial_count_status = "unavailable";
         t.inner_effective_trial_count.reset();
         reseal_trace_and_ledger(s, "RUN-B-055");
       },
       {},
       "Measured AI search trace lacks complete inner effective-trial evidence."},
      {"another return series method",
       [](SealedDataFolder& s) {
         // Only RUN-B-055 changes, so the two measured branches now name different methods.
         trace_of(s, "RUN-B-055").return_series_method = "aligned_4h_returns_v2";
         reseal_trace_and_ledger(s, "RUN-B-055");
       },
       {},
       "Measured AI search branches do not share one return series method."},
      {"another observation count",
       [](SealedDataFolder& s) {
         AiSearchTrainingTraceReceipt& t = trace_of(s, "RUN-B-055");
         // A seventh return is added together with a matching count, so the trace is valid on its
         // own but disagrees with breakout-20's six.
         t.aligned_training_returns.push_back(0.001);
         t.observation_count = 7;
         reseal_trace_and_ledger(s, "RUN-B-055");
       },
       {},
       "Measured AI search branches do not share one observation count."},
  };
  // The case name is attached to each failure, so a broken row can be found in the table.
  for (const Case& c : cases) {
    EXPECT_EQ(compile_breakout_after(c.edit, c.edit_files), c.expected) << c.name;
  }
}

// ---------------------------------------------------------------------------
// The register of a locked input

LockedTrialBranch locked_branch(std::string key, std::optional<std::string> run_id) {
  // Every helper branch shares the same ID and the same fingerprints. The fingerprints are
  // repeated lowercase hex letters, which pass the format checks.
  LockedTrialBranch branch;
  branch.branch_id = "NRB-" + std::string(16, '0');
  branch.branch_key = std::move(key);
  branch.hypothesis_fingerprint_sha256 = std::string(64, 'a');
  branch.execution_fingerprint_sha256 = std::string(64, 'b');
  branch.family = "family";
  branch.run_id = std::move(run_id);
  // A branch without a Run is made pruned, with prune reason and evidence, so it passes the
  // pruned-branch rules.
  if (!branch.run_id) {
    branch.disposition = AiSearchBranchDisposition::PruneBeforeBacktest;
    branch.prune_reason = "Pruned for the test.";
    branch.prune_evidence = "Evidence for the test.";
  }
  return branch;
}

// By default the data folder does not exist and the authorities are empty, so a valid input fails
// only when the first trace is read.
std::string compile_input(const LockedDesignTrialInput& input,
                          const std::string& data_folder = "/nonexistent/quorvane-data-folder",
                          const NativeDesignAuthority& authority = {},
                          const TraceAuthorityMap& trace_authority = {}) {
  const auto compiled =
      compile_durable_trace_trial_register(data_folder, input, authority, trace_authority);
  return compiled ? "ok" : compiled.error();
}

// Every case edits one valid input. Only the unedited input gets as far as the trace read.
TEST(CompileDurableTraceTrialRegister, ChecksEveryBranchBeforeAnyTraceIsRead) {
  LockedDesignTrialInput valid;
  valid.research_mission_id = "ARM-TEST";
  valid.design_fingerprint_sha256 = std::string(64, 'f');
  valid.minimum_pair_overlap = 3;
  valid.branches = {locked_branch("a", "RUN-1"), locked_branch("b", "RUN-2"),
                    locked_branch("c", std::nullopt)};
  using Edit = std::function<void(LockedDesignTrialInput&)>;
  for (const auto& [name, edit, expected] : std::vector<std::tuple<const char*, Edit, std::string>>{
           {"valid up to the first trace", [](LockedDesignTrialInput&) {},
            "AI search training trace read failed: No such file or directory"},
           {"mission with a trailing space",
            [](LockedDesignTrialInput& i) { i.research_mission_id += ' '; },
            "AI search compiler research mission ID is invalid."},
           {"Design fingerprint in upper case",
            [](LockedDesignTrialInput& i) { i.design_fingerprint_sha256 = std::string(64, 'F'); },
            "AI search compiler design fingerprint must be lowercase SHA-256."},
           {"no branch", [](LockedDesignTrialInput& i) { i.branches.clear(); },
            "AI search compiler branch count is outside its bound."},
           {"33 branches",
            [](LockedDesignTrialInput& i) { i.branches.resize(33, i.branches.front()); },
            "AI search compiler branch count is outside its bound."},
           {"every branch pruned",
            [](LockedDesignTrialInput& i) {
              i.branches = {locked_branch("a", std::nullopt), locked_branch("b", std::nullopt)};
            },
            "AI search compiler requires at least one measured branch."},
           {"a later branch's hypothesis fingerprint in upper case",
            [](LockedDesignTrialInput& i) {
              // The bad fingerprint is on the last branch and is still reported ahead of any trace
              // read, so every branch is checked before traces are opened.
              i.branches[2].hypothesis_fingerprint_sha256 = std::string(64, 'A');
            },
            "AI search compiler branch hypothesis fingerprint must be lowercase SHA-256."},
           {"a later branch's execution fingerprint in upper case",
            [](LockedDesignTrialInput& i) {
              i.branches[2].execution_fingerprint_sha256 = std::string(64, 'B');
            },
            "AI search compiler locked branch fingerprint must be lowercase SHA-256."},
           {"a pruned branch with a Run",
            [](LockedDesignTrialInput& i) {
              // The swap puts the pruned branch first, and it is then given a Run.
              std::swap(i.branches[0], i.branches[2]);
              i.branches[0].run_id = "RUN-9";
            },
            "Pruned AI search branches cannot reference a completed Run ID."},
           {"a measured branch without a Run",
            [](LockedDesignTrialInput& i) { i.branches[0].run_id.reset(); },
            "Measured AI search branches require one completed Run ID."},
           {"a Run ID with a trailing space",
            [](LockedDesignTrialInput& i) { i.branches[0].run_id = "RUN-1 "; },
            "AI search training trace Run ID is invalid."},
       }) {
    LockedDesignTrialInput input = valid;
    edit(input);
    EXPECT_EQ(compile_input(input), expected) << name;
  }
}

// The input and trace authority of the golden p2-breakout Design, built from
// its loaded stores as the Design compilation builds them.
struct BreakoutInput {
  // Mirrors what the Design compilation passes on: the register input, the Design authority, and
  // one trace authority per measured branch key.
  LockedDesignTrialInput input;
  NativeDesignAuthority authority;
  TraceAuthorityMap trace_authority;
};

BreakoutInput breakout_input(const std::string& data_folder) {
  // Loads and verifies the p2 Design from the written folder. A failure here ends the run, because
  // the later cases depend on this input.
  auto loaded = load_locked_native_design(data_folder, kP2BreakoutDesignId);
  if (!loaded) abnormal_stop(loaded.error());
  BreakoutInput b;
  b.authority = loaded->authority;
  b.input.research_mission_id = loaded->authority.planner_mission_id;
  b.input.design_fingerprint_sha256 = loaded->authority.design_fingerprint_sha256;
  b.input.minimum_pair_overlap = 4;
  b.input.completeness_attestation = loaded->completeness_attestation;
  for (const VerifiedNativeBranch& branch : loaded->branches) {
    const VerifiedLineageBranch& lineage = loaded->lineage_branches.at(branch.branch_key);
    // The lineage Run decides whether the branch is measured or pruned. Both p2 branches have
    // Runs, so no prune text is ever used.
    LockedTrialBranch locked = locked_branch(branch.branch_key, lineage.run_id);
    locked.branch_id = branch.branch_id;
    locked.hypothesis_fingerprint_sha256 = branch.hypothesis_fingerprint_sha256;
    locked.execution_fingerprint_sha256 = branch.execution_fingerprint_sha256;
    locked.family = branch.family;
    locked.seed = branch.seed;
    locked.actor = branch.actor;
    b.input.branches.push_back(std::move(locked));
    // The optionals are dereferenced without checks, which relies on every p2 branch being
    // measured with full lineage evidence.
    b.trace_authority[branch.branch_key] = LineageTraceAuthority{
        *lineage.vesk_research_mission_id, *lineage.research_evidence_receipt_sha256,
        loaded->dataset_fingerprint_sha256, *lineage.run_fingerprint};
  }
  return b;
}

TEST(CompileDurableTraceTrialRegister, SortsTheBindingsByKeyAndKeepsTheInputOrder) {
  const test::WrittenDataFolder folder(test::seal(test::golden_description()));
  BreakoutInput b = breakout_input(folder.path());
  // Reversing the input order shows which outputs follow the input order and which are sorted.
  std::reverse(b.input.branches.begin(), b.input.branches.end());
  const auto compiled =
      compile_durable_trace_trial_register(folder.path(), b.input, b.authority, b.trace_authority);
  ASSERT_TRUE(compiled) << compiled.error();
  const auto& traces = compiled->compiled_register.measured_traces;
  ASSERT_EQ(traces.size(), 2u);
  // Measured trace bindings come out sorted by branch key, whatever the input order.
  EXPECT_EQ(traces[0].branch_key, "breakout-20");
  EXPECT_EQ(traces[1].branch_key, "breakout-55");
  const auto& branches = compiled->trial_register_input.branches;
  ASSERT_EQ(branches.size(), 2u);
  // The register input keeps the reversed order, so breakout-55 comes first.
  EXPECT_EQ(branches[0].branch_key, "breakout-55");
  EXPECT_EQ(compiled->compiled_register.research_mission_id, "ARM-P2-BREAKOUT");
  EXPECT_EQ(compiled->compiled_register.design_authority, b.authority);
}

TEST(CompileDurableTraceTrialRegister, BindsEveryTraceToTheLineageAuthority) {
  const test::WrittenDataFolder folder(test::seal(test::golden_description()));
  using Edit = std::function<void(BreakoutInput&)>;
  for (const auto& [name, edit, expected] : std::vector<std::tuple<const char*, Edit, std::string>>{
           {"valid", [](BreakoutInput&) {}, "ok"},
           {"one Run for both branches",
            [](BreakoutInput& b) { b.input.branches[1].run_id = b.input.branches[0].run_id; },
            "AI search trial register cannot count one completed Run ID twice."},
           {"the lineage names another mission",
            [](BreakoutInput& b) {
              // The mission mismatch has its own message, separate from the general
              // lineage-difference message.
              b.trace_authority.at("breakout-55").research_mission_id = "VESK-MISSION-C";
            },
            "Measured AI search trace belongs to a different research mission."},
           {"the lineage names another proof",
            [](BreakoutInput& b) { b.trace_authority.at("breakout-20").run_fingerprint = "PK-X"; },
            "Measured AI search trace for branch breakout-20 differs from locked lineage "
            "evidence."},
           {"the lineage names another dataset",
            [](BreakoutInput& b) {
              b.trace_authority.at("breakout-20").dataset_fingerprint_sha256 = std::string(64, 'd');
            },
            "Measured AI search trace for branch breakout-20 differs from locked lineage "
            "evidence."},
           {"an authority for a branch that is not measured",
            [](BreakoutInput& b) {
              // An authority for a key with no measured branch is refused, just as a missing one
              // is.
              b.trace_authority["breakout-99"] = b.trace_authority.at("breakout-20");
            },
            "Locked design measured branch set differs from its trace authority."},
           {"no authority for a measured branch",
            [](BreakoutInput& b) { b.trace_authority.erase("breakout-55"); },
            "Locked design measured branch set differs from its trace authority."},
           {"an overlap beyond the series, refused by the trial register",
            [](BreakoutInput& b) { b.input.minimum_pair_overlap = 7; }, "Tolvex parse error: "},
       }) {
    BreakoutInput b = breakout_input(folder.path());
    edit(b);
    const std::string outcome =
        compile_input(b.input, folder.path(), b.authority, b.trace_authority);
    // An expected text ending in ": " is matched as a prefix. Every other expected text must match
    // in full.
    if (std::string_view(expected).ends_with(": ")) {
      EXPECT_TRUE(outcome.starts_with(expected)) << name << ": " << outcome;
    } else {
      EXPECT_EQ(outcome, expected) << name;
    }
  }
}

}  // namespace
}  // namespace quorvane
