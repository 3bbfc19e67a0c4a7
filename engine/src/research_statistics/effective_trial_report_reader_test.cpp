#include <string>

#include <gtest/gtest.h>

#include "canonical_json/canonical_json.h"
#include "research_statistics/research_statistics.h"

namespace quorvane {
namespace {

EffectiveTrialReport sample_report() {
  EffectiveTrialReport report;
  report.schema = "quorvane.effective_trial_count.v1";
  report.engine = "vesk_average_positive_pairwise_correlation_v1";
  report.status = "complete";
  report.method = "average_positive_pairwise_correlation_v1";
  report.raw_trial_count = 3;
  report.effective_trial_count = 1.5;
  report.pair_count = 3;
  report.minimum_pair_overlap = 18446744073709551615ULL;
  report.average_positive_pairwise_correlation = 0.5;
  report.minimum_pairwise_correlation = -0.0;
  report.maximum_pairwise_correlation = 1.0;
  report.input_fingerprint_sha256 = std::string(64, 'A');
  report.candidate_matrix_fingerprint_sha256 = std::string(64, 'b');
  report.receipt_fingerprint_sha256 = std::string(64, 'c');
  report.assumption = "line\n\"quoted\"";
  report.limitation = "é";
  return report;
}

// The report's 16 values in record order, as the canonical writer writes them.
std::string write_values(const EffectiveTrialReport& r, bool object) {
  std::string text;
  CanonicalWriter w(text);
  const auto key = [&](std::string_view name) {
    if (object) w.key(name);
  };
  object ? w.begin_object() : w.begin_list();
  key("schema"), w.text(r.schema);
  key("engine"), w.text(r.engine);
  key("status"), w.text(r.status);
  key("method"), w.text(r.method);
  key("rawTrialCount"), w.unsigned_int(r.raw_trial_count);
  key("effectiveTrialCount"), w.optional_float(r.effective_trial_count);
  key("pairCount"), w.unsigned_int(r.pair_count);
  key("minimumPairOverlap"), w.unsigned_int(r.minimum_pair_overlap);
  key("averagePositivePairwiseCorrelation"),
      w.float_number(r.average_positive_pairwise_correlation);
  key("minimumPairwiseCorrelation"), w.optional_float(r.minimum_pairwise_correlation);
  key("maximumPairwiseCorrelation"), w.optional_float(r.maximum_pairwise_correlation);
  key("inputFingerprintSha256"), w.optional_text(r.input_fingerprint_sha256);
  key("candidateMatrixFingerprintSha256"), w.text(r.candidate_matrix_fingerprint_sha256);
  key("receiptFingerprintSha256"), w.text(r.receipt_fingerprint_sha256);
  key("assumption"), w.text(r.assumption);
  key("limitation"), w.text(r.limitation);
  object ? w.end_object() : w.end_list();
  return text;
}

void expect_same_report(const EffectiveTrialReport& a, const EffectiveTrialReport& b) {
  // The test compares with written texts: equal texts mean equal fields, the
  // sign of zero and absent optionals included.
  EXPECT_EQ(write_values(a, true), write_values(b, true));
}

std::string read_text(std::string_view text) {
  auto read = read_whole_json_text(text, read_effective_trial_report);
  return read ? "ok" : read.error().text();
}

TEST(EffectiveTrialReportReader, ReadsBackBothWrittenForms) {
  const EffectiveTrialReport report = sample_report();
  const std::string object_text = write_values(report, true);
  for (const std::string& text : {object_text, write_values(report, false)}) {
    auto read = read_whole_json_text(text, read_effective_trial_report);
    ASSERT_TRUE(read) << read.error().text();
    expect_same_report(*read, report);
  }
  // The value form: keys sorted by bytes, read back through the value tree.
  auto value = read_json_document(object_text);
  ASSERT_TRUE(value);
  auto sorted = read_whole_json_text(canonical_json(*value), read_effective_trial_report);
  ASSERT_TRUE(sorted) << sorted.error().text();
  expect_same_report(*sorted, report);

  // Optionals null in either form read as absent; integers read as floats.
  EffectiveTrialReport sparse = report;
  sparse.effective_trial_count.reset();
  sparse.minimum_pairwise_correlation.reset();
  sparse.maximum_pairwise_correlation.reset();
  sparse.input_fingerprint_sha256.reset();
  for (const std::string& text : {write_values(sparse, true), write_values(sparse, false)}) {
    auto read = read_whole_json_text(text, read_effective_trial_report);
    ASSERT_TRUE(read) << read.error().text();
    expect_same_report(*read, sparse);
  }
}

TEST(EffectiveTrialReportReader, AnyKeyOrderEscapedKeysAndSkippedKeys) {
  const EffectiveTrialReport report = sample_report();
  auto value = read_json_document(write_values(report, true));
  ASSERT_TRUE(value);
  // Reverse order, with undeclared keys of any value, repeated, around them.
  std::string text = "{\"x\":[[[1e400]]],\"sch\\u0065ma\":\"quorvane.effective_trial_count.v1\"";
  const auto& members = *value->if_object();
  for (auto it = members.end(); it != members.begin();) {
    --it;
    if (it->key == "schema") continue;
    text += ",";
    text += canonical_json(JsonValue::text(it->key)) + ":" + canonical_json(it->value);
    text += ",\"x\":{\"\\uDC00\":\"\xC3\",\"a\":null}";
  }
  text += ",\"Schema\":1,\"schema \":2}";
  auto read = read_whole_json_text(text, read_effective_trial_report);
  ASSERT_TRUE(read) << read.error().text();
  expect_same_report(*read, report);

  EXPECT_EQ(match_effective_trial_report_field("schema"), 0U);
  EXPECT_EQ(match_effective_trial_report_field("limitation"), 15U);
  EXPECT_EQ(match_effective_trial_report_field("Schema"), std::nullopt);
  EXPECT_EQ(match_effective_trial_report_field("schema "), std::nullopt);

  // The object form alone leaves the closing brace and key errors to its caller.
  JsonReader reader("{\"schema\":\"a\",\"schema\":\"b\"}");
  reader.advance();
  auto duplicate = read_effective_trial_report_object(reader);
  ASSERT_FALSE(duplicate);
  EXPECT_EQ(duplicate.error().text(), "duplicate field `schema`");
}

TEST(EffectiveTrialReportReader, ErrorsAndPositions) {
  const EffectiveTrialReport report = sample_report();
  const std::string list_text = write_values(report, false);
  const std::string object_text = write_values(report, true);
  std::string list_of_15 = list_text.substr(0, list_text.rfind(',')) + "]";
  std::string list_of_17 = list_text.substr(0, list_text.size() - 1) + ",7]";

  const std::string deep = std::string(1000, '[') + std::string(1000, ']');
  const std::string very_deep = std::string(1'000'000, '[') + std::string(1'000'000, ']');

  const std::pair<std::string, std::string> cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"{", "EOF while parsing an object at line 1 column 1"},
      {"{}", "missing field `schema` at line 1 column 2"},
      {"[]",
       "invalid length 0, expected struct EffectiveTrialReport with 16 elements at line 1 column "
       "2"},
      {list_of_15,
       "invalid length 15, expected struct EffectiveTrialReport with 16 elements at "
       "line 1 column " +
           std::to_string(list_of_15.size())},
      {list_of_17, "trailing characters at line 1 column " + std::to_string(list_of_17.size() - 1)},
      {"null", "invalid type: null, expected struct EffectiveTrialReport at line 1 column 4"},
      {"7", "invalid type: integer `7`, expected struct EffectiveTrialReport at line 1 column 1"},
      {R"({"schema":"a","schema":"b"})", "duplicate field `schema` at line 1 column 22"},
      {R"({"Schema":"x"})", "missing field `schema` at line 1 column 14"},
      {R"({"schema" : 1})", "invalid type: integer `1`, expected a string at line 1 column 13"},
      {R"({"schema":1e2})",
       "invalid type: floating point `100.0`, expected a string at line 1 column 13"},
      {R"({"schema":[1]})", "invalid type: sequence, expected a string at line 1 column 10"},
      {"{\n  \"pairCount\": -1\n}",
       "invalid value: integer `-1`, expected usize at line 2 column 17"},
      {R"({"rawTrialCount":1.0})",
       "invalid type: floating point `1.0`, expected usize at line 1 column 20"},
      {R"({"pairCount":"3"})", "invalid type: string \"3\", expected usize at line 1 column 16"},
      {R"({"averagePositivePairwiseCorrelation":1e400})",
       "number out of range at line 1 column 43"},
      {R"({"averagePositivePairwiseCorrelation":null})",
       "invalid type: null, expected f64 at line 1 column 42"},
      {R"({"undeclared":1e400})", "missing field `schema` at line 1 column 20"},
      {R"({"effectiveTrialCount":nul})", "expected ident at line 1 column 27"},
      {R"({"effectiveTrialCount":"1"})",
       "invalid type: string \"1\", expected f64 at line 1 column 26"},
      {R"({"schema":"a",})", "trailing comma at line 1 column 15"},
      {R"({"schema":"a" "engine":"b"})", "expected `,` or `}` at line 1 column 15"},
      {R"({"schema":"a")", "EOF while parsing an object at line 1 column 13"},
      {R"({"schema":"\uD800"})", "unexpected end of hex escape at line 1 column 18"},
      {R"({"schema":"\uDC00"})", "lone leading surrogate in hex escape at line 1 column 17"},
      {R"({"x":"\uD800","y":"\uDC00"})", "missing field `schema` at line 1 column 27"},
      {"{\"schema\":\"a\tb\"}",
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 13"},
      {R"({"x":01})", "invalid number at line 1 column 7"},
      {"{\"x\":" + deep + "}", "missing field `schema` at line 1 column 2006"},
      {"{\"x\":" + very_deep + "}", "missing field `schema` at line 1 column 2000006"},
      {object_text + " x",
       "trailing characters at line 1 column " + std::to_string(object_text.size() + 2)},
      {object_text + "\n", "ok"},
      {"[" + object_text + "]", "invalid type: map, expected a string at line 1 column 1"},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(read_text(text), expected) << text.substr(0, 80);
  }
}

}  // namespace
}  // namespace quorvane
