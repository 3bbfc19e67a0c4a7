/*
 * Round-trip and error tests of the program register readers. Reports compiled from the fixture
 * Programs, together with variants that give each field a value of its own, are written in record
 * order, as canonical JSON of the value form, and in three list forms. Every form must read back
 * equal to the record. Further cases show other spellings reading to the same records and pin key
 * positions from the match functions. The last test pins the exact error message and column for
 * each kind of malformed input.
 */
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "ai_research_program/ai_research_program.h"
#include "ai_research_program/program_test_fixture.h"
#include "json_reader/list_form_test_fixture.h"

namespace quorvane {
namespace {

using test::child_design;
using test::ListDepth;
using test::program_input;
using test::report_text;
using test::to_list_form;
using Report = AiResearchProgramRegisterReport;
using Verification = AiResearchProgramRegisterVerificationReceipt;

// Two Designs, the second with two pruned children, and optionally a nominated
// measured branch.
AiResearchProgramRegisterInput two_design_input(bool nominated) {
  // Design 1 keeps the defaults of two measured branches and one pruned branch. Design 2 has two
  // measured branches and two pruned children of br-0.
  AiResearchProgramRegisterInput input = program_input({child_design(1), child_design(2, 2, 2)});
  // The fixture gives keys in branch order with measured branches first, so key-1 names measured
  // branch br-1 of Design 2.
  if (nominated) input.review_nomination = {"ANR-0000000000000002", "key-1"};
  return input;
}

Report compiled(bool nominated) {
  // On a failed compile, EXPECT records the error and a default report is returned, so callers
  // carry on and their comparisons fail instead.
  auto report = compile_ai_research_program_register(two_design_input(nominated));
  EXPECT_TRUE(report) << report.error().text;
  return report ? *report : Report{};
}

template <class Record>
std::string written(void (*write)(JsonWriter&, const Record&), const Record& record) {
  // Writes one record through a CanonicalWriter, the same writer report_text uses.
  std::string text;
  CanonicalWriter writer(text);
  write(writer, record);
  return text;
}

// The record-order text, the value form and the list forms of a record.
std::vector<std::string> every_form(const std::string& record_text, const JsonValue& value) {
  // Five texts: record order, canonical JSON of the value form, and the list form at each
  // ListDepth. Readers must accept all of them for the same record.
  return {record_text, canonical_json(value), to_list_form(record_text, ListDepth::All),
          to_list_form(record_text, ListDepth::TopOnly),
          to_list_form(record_text, ListDepth::NestedOnly)};
}

// Reads every form of `record` with `Read` and compares with `equal`.
template <auto Read, class Record>
void expect_reads_back(const Record& record, void (*write)(JsonWriter&, const Record&),
                       JsonValue (*to_value)(const Record&),
                       bool (*equal)(const Record&, const Record&)) {
  for (const std::string& text : every_form(written(write, record), to_value(record))) {
    // The whole text must be one value; the error tests show anything after it fails as trailing
    // characters.
    auto read = read_whole_json_text(text, Read);
    // ASSERT returns only from this helper, so the remaining forms of this record are skipped
    // while the caller's loops continue.
    ASSERT_TRUE(read) << read.error().text() << "\n" << text;
    EXPECT_TRUE(equal(*read, record)) << text;
  }
}

bool design_equal(const AiResearchProgramDesignReceipt& a,
                  const AiResearchProgramDesignReceipt& b) {
  // Single receipts are compared as one-element lists, using the same rule that compares whole
  // lists.
  return program_design_receipts_equal({a}, {b});
}
bool branch_equal(const AiResearchProgramBranchReceipt& a,
                  const AiResearchProgramBranchReceipt& b) {
  return program_branch_receipts_equal({a}, {b});
}
bool attestation_equal(const AiResearchProgramCompletenessAttestation& a,
                       const AiResearchProgramCompletenessAttestation& b) {
  // Compares the attestation field by field.
  return a.all_designs_declared_before_first_proof == b.all_designs_declared_before_first_proof &&
         a.all_branch_sets_locked_before_first_proof ==
             b.all_branch_sets_locked_before_first_proof &&
         a.attested_by == b.attested_by;
}

// Every report the fixture Programs compile to, and changes that give each
// field a value of its own: counts at their limits, texts no compile writes,
// empty lists, and each flag alone true.
std::vector<Report> reports_to_read() {
  // The nominated report is the base of every variant built below.
  const Report nominated = compiled(true);
  // Without a nomination, the review's optional fields are written as null.
  std::vector<Report> reports = {nominated, compiled(false)};

  Report counts = nominated;
  // These counts come from no compile. design_count of 0 beside a non-empty list shows the readers
  // do not cross-check counts. UINT64_MAX and UINT64_MAX - 1 check that the full 64-bit range
  // reads back.
  counts.design_count = 0;
  counts.raw_branch_attempt_count = 1;
  counts.unique_execution_trial_count = 2;
  counts.measured_execution_trial_count = 3;
  counts.pruned_before_backtest_count = UINT64_MAX;
  counts.minimum_pair_overlap = 5;
  counts.designs[0].raw_macro_trial_count = 6;
  counts.designs[0].measured_macro_trial_count = 7;
  counts.designs[0].pruned_before_backtest_count = UINT64_MAX - 1;
  counts.review.compared_branches = 9;
  reports.push_back(counts);

  Report texts = nominated;
  // These texts no compile writes: a leading space, a lower-case ID with a trailing space, empty
  // strings, upper-case hex, and escapes with non-ASCII bytes. They must read back exactly, since
  // readers do not normalize.
  texts.schema = " " + texts.schema;
  texts.designs[0].design_id = "anr-0000000000000001 ";
  // An engaged optional holding an empty string must not read back as absent.
  texts.branches[0].parent_program_branch_id = "";
  texts.review.branch_key = "";
  texts.receipt_fingerprint_sha256 = std::string(64, 'F');
  texts.limitation = "line\n\"quoted\"\t\\ \xC3\xA9";
  // The third actor variant, so each actor spelling is read at least once.
  texts.completeness_attestation.attested_by = AiSearchActor::DeterministicSystemRule;
  reports.push_back(texts);

  Report empty = nominated;
  // Empty lists must round-trip in every form.
  empty.designs.clear();
  empty.branches.clear();
  reports.push_back(empty);

  using Flag = bool& (*)(Report&);
  // Each captureless lambda converts to a function pointer that returns one boolean by reference,
  // so the loops below can clear and set flags uniformly.
  const Flag flags[] = {
      [](Report& r) -> bool& {
        return r.completeness_attestation.all_designs_declared_before_first_proof;
      },
      [](Report& r) -> bool& {
        return r.completeness_attestation.all_branch_sets_locked_before_first_proof;
      },
      [](Report& r) -> bool& { return r.review.locked_before_first_proof; },
      [](Report& r) -> bool& { return r.review.ranked_by_performance; },
      [](Report& r) -> bool& { return r.review.holdout_used_for_selection; },
      [](Report& r) -> bool& { return r.training_only; },
      [](Report& r) -> bool& { return r.holdout_used_for_program_selection; },
      [](Report& r) -> bool& { return r.cross_design_performance_ranking_allowed; },
      [](Report& r) -> bool& { return r.external_actions_allowed; },
  };
  // For each of the nine flags, every flag is cleared and only that one is set. A reader that
  // swapped or tied two booleans would fail at least one variant.
  for (Flag on : flags) {
    Report one = nominated;
    for (Flag flag : flags) flag(one) = false;
    on(one) = true;
    reports.push_back(one);
  }
  return reports;
}

TEST(ProgramRecordReaders, ReportsReadBackInEveryForm) {
  // Besides the whole report, its attestation, review and every receipt are read on their own by
  // their own readers.
  for (const Report& report : reports_to_read()) {
    expect_reads_back<read_program_register_report>(report, serialize_program_register_report,
                                                    program_register_report_to_value,
                                                    program_register_reports_equal);
    expect_reads_back<read_program_completeness_attestation>(
        report.completeness_attestation, write_program_completeness_attestation,
        program_completeness_attestation_to_value, attestation_equal);
    expect_reads_back<read_program_review_receipt>(report.review, write_program_review_receipt,
                                                   program_review_receipt_to_value,
                                                   program_review_receipts_equal);
    for (const AiResearchProgramDesignReceipt& design : report.designs) {
      expect_reads_back<read_program_design_receipt>(design, write_program_design_receipt,
                                                     program_design_receipt_to_value, design_equal);
    }
    for (const AiResearchProgramBranchReceipt& branch : report.branches) {
      expect_reads_back<read_program_branch_receipt>(branch, write_program_branch_receipt,
                                                     program_branch_receipt_to_value, branch_equal);
    }
  }
}

// Verification receipts: verified, mismatched, each flag alone true, and every
// text distinct.
std::vector<Verification> verifications_to_read() {
  // Both verifications use the same input; only the expected report differs.
  const AiResearchProgramRegisterInput input = two_design_input(true);
  const Report report = compiled(true);
  Report changed = report;
  // A single changed count makes the second receipt unverified. The verification still returns a
  // value rather than an error.
  changed.design_count += 1;
  std::vector<Verification> receipts;
  for (const Report& expected : {report, changed}) {
    auto receipt = verify_ai_research_program_register(input, expected);
    EXPECT_TRUE(receipt) << receipt.error().text;
    if (receipt) receipts.push_back(*receipt);
  }
  // at throws if an earlier verification failed, instead of reading past the end.
  EXPECT_TRUE(receipts.at(0).verified);
  EXPECT_FALSE(receipts.at(1).verified);

  // Member pointers let one loop clear and set each of the 14 flags, one at a time, on a copy of
  // the verified receipt.
  constexpr bool Verification::*kFlags[] = {
      &Verification::verified,
      &Verification::accounting_safe_to_read,
      &Verification::global_effective_trial_estimate_safe_to_use,
      &Verification::expected_report_receipt_matches_body,
      &Verification::creates_run,
      &Verification::opens_holdout,
      &Verification::writes_ledger,
      &Verification::writes_clipboard,
      &Verification::opens_tradingview,
      &Verification::publishes_report,
      &Verification::places_orders,
      &Verification::uses_network,
      &Verification::reads_input_files,
      &Verification::writes_files,
  };
  for (bool Verification::*on : kFlags) {
    Verification one = receipts[0];
    for (bool Verification::*flag : kFlags) one.*flag = false;
    one.*on = true;
    receipts.push_back(one);
  }
  constexpr std::string Verification::*kTexts[] = {
      &Verification::schema,
      &Verification::engine,
      &Verification::status,
      &Verification::expected_report_receipt_sha256,
      &Verification::expected_report_body_fingerprint_sha256,
      &Verification::recomputed_report_receipt_sha256,
      &Verification::expected_input_contract_fingerprint_sha256,
      &Verification::recomputed_input_contract_fingerprint_sha256,
      &Verification::expected_design_registry_fingerprint_sha256,
      &Verification::recomputed_design_registry_fingerprint_sha256,
      &Verification::expected_branch_registry_fingerprint_sha256,
      &Verification::recomputed_branch_registry_fingerprint_sha256,
      &Verification::expected_measured_branch_matrix_fingerprint_sha256,
      &Verification::recomputed_measured_branch_matrix_fingerprint_sha256,
      &Verification::receipt_fingerprint_sha256,
  };
  Verification texts = receipts[0];
  // The texts become "t0" to "t14", all distinct, so a reader that swapped any two text fields
  // would fail.
  for (std::size_t i = 0; i < std::size(kTexts); ++i) texts.*kTexts[i] = "t" + std::to_string(i);
  receipts.push_back(texts);
  return receipts;
}

// Covers verified and unverified receipts, each flag set alone, and all-distinct texts.
TEST(ProgramRecordReaders, VerificationReceiptsReadBackInEveryForm) {
  for (const Verification& receipt : verifications_to_read()) {
    expect_reads_back<read_program_register_verification_receipt>(
        receipt, encode_program_register_verification_receipt,
        program_register_verification_to_value, program_register_verifications_equal);
  }
}

// `text` with the first `find` at or after `anchor` replaced.
std::string replaced(std::string text, std::string_view find, std::string_view replacement,
                     std::string_view anchor = "") {
  // An empty anchor finds 0, so the whole text is searched. A missing anchor gives npos, and the
  // search starting there fails, which EXPECT_NE records.
  const std::size_t at = text.find(find, text.find(anchor));
  EXPECT_NE(at, std::string::npos) << find;
  if (at != std::string::npos) text.replace(at, find.size(), replacement);
  return text;
}

TEST(ProgramRecordReaders, OtherSpellingsReadTheSameRecords) {
  const Report nominated = compiled(true);
  const Report unnominated = compiled(false);
  // Record-order text of the nominated report, the base the cases edit.
  const std::string text = report_text(nominated);

  Report repeated = nominated;
  // The expected report holds the first Design twice, because readers keep a repeated receipt
  // rather than rejecting it.
  repeated.designs.insert(repeated.designs.begin(), repeated.designs[0]);
  const std::string design = written(write_program_design_receipt, nominated.designs[0]);

  struct Case {
    const char* name;
    std::string text;
    const Report& expected;
  };
  const Case cases[] = {
      {"review optionals left out",
       replaced(report_text(unnominated),
                R"("designId":null,"branchKey":null,"programBranchKey":null,)", ""),
       unnominated},
      {"root parents left out", replaced(text, R"("parentProgramBranchId":null,)", ""), nominated},
      {"escaped key", replaced(text, R"("schema")", R"("sch\u0065ma")"), nominated},
      {"enums in object form",
       replaced(
           replaced(replaced(text, R"("attestedBy":"human")", R"("attestedBy":{"human":null})"),
                    R"("disposition":"measure")", R"("disposition":{ "measure" : null })"),
           R"("disposition":"prune_before_backtest")",
           R"("disposition":{"prune_before_backtest":null})"),
       nominated},
      {"undeclared keys inside the nested estimate",
       replaced(text, R"("measuredMacroEffectiveTrials":{)",
                R"("measuredMacroEffectiveTrials":{"x":[1e400],"Schema":{},)"),
       nominated},
      {"a repeated Design receipt",
       replaced(text, R"("designs":[)", std::string(R"("designs":[)") + design + ","), repeated},
  };
  for (const Case& c : cases) {
    auto read = read_whole_json_text(c.text, read_program_register_report);
    ASSERT_TRUE(read) << c.name << ": " << read.error().text();
    EXPECT_TRUE(program_register_reports_equal(*read, c.expected)) << c.name;
  }

  // Positions are zero-based rows in declaration order, e.g. opensTradingview is the 23rd
  // verification key. Matching is case-sensitive, so the spellings with a changed case give
  // nullopt.
  EXPECT_EQ(match_program_register_verification_receipt_field("opensTradingview"), 22U);
  EXPECT_EQ(match_program_register_verification_receipt_field("opensTradingView"), std::nullopt);
  EXPECT_EQ(match_program_review_receipt_field("programBranchKey"), 3U);
  EXPECT_EQ(match_program_design_receipt_field("measuredBranchMatrixFingerprintSha256"), 11U);
  EXPECT_EQ(match_program_design_receipt_field("branchId"), std::nullopt);
  EXPECT_EQ(match_program_branch_receipt_field("parentProgramBranchId"), 7U);
  EXPECT_EQ(match_program_branch_receipt_field("DesignId"), std::nullopt);
}

// The key lists of the undeclared-key messages, written out independently of
// the readers.
constexpr char kReportKeys[] =
    "one of `schema`, `engine`, `status`, `method`, `researchProgramId`, "
    "`objectiveFingerprintSha256`, `completenessAttestation`, `datasetFingerprintSha256`, "
    "`proofContractFingerprintSha256`, `designCount`, `rawBranchAttemptCount`, "
    "`uniqueExecutionTrialCount`, `measuredExecutionTrialCount`, `prunedBeforeBacktestCount`, "
    "`minimumPairOverlap`, `designs`, `branches`, `review`, `globalTrialRegister`, "
    "`inputContractFingerprintSha256`, `designRegistryFingerprintSha256`, "
    "`branchRegistryFingerprintSha256`, `measuredBranchMatrixFingerprintSha256`, `trainingOnly`, "
    "`holdoutUsedForProgramSelection`, `crossDesignPerformanceRankingAllowed`, "
    "`externalActionsAllowed`, `selectionUse`, `assumption`, `limitation`, "
    "`receiptFingerprintSha256`";
constexpr char kVerificationKeys[] =
    "one of `schema`, `engine`, `status`, `verified`, `accountingSafeToRead`, "
    "`globalEffectiveTrialEstimateSafeToUse`, `expectedReportReceiptSha256`, "
    "`expectedReportBodyFingerprintSha256`, `expectedReportReceiptMatchesBody`, "
    "`recomputedReportReceiptSha256`, `expectedInputContractFingerprintSha256`, "
    "`recomputedInputContractFingerprintSha256`, `expectedDesignRegistryFingerprintSha256`, "
    "`recomputedDesignRegistryFingerprintSha256`, `expectedBranchRegistryFingerprintSha256`, "
    "`recomputedBranchRegistryFingerprintSha256`, `expectedMeasuredBranchMatrixFingerprintSha256`, "
    "`recomputedMeasuredBranchMatrixFingerprintSha256`, `createsRun`, `opensHoldout`, "
    "`writesLedger`, `writesClipboard`, `opensTradingview`, `publishesReport`, `placesOrders`, "
    "`usesNetwork`, `readsInputFiles`, `writesFiles`, `receiptFingerprintSha256`";
// The lists follow the descriptor rows, since each message names the keys in declaration order.
constexpr char kDesignKeys[] =
    "one of `designId`, `designFingerprintSha256`, `researchMissionId`, "
    "`datasetFingerprintSha256`, `proofContractFingerprintSha256`, `rawMacroTrialCount`, "
    "`measuredMacroTrialCount`, `prunedBeforeBacktestCount`, `trialRegisterReceiptSha256`, "
    "`trialRegisterVerificationReceiptSha256`, `branchRegistryFingerprintSha256`, "
    "`measuredBranchMatrixFingerprintSha256`";
constexpr char kBranchKeys[] =
    "one of `designId`, `designFingerprintSha256`, `researchMissionId`, `branchId`, `branchKey`, "
    "`programBranchId`, `programBranchKey`, `parentProgramBranchId`, "
    "`executionFingerprintSha256`, `disposition`, `childBranchReceiptSha256`, "
    "`programBranchReceiptSha256`";
constexpr char kReviewKeys[] =
    "one of `status`, `designId`, `branchKey`, `programBranchKey`, `lockedBeforeFirstProof`, "
    "`comparedBranches`, `rankedByPerformance`, `holdoutUsedForSelection`";

using ReadToText = std::string (*)(std::string_view);

// Turns a read into "ok" or its error text, so each case compares a single string.
template <auto Read>
std::string read_to_text(std::string_view text) {
  auto read = read_whole_json_text(text, Read);
  return read ? "ok" : read.error().text();
}

// Error positions are one-based columns on the first line.
std::string at(std::size_t column) { return " at line 1 column " + std::to_string(column); }

// The column of the last byte of the first `marker` at or after `anchor`.
std::size_t after(const std::string& text, std::string_view marker, std::string_view anchor = "") {
  // find gives a zero-based start, so adding the marker's size gives the one-based column of its
  // last byte. The readers report errors at the last byte they consumed.
  return text.find(marker, text.find(anchor)) + marker.size();
}

// A list form without its last value, and with one value more.
std::string shortened(const std::string& list) { return list.substr(0, list.rfind(',')) + "]"; }
// The ']' is replaced with ",7]". The reader stops at the extra 7, so its column is the text's
// size minus one.
std::string lengthened(const std::string& list) { return list.substr(0, list.size() - 1) + ",7]"; }

TEST(ProgramRecordReaders, ErrorsAndPositions) {
  // Each template instance becomes a plain function pointer, so the case table can mix readers.
  const ReadToText report = read_to_text<read_program_register_report>;
  const ReadToText verification = read_to_text<read_program_register_verification_receipt>;
  const ReadToText review = read_to_text<read_program_review_receipt>;
  const ReadToText attestation = read_to_text<read_program_completeness_attestation>;
  const ReadToText design = read_to_text<read_program_design_receipt>;
  const ReadToText branch = read_to_text<read_program_branch_receipt>;
  const ReadToText designs = read_to_text<read_program_design_receipts>;

  // The nominated report, so the review fields the cases edit are present.
  const Report built = compiled(true);
  const std::string object = report_text(built);
  // The top-level list form, used for the length errors of 30 and 32 values.
  const std::string list = to_list_form(object, ListDepth::TopOnly);
  const std::string verification_object =
      written(encode_program_register_verification_receipt, verifications_to_read()[0]);
  const std::string branch_list =
      to_list_form(written(write_program_branch_receipt, built.branches[0]), ListDepth::All);
  const std::string verification_list = to_list_form(verification_object, ListDepth::All);

  const auto with = [&](std::string_view find, std::string_view replacement,
                        std::string_view anchor = "") {
    return replaced(object, find, replacement, anchor);
  };
  // The report, its review receipt and its global register broken in place.
  const std::string cased_key = with(R"({"schema")", R"({"Schema":1,"schema")");
  // Cutting before the last field and closing the object leaves valid JSON. The missing field is
  // reported at the final brace.
  const std::string no_receipt =
      object.substr(0, object.rfind(R"(,"receiptFingerprintSha256")")) + "}";
  // The original object moves under an undeclared "x", so the text stays well formed and the error
  // comes from the null review before x is reached.
  const std::string null_review = with(R"("review":{)", R"("review":null,"x":{)");
  const std::string null_register =
      with(R"("globalTrialRegister":{)", R"("globalTrialRegister":null,"x":{)");
  // Both edits are anchored at "review", so they change the review only. The error names status at
  // the review's closing brace.
  const std::string review_lacks_status =
      replaced(with(R"("status":"predeclared_measured_branch",)", "", R"("review")"),
               R"("comparedBranches":0,)", "", R"("review")");
  // null is not an enum form. The reader reports "expected value" at the n, one column past the
  // colon.
  const std::string null_actor = with(R"("attestedBy":"human")", R"("attestedBy":null)");
  // A usize rejects fractional and negative numbers, and the error points at the number's last
  // digit.
  const std::string half_count = with(R"("designCount":2)", R"("designCount":2.5)");
  const std::string negative_count = with(R"("designCount":2)", R"("designCount":-1)");
  const std::string null_designs = with(R"("designs":[)", R"("designs":null,"x":[)");
  const std::string null_design = with(R"("designs":[)", R"("designs":[null,)");
  // A comma before the closing ']' of the designs list is rejected at that ']'.
  const std::string designs_comma = with(R"(],"branches":[)", R"(,],"branches":[)");
  // A branch key inside the second Design receipt.
  const std::string design_extra = with(R"(},{"designId")", R"(},{"branchId":"b","designId")");
  // Variant names are case-sensitive.
  const std::string measure_cased =
      with(R"("disposition":"measure")", R"("disposition":"Measure")");
  // A repeated key is an error even when its first value is null. The column is the end of the
  // second key.
  const std::string parent_twice = with(R"("parentProgramBranchId":)",
                                        R"("parentProgramBranchId":null,"parentProgramBranchId":)");
  // Deep inside the global register: a branch receipt's seed as text, the
  // nested estimate's count negative, an undeclared key in its attestation.
  std::string seed_text = object;
  // Just after "seed": inside the global register, the number up to the next comma becomes the
  // quoted "7". Its closing quote is at column seed + 3.
  const std::size_t seed = after(seed_text, R"("seed":)", R"("globalTrialRegister")");
  seed_text.replace(seed, seed_text.find(',', seed) - seed, R"("7")");
  const std::string negative_pairs =
      with(R"("pairCount":)", R"("pairCount":-1,"x":)", R"("globalTrialRegister")");
  // The attestation inside the global register rejects undeclared keys, unlike the nested estimate
  // above.
  const std::string trial_attestation_extra =
      with(R"("attestedBy":)", R"("note":1,"attestedBy":)", R"("globalTrialRegister")");
  // Seven values where the review record has eight.
  const std::string seven_values = R"(["s",null,null,null,true,0,false])";
  const std::string tradingview =
      replaced(verification_object, "opensTradingview", "opensTradingView");
  // A boolean field rejects the quoted "true".
  const std::string verified_text =
      replaced(verification_object, R"("verified":true)", R"("verified":"true")");

  struct Case {
    ReadToText read;
    std::string text;
    std::string expected;
  };
  // Each case pins the message and the column. A list form with a missing or extra value fails on
  // length. A number one past UINT64_MAX is reported as a floating-point type error. A map given
  // for a list fails at column 0. In "[[] []]" the empty inner list fails on length before the
  // missing comma is reached.
  const Case cases[] = {
      // The report.
      {report, "{}", "missing field `schema`" + at(2)},
      {report, "[]",
       "invalid length 0, expected struct AiResearchProgramRegisterReport with 31 elements" +
           at(2)},
      {report, "null",
       "invalid type: null, expected struct AiResearchProgramRegisterReport" + at(4)},
      {report, cased_key, "unknown field `Schema`, expected " + std::string(kReportKeys) + at(9)},
      {report, no_receipt, "missing field `receiptFingerprintSha256`" + at(no_receipt.size())},
      {report, shortened(list),
       "invalid length 30, expected struct AiResearchProgramRegisterReport with 31 elements" +
           at(shortened(list).size())},
      {report, lengthened(list), "trailing characters" + at(lengthened(list).size() - 1)},
      {report, "{\n\"designCount\": -1}",
       "invalid value: integer `-1`, expected usize at line 2 column 17"},
      {report, half_count,
       "invalid type: floating point `2.5`, expected usize" + at(after(half_count, "2.5"))},
      {report, negative_count,
       "invalid value: integer `-1`, expected usize" + at(after(negative_count, "-1"))},
      {report, null_actor, "expected value" + at(after(null_actor, R"("attestedBy":)") + 1)},
      {report, null_review,
       "invalid type: null, expected struct AiResearchProgramReviewReceipt" +
           at(after(null_review, R"("review":null)"))},
      {report, review_lacks_status,
       "missing field `status`" +
           at(review_lacks_status.find('}', review_lacks_status.find(R"("review")")) + 1)},
      {report, null_register,
       "invalid type: null, expected struct AiSearchTrialRegisterReport" +
           at(after(null_register, R"("globalTrialRegister":null)"))},
      {report, seed_text, "invalid type: string \"7\", expected u64" + at(seed + 3)},
      {report, negative_pairs,
       "invalid value: integer `-1`, expected usize" +
           at(after(negative_pairs, R"("pairCount":-1)"))},
      {report, trial_attestation_extra,
       "unknown field `note`, expected one of `allConsideredBranchesDeclared`, "
       "`allBranchesLockedBeforeFirstProof`, `attestedBy`" +
           at(after(trial_attestation_extra, R"("note")"))},
      // The lists and their receipts inside the report.
      {report, null_designs,
       "invalid type: null, expected a sequence" + at(after(null_designs, R"("designs":null)"))},
      {report, null_design,
       "invalid type: null, expected struct AiResearchProgramDesignReceipt" +
           at(after(null_design, "[null"))},
      {report, designs_comma, "trailing comma" + at(designs_comma.find(R"(,],"branches")") + 2)},
      {report, design_extra,
       "unknown field `branchId`, expected " + std::string(kDesignKeys) +
           at(after(design_extra, R"({"branchId")"))},
      {report, measure_cased,
       "unknown variant `Measure`, expected `measure` or `prune_before_backtest`" +
           at(after(measure_cased, R"("Measure")"))},
      {report, parent_twice,
       "duplicate field `parentProgramBranchId`" +
           at(after(parent_twice, R"(null,"parentProgramBranchId")"))},
      // Records read on their own.
      {verification, tradingview,
       "unknown field `opensTradingView`, expected " + std::string(kVerificationKeys) +
           at(after(tradingview, R"("opensTradingView")"))},
      {verification, verified_text,
       "invalid type: string \"true\", expected a boolean" + at(after(verified_text, R"("true")"))},
      {verification, R"({"status":null})", "invalid type: null, expected a string" + at(14)},
      {verification, shortened(verification_list),
       "invalid length 28, expected struct AiResearchProgramRegisterVerificationReceipt with 29 "
       "elements" +
           at(shortened(verification_list).size())},
      {review, R"({"designId":null,"designId":null})", "duplicate field `designId`" + at(27)},
      {review, R"({"comparedBranches":2.0})",
       "invalid type: floating point `2.0`, expected usize" + at(23)},
      {review, R"({"status":"s","note":1})",
       "unknown field `note`, expected " + std::string(kReviewKeys) + at(20)},
      {review, seven_values,
       "invalid length 7, expected struct AiResearchProgramReviewReceipt with 8 elements" +
           at(seven_values.size())},
      {review, R"(["s",null,null,null,true,0,false,false])", "ok"},
      {attestation, "{}", "missing field `allDesignsDeclaredBeforeFirstProof`" + at(2)},
      {attestation, R"([true,true,{"human":null}])", "ok"},
      {attestation, R"([true,true,"Human"])",
       "unknown variant `Human`, expected one of `agent`, `human`, `deterministic_system_rule`" +
           at(18)},
      {design, R"({"rawMacroTrialCount":"3"})",
       "invalid type: string \"3\", expected usize" + at(25)},
      {design, R"({"rawMacroTrialCount":18446744073709551616})",
       "invalid type: floating point `1.8446744073709552e+19`, expected usize" + at(42)},
      {design, R"({"designID":"d"})",
       "unknown field `designID`, expected " + std::string(kDesignKeys) + at(11)},
      {branch, shortened(branch_list),
       "invalid length 11, expected struct AiResearchProgramBranchReceipt with 12 elements" +
           at(shortened(branch_list).size())},
      {branch, lengthened(branch_list),
       "trailing characters" + at(lengthened(branch_list).size() - 1)},
      {branch, R"({"parentProgramBranchId":5})",
       "invalid type: integer `5`, expected a string" + at(26)},
      {branch, R"({"disposition":null})", "expected value" + at(16)},
      {branch, R"({"disposition":{"measure":true}})",
       "invalid type: boolean `true`, expected unit" + at(30)},
      {branch, R"({"rawMacroTrialCount":0})",
       "unknown field `rawMacroTrialCount`, expected " + std::string(kBranchKeys) + at(21)},
      {designs, "[]", "ok"},
      {designs, "{}", "invalid type: map, expected a sequence" + at(0)},
      {designs, "[{}", "missing field `designId`" + at(3)},
      {designs, "[[] []]",
       "invalid length 0, expected struct AiResearchProgramDesignReceipt with 12 elements" + at(3)},
  };
  for (const Case& c : cases) {
    // Only the first 160 bytes are printed on failure, because whole report texts are long.
    EXPECT_EQ(c.read(c.text), c.expected) << c.text.substr(0, 160);
  }
}

}  // namespace
}  // namespace quorvane
