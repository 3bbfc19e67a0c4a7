/*
 * Checks the trial register readers against the writers. Reports built by
 * compile_ai_search_trial_register are written in record order, in value form and in list forms,
 * then read back. Each reread is compared field by field and as rewritten text. A second test
 * covers absent or null optional counts, reversed key order, escaped keys, integer counts and the
 * key-to-index matchers. A third runs a table of malformed texts through each reader via
 * read_to_text and compares the exact error text, including the column. The key lists here follow
 * the writers' order, so moving a field in a writer means changing them too.
 */
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "ai_search_trials/ai_search_trials.h"
#include "ai_search_trials/trial_test_fixture.h"
#include "json_reader/list_form_test_fixture.h"

namespace quorvane {
namespace {

// The 31 report keys in record order, written out independently of the reader.
constexpr std::string_view kReportKeys[] = {"schema",
                                            "engine",
                                            "status",
                                            "method",
                                            "researchMissionId",
                                            "designFingerprintSha256",
                                            "completenessAttestation",
                                            "rawMacroTrialCount",
                                            "measuredMacroTrialCount",
                                            "prunedBeforeBacktestCount",
                                            "measuredObservationCount",
                                            "minimumPairOverlap",
                                            "measuredMacroEffectiveTrials",
                                            "measuredMacroEffectiveTrialCount",
                                            "globalMacroEffectiveTrialCount",
                                            "globalMacroEffectiveTrialCountStatus",
                                            "hierarchicalEffectiveTrialCount",
                                            "hierarchicalEffectiveTrialCountStatus",
                                            "innerEffectiveCountsAreAdditive",
                                            "effectiveTrialScope",
                                            "branches",
                                            "inputContractFingerprintSha256",
                                            "branchRegistryFingerprintSha256",
                                            "measuredBranchMatrixFingerprintSha256",
                                            "trainingOnly",
                                            "holdoutUsedForSelection",
                                            "selectionUse",
                                            "downstreamTrialCountPolicy",
                                            "assumption",
                                            "limitation",
                                            "receiptFingerprintSha256"};

// Expected tail of an unknown-field error for the report: every report key in record order, each
// in backticks, joined by commas and spaces.
constexpr char kReportKeyList[] =
    "one of `schema`, `engine`, `status`, `method`, `researchMissionId`, "
    "`designFingerprintSha256`, `completenessAttestation`, `rawMacroTrialCount`, "
    "`measuredMacroTrialCount`, `prunedBeforeBacktestCount`, `measuredObservationCount`, "
    "`minimumPairOverlap`, `measuredMacroEffectiveTrials`, `measuredMacroEffectiveTrialCount`, "
    "`globalMacroEffectiveTrialCount`, `globalMacroEffectiveTrialCountStatus`, "
    "`hierarchicalEffectiveTrialCount`, `hierarchicalEffectiveTrialCountStatus`, "
    "`innerEffectiveCountsAreAdditive`, `effectiveTrialScope`, `branches`, "
    "`inputContractFingerprintSha256`, `branchRegistryFingerprintSha256`, "
    "`measuredBranchMatrixFingerprintSha256`, `trainingOnly`, `holdoutUsedForSelection`, "
    "`selectionUse`, `downstreamTrialCountPolicy`, `assumption`, `limitation`, "
    "`receiptFingerprintSha256`";

// The same for a branch receipt's 17 keys; the unknown-key cases for branches compare against this
// text verbatim.
constexpr char kBranchKeyList[] =
    "one of `branchId`, `branchKey`, `parentBranchId`, `hypothesisFingerprintSha256`, "
    "`executionFingerprintSha256`, `family`, `seed`, `actor`, `disposition`, `pruneReason`, "
    "`pruneEvidence`, `measuredTrainingObservationCount`, "
    "`trainingReturnSeriesFingerprintSha256`, `proofReceiptSha256`, `innerTrialEvidence`, "
    "`holdoutUsedForSelection`, `branchReceiptFingerprintSha256`";

using test::ListDepth;
using test::to_list_form;

// Writes the report in record order into a fresh string. This text is both one of the input forms
// and the reference that every reread report must reproduce byte for byte.
std::string record_text(const AiSearchTrialRegisterReport& report) {
  std::string text;
  CanonicalWriter writer(text);
  serialize_trial_register_report(writer, report);
  return text;
}

// Branch-receipt counterpart of record_text, used for per-branch round trips and to build the
// list-of-receipts error case.
std::string branch_text(const AiSearchTrialBranchReceipt& receipt) {
  std::string text;
  CanonicalWriter writer(text);
  write_trial_branch_receipt(writer, receipt);
  return text;
}

// Every report that the register builds from the fixture inputs: both measured
// branches and a pruned one, a single measured branch, constant series (no
// estimate, null counts), and a report with every optional count present.
std::vector<AiSearchTrialRegisterReport> built_reports() {
  // Needs test::valid_input() to hold at least two branches: the third copy edits branches 0 and
  // 1, and the second copy keeps only the first branch.
  std::vector<AiSearchTrialRegisterInput> inputs(3, test::valid_input());
  inputs[1].branches.resize(1);
  inputs[2].branches[0].measured_training_returns = std::vector<double>{0.25, 0.25, 0.25};
  inputs[2].branches[1].measured_training_returns = std::vector<double>{-1.0, -1.0, -1.0};
  std::vector<AiSearchTrialRegisterReport> reports;
  for (const AiSearchTrialRegisterInput& input : inputs) {
    auto report = compile_ai_search_trial_register(input);
    // A failed compile prints its error text and leaves that report out of the result.
    EXPECT_TRUE(report) << report.error().text;
    if (report) reports.push_back(*report);
  }
  // Copies the single-branch report and fills the two optional counts, one with negative zero, so
  // the writer's sign handling for zero is exercised. The parent id holds a quote, a backslash and
  // a control byte, which must survive escaping and unescaping.
  AiSearchTrialRegisterReport full = reports[1];
  full.global_macro_effective_trial_count = -0.0;
  full.hierarchical_effective_trial_count = 2.5;
  full.branches[0].parent_branch_id = "p\"\\\x01";
  reports.push_back(full);
  return reports;
}

// Each report is read from five texts: record order, the canonical value form, and list forms at
// the three depths to_list_form offers.
TEST(TrialRegisterReaders, ReadBackEveryBuiltReportInEveryForm) {
  for (const AiSearchTrialRegisterReport& report : built_reports()) {
    const std::string record = record_text(report);
    const std::string texts[] = {
        record,
        canonical_json(trial_register_report_to_value(report)),
        to_list_form(record, ListDepth::All),
        to_list_form(record, ListDepth::TopOnly),
        to_list_form(record, ListDepth::NestedOnly),
    };
    // Each form gets two checks: field equality through trial_register_reports_equal, and byte
    // equality of the rewritten record text.
    for (const std::string& text : texts) {
      auto read = read_whole_json_text(text, read_trial_register_report);
      ASSERT_TRUE(read) << read.error().text() << "\n" << text;
      EXPECT_TRUE(trial_register_reports_equal(*read, report)) << text;
      // Equal texts also show signs of zero and absent optionals.
      EXPECT_EQ(record_text(*read), record) << text;
    }
    // Branch receipts are also read on their own, outside any report, in three forms. The equality
    // helper compares lists, so each side is wrapped as a one-element list.
    for (const AiSearchTrialBranchReceipt& branch : report.branches) {
      const std::string written = branch_text(branch);
      for (const std::string& text :
           {written, canonical_json(trial_branch_receipt_to_value(branch)),
            to_list_form(written, ListDepth::All)}) {
        auto read = read_whole_json_text(text, read_trial_branch_receipt);
        ASSERT_TRUE(read) << read.error().text() << "\n" << text;
        EXPECT_TRUE(trial_branch_receipts_equal({*read}, {branch})) << text;
      }
    }
  }
}

// The report's value form with its keys standing in reverse byte order.
std::string reversed_object_text(const AiSearchTrialRegisterReport& report) {
  // Builds the object text by hand, because canonical_json would keep the object's own member
  // order; here the members are walked from the end.
  const JsonValue value = trial_register_report_to_value(report);
  const auto& members = *value.if_object();
  std::string text = "{";
  // The decrement comes before use, so end() is never dereferenced and begin() is still visited.
  for (auto it = members.end(); it != members.begin();) {
    --it;
    // A comma precedes every member but the first; the first is recognised while the text is still
    // only the opening brace.
    if (text.size() > 1) text += ",";
    text += canonical_json(JsonValue::text(std::string(it->key))) + ":" + canonical_json(it->value);
  }
  return text + "}";
}

// Requires the reader to treat an absent optional count and an explicit null alike, to accept keys
// in any order, and to decode escapes in keys before matching them.
TEST(TrialRegisterReaders, OptionalCountsKeyOrderAndEscapedKeys) {
  AiSearchTrialRegisterReport report = built_reports()[0];
  // After the three optional counts are cleared, the assertion below checks that they are the only
  // null members: 31 - 3 = 28.
  report.measured_macro_effective_trial_count.reset();
  report.global_macro_effective_trial_count.reset();
  report.hierarchical_effective_trial_count.reset();

  // Only the 28 required keys, then with one optional given as null.
  JsonValue value = trial_register_report_to_value(report);
  JsonObject required;
  for (const JsonMember& member : *value.if_object()) {
    if (!member.value.is_null()) required.insert(member.key, member.value);
  }
  ASSERT_EQ(required.size(), 28U);
  const std::string required_only = canonical_json(JsonValue::object(required));
  // Adds one optional back as an explicit null; it must read the same as if it were absent.
  required.insert("globalMacroEffectiveTrialCount", JsonValue::null());
  std::string escaped = reversed_object_text(report);
  escaped.replace(escaped.find("\"schema\""), 8, "\"sch\\u0065ma\"");

  for (const std::string& text :
       {required_only, canonical_json(JsonValue::object(required)), escaped}) {
    auto read = read_whole_json_text(text, read_trial_register_report);
    ASSERT_TRUE(read) << read.error().text();
    EXPECT_TRUE(trial_register_reports_equal(*read, report));
  }

  // An integer count reads as the float; nothing is tested beyond form.
  std::string text = required_only;
  // A zero-length replace inserts the integer member just before the status key, without removing
  // anything.
  text.replace(text.find("\"globalMacroEffectiveTrialCountStatus\""), 0,
               "\"globalMacroEffectiveTrialCount\":3,");
  // rfind finds the schema value's opening quote; 10 is the length of "schema":" so the first 8
  // characters of the value are overwritten. The check below relies on the ninth character of the
  // built schema being a '.'.
  text.replace(text.rfind("\"schema\":\"") + 10, 8, "QUORVANE");  // the report's own
  auto read = read_whole_json_text(text, read_trial_register_report);
  ASSERT_TRUE(read) << read.error().text();
  EXPECT_EQ(read->global_macro_effective_trial_count, 3.0);
  EXPECT_EQ(read->schema.substr(0, 9), "QUORVANE.");

  // The matchers return a key's zero-based index in record order and compare case-sensitively. 30
  // is the last of 31 report keys, 16 the last of 17 branch keys, and 4 the last of the 5
  // inner-receipt keys in writer order.
  EXPECT_EQ(match_trial_register_report_field("schema"), 0U);
  EXPECT_EQ(match_trial_register_report_field("receiptFingerprintSha256"), 30U);
  EXPECT_EQ(match_trial_register_report_field("Schema"), std::nullopt);
  EXPECT_EQ(match_trial_branch_receipt_field("branchReceiptFingerprintSha256"), 16U);
  EXPECT_EQ(match_inner_trial_receipt_field("researchEvidenceReceiptSha256"), 4U);
  EXPECT_EQ(match_inner_trial_receipt_field("rawtrialcount"), std::nullopt);
}

using ReadToText = std::string (*)(std::string_view);

// Turns any reader into a function returning a string, so valid and invalid cases alike are
// checked with one EXPECT_EQ: "ok" on success, else the full error text.
template <auto Read>
std::string read_to_text(std::string_view text) {
  auto read = read_whole_json_text(text, Read);
  return read ? "ok" : read.error().text();
}

// Columns are 1-based and point at the last character consumed when the error arose. For example,
// "{}" reports its missing field at column 2, the closing brace.
std::string at(std::size_t column) { return " at line 1 column " + std::to_string(column); }

TEST(TrialRegisterReaders, ErrorsAndPositions) {
  const ReadToText report = read_to_text<read_trial_register_report>;
  const ReadToText branch = read_to_text<read_trial_branch_receipt>;
  const ReadToText branches = read_to_text<read_trial_branch_receipt_list>;
  const ReadToText inner = read_to_text<read_inner_trial_receipt>;
  const ReadToText attestation = read_to_text<read_ai_search_completeness_attestation>;
  const ReadToText disposition = read_to_text<read_ai_search_branch_disposition>;

  // A complete report in list form (nested records as objects) and in object form.
  const AiSearchTrialRegisterReport built = built_reports()[0];
  const JsonValue value = trial_register_report_to_value(built);
  JsonList values;
  // Takes the values in kReportKeys order to form the report's list form; nested records stay
  // objects here.
  for (std::string_view key : kReportKeys) values.push_back(*value.if_object()->find(key));
  // Keeps the first n values and, if extra is non-empty, inserts it before the closing bracket.
  // This yields lists that are too short and lists with trailing content.
  const auto list_of = [&](std::size_t n, const char* extra) {
    std::string text = canonical_json(
        JsonValue::list(JsonList(values.begin(), values.begin() + static_cast<long>(n))));
    if (*extra) text.insert(text.size() - 1, extra);
    return text;
  };
  const std::string object = canonical_json(value);
  const auto with = [&](std::string_view find, std::string_view replacement) {
    std::string text = object;
    // Every marker passed in must occur in the canonical object text, since the replace uses the
    // found position unchecked.
    text.replace(text.find(find), find.size(), replacement);
    return text;
  };
  // Gives the 1-based column of the marker's last character, which is where the reader reports
  // errors about that token.
  const auto column_after = [](const std::string& text, std::string_view marker) {
    return text.find(marker) + marker.size();
  };
  // The marker includes the opening brace, so this relies on `assumption` being the first key of
  // the canonical text.
  const std::string extra_key = with("{\"assumption\"", "{\"Extra\":1,\"assumption\"");
  // The nested effective-trial record is expected to accept an unknown key, even one holding the
  // out-of-range number 1e400.
  const std::string nested_extra = with("\"measuredMacroEffectiveTrials\":{",
                                        "\"measuredMacroEffectiveTrials\":{\"x\":[1e400],");
  // The null for branches is rejected before the reader ever reaches the unknown key `y`.
  const std::string null_branches = with("\"branches\":[", "\"branches\":null,\"y\":[");
  const std::string count_text =
      with("\"measuredObservationCount\":3", "\"measuredObservationCount\":\"3\"");
  // Relies on the built attestation naming the human actor; variant names are matched
  // case-sensitively.
  const std::string bad_actor = with("\"attestedBy\":\"human\"", "\"attestedBy\":\"Human\"");

  // A branch receipt in list form with room for a seed.
  const auto branch_list = [](const char* seed) {
    // Seventeen values in branch-key order, with the seed spliced in as raw text.
    return std::string("[\"b\",\"k\",null,\"h\",\"e\",\"f\",") + seed +
           ",\"agent\",\"measure\",null,null,0,null,null,null,false,\"\"]";
  };
  // 18446744073709551615 is the largest u64 and reads fine; one more is read as a floating-point
  // number and rejected.
  const std::string max_seed = branch_list("18446744073709551615");
  const std::string over_seed = branch_list("18446744073709551616");
  // Dropping the final ,"" leaves 16 values, while inserting ,7 before the closing bracket makes
  // 18.
  const std::string sixteen = branch_list("1").replace(branch_list("1").rfind(",\"\""), 3, "");
  const std::string eighteen = branch_list("1").insert(branch_list("1").size() - 1, ",7");
  // parentBranchId is absent too but optional, so the first missing required field in record order
  // is seed, reported at the closing brace.
  const std::string lacks_seed_and_actor =
      R"({"branchId":"a","branchKey":"k","hypothesisFingerprintSha256":"h",)"
      R"("executionFingerprintSha256":"e","family":"f","disposition":"measure"})";
  // Three branch receipts in a list; the third lacks `family`.
  std::string third_lacks_family;
  {
    const std::string receipt = branch_text(built.branches[0]);
    std::string without = receipt;
    // The erased length assumes the built branch's family is `momentum` followed by a comma.
    without.erase(without.find("\"family\""), std::string_view("\"family\":\"momentum\",").size());
    third_lacks_family = "[" + receipt + "," + receipt + "," + without + "]";
  }

  struct Case {
    ReadToText read;
    std::string text;
    std::string expected;
  };
  // Worked columns: in {"schema":"s","x":1} the key "x" spans columns 15-17, so the error is at
  // 17. With a repeated schema, the second key at 15-22 fails before the later unknown key. A
  // duplicate counts even when the first value was null. 1e1 is reported as the float 10.0.
  // Trailing content is reported at the extra token, and missing nested fields at the nested
  // closing brace.
  const Case cases[] = {
      // The report.
      {report, "{}", "missing field `schema`" + at(2)},
      {report, "null", "invalid type: null, expected struct AiSearchTrialRegisterReport" + at(4)},
      {report, "\"r\"",
       "invalid type: string \"r\", expected struct AiSearchTrialRegisterReport" + at(3)},
      {report, extra_key,
       "unknown field `Extra`, expected " + std::string(kReportKeyList) +
           at(column_after(extra_key, "\"Extra\""))},
      {report, R"({"schema":"s","x":1})",
       "unknown field `x`, expected " + std::string(kReportKeyList) + at(17)},
      {report, R"({"schema":"s","schema":"t","x":1})", "duplicate field `schema`" + at(22)},
      {report, R"({"hierarchicalEffectiveTrialCount":null,"hierarchicalEffectiveTrialCount":2.5})",
       "duplicate field `hierarchicalEffectiveTrialCount`" + at(73)},
      {report, R"({"minimumPairOverlap":-1})",
       "invalid value: integer `-1`, expected usize" + at(24)},
      {report, R"({"minimumPairOverlap":10.0})",
       "invalid type: floating point `10.0`, expected usize" + at(26)},
      {report, R"({"minimumPairOverlap":1e1})",
       "invalid type: floating point `10.0`, expected usize" + at(25)},
      {report, count_text,
       "invalid type: string \"3\", expected usize" +
           at(column_after(count_text, "\"measuredObservationCount\":\"3\""))},
      {report, R"({"globalMacroEffectiveTrialCount":"3"})",
       "invalid type: string \"3\", expected f64" + at(37)},
      {report, nested_extra, "ok"},
      {report, null_branches,
       "invalid type: null, expected a sequence" +
           at(column_after(null_branches, "\"branches\":null"))},
      {report, bad_actor,
       "unknown variant `Human`, expected one of `agent`, `human`, `deterministic_system_rule`" +
           at(column_after(bad_actor, "\"Human\""))},
      {report, "[]",
       "invalid length 0, expected struct AiSearchTrialRegisterReport with 31 elements" + at(2)},
      {report, list_of(30, ""),
       "invalid length 30, expected struct AiSearchTrialRegisterReport with 31 elements" +
           at(list_of(30, "").size())},
      {report, list_of(31, ""), "ok"},
      {report, list_of(31, ",7"), "trailing characters" + at(list_of(31, "").size() + 1)},
      {report, list_of(31, ","), "trailing comma" + at(list_of(31, "").size() + 1)},
      // Branch receipts and their list.
      {branch, R"({"seed":1.0})", "invalid type: floating point `1.0`, expected u64" + at(11)},
      {branch, max_seed, "ok"},
      {branch, over_seed,
       "invalid type: floating point `1.8446744073709552e+19`, expected u64" +
           at(column_after(over_seed, "616"))},
      {branch, R"({"branchid":"a"})",
       "unknown field `branchid`, expected " + std::string(kBranchKeyList) + at(11)},
      {branch, R"({"branchId":"a","parentBranchId":null,"parentBranchId":"p"})",
       "duplicate field `parentBranchId`" + at(54)},
      {branch, lacks_seed_and_actor, "missing field `seed`" + at(lacks_seed_and_actor.size())},
      {branch, sixteen,
       "invalid length 16, expected struct AiSearchTrialBranchReceipt with 17 elements" +
           at(sixteen.size())},
      {branch, eighteen, "trailing characters" + at(eighteen.size() - 1)},
      {branch, R"({"innerTrialEvidence":{}})", "missing field `rawTrialCount`" + at(24)},
      {branch, R"({"innerTrialEvidence":0})",
       "invalid type: integer `0`, expected struct AiSearchInnerTrialReceipt" + at(23)},
      {branch, R"({"innerTrialEvidence":nul,})", "expected ident" + at(26)},
      {branch, R"({"actor":0})", "expected value" + at(10)},
      {branches, "null", "invalid type: null, expected a sequence" + at(4)},
      {branches, "[]", "ok"},
      {branches, R"([{"branchId":"a","branchId":"b"}])", "duplicate field `branchId`" + at(27)},
      {branches, third_lacks_family, "missing field `family`" + at(third_lacks_family.size() - 1)},
      // Inner receipts and attestations.
      {inner, "{}", "missing field `rawTrialCount`" + at(2)},
      {inner, R"({"rawTrialCount":-1})", "invalid value: integer `-1`, expected usize" + at(19)},
      {inner, R"({"rawTrialCount":1,"effectiveTrialCountStatus":"c"})",
       "missing field `effectiveTrialCount`" + at(51)},
      {inner, R"({"effectiveTrialCount":null})", "invalid type: null, expected f64" + at(27)},
      {inner, R"([1,2,"c","m","r"])", "ok"},
      {attestation,
       R"({"allConsideredBranchesDeclared":true,"allBranchesLockedBeforeFirstProof":true,"attestedBy":"agent","note":1})",
       "unknown field `note`, expected one of `allConsideredBranchesDeclared`, "
       "`allBranchesLockedBeforeFirstProof`, `attestedBy`" +
           at(106)},
      {attestation, "[true,true]",
       "invalid length 2, expected struct AiSearchCompletenessAttestation with 3 elements" +
           at(11)},
      {attestation, R"([true,false,{"deterministic_system_rule":null}])", "ok"},
      {disposition, R"({"measure":null})", "ok"},
      {disposition, R"("Measure")",
       "unknown variant `Measure`, expected `measure` or `prune_before_backtest`" + at(9)},
  };
  // A failure prints at most the first 120 characters of its input.
  for (const Case& c : cases) {
    EXPECT_EQ(c.read(c.text), c.expected) << c.text.substr(0, 120);
  }
}

}  // namespace
}  // namespace quorvane
