/*
 * Tests that read_effective_trial_report reads back every form the writer produces and reports
 * each error with its message, line and column. sample_report computes a real report, then
 * overrides fields to stress the writer: the largest count, a negative zero, and text that needs
 * escapes. Each round trip is checked twice, by effective_trial_reports_equal and by comparing
 * canonical texts, because equality alone cannot see the sign of zero. The error cases go through
 * read_text, which turns a result into one string so a single table can list successes and
 * failures together.
 */
#include <string>

#include <gtest/gtest.h>

#include "canonical_json/canonical_json.h"
#include "research_statistics/research_statistics.h"

namespace quorvane {
namespace {

// A computed report, with a signed zero and texts that need escapes put in.
EffectiveTrialReport sample_report() {
  EffectiveTrialInput input;
  input.candidate_return_series = {
      {0.01, -0.02, 0.03, 0.0}, {0.02, -0.01, 0.01, 0.01}, {-0.01, 0.02, -0.03, 0.0}};
  input.input_fingerprint = std::string(64, 'A');
  input.minimum_pair_overlap = 3;
  auto report = compute_effective_trial_count(input);
  EXPECT_TRUE(report);
  // The largest unsigned 64-bit value checks that counts round-trip as exact integers.
  report->minimum_pair_overlap = 18446744073709551615ULL;
  // A negative zero compares equal to 0.0, so only the text comparison shows whether the sign
  // survives.
  report->average_positive_pairwise_correlation = -0.0;
  // Quotes, a newline, a tab and a non-ASCII letter all have to be escaped or passed through
  // unchanged.
  report->limitation = "line\n\"quoted\" \t é";
  return *report;
}

// The record-order object form, as the report writer writes it.
std::string object_text(const EffectiveTrialReport& report) {
  std::string text;
  CanonicalWriter writer(text);
  write_effective_trial_report(writer, report);
  return text;
}

// The list form: the 16 values of the value form in record order.
std::string list_text(const EffectiveTrialReport& report) {
  static constexpr std::string_view kKeys[] = {"schema",
                                               "engine",
                                               "status",
                                               "method",
                                               "rawTrialCount",
                                               "effectiveTrialCount",
                                               "pairCount",
                                               "minimumPairOverlap",
                                               "averagePositivePairwiseCorrelation",
                                               "minimumPairwiseCorrelation",
                                               "maximumPairwiseCorrelation",
                                               "inputFingerprintSha256",
                                               "candidateMatrixFingerprintSha256",
                                               "receiptFingerprintSha256",
                                               "assumption",
                                               "limitation"};
  const JsonValue value = effective_trial_report_to_value(report);
  JsonList values;
  // The value comes from the writer, which writes every key, so find is dereferenced without
  // checking.
  for (std::string_view key : kKeys) values.push_back(*value.if_object()->find(key));
  return canonical_json(JsonValue::list(std::move(values)));
}

void expect_same_report(const EffectiveTrialReport& read, const EffectiveTrialReport& written) {
  EXPECT_TRUE(effective_trial_reports_equal(read, written));
  // Equal texts also show the sign of zero and absent optionals.
  EXPECT_EQ(object_text(read), object_text(written));
}

std::string read_text(std::string_view text) {
  auto read = read_whole_json_text(text, read_effective_trial_report);
  // Success becomes "ok", so the error table can list successful texts too.
  return read ? "ok" : read.error().text();
}

TEST(EffectiveTrialReportReader, ReadsBackEveryWrittenForm) {
  EffectiveTrialReport sparse = sample_report();
  // Clearing all four optional fields checks that absent values round-trip in every form.
  sparse.effective_trial_count.reset();
  sparse.minimum_pairwise_correlation.reset();
  sparse.maximum_pairwise_correlation.reset();
  sparse.input_fingerprint_sha256.reset();
  for (const EffectiveTrialReport& report : {sample_report(), sparse}) {
    const std::string texts[] = {object_text(report), list_text(report),
                                 canonical_json(effective_trial_report_to_value(report))};
    for (const std::string& text : texts) {
      auto read = read_whole_json_text(text, read_effective_trial_report);
      ASSERT_TRUE(read) << read.error().text();
      expect_same_report(*read, report);
    }
  }
}

TEST(EffectiveTrialReportReader, AnyKeyOrderEscapedKeysAndSkippedKeys) {
  const EffectiveTrialReport report = sample_report();
  auto value = read_json_document(object_text(report));
  ASSERT_TRUE(value);
  // Keys in descending byte order, `schema` first and escaped, with undeclared
  // keys of any value, repeated, between them.
  std::string text = "{\"x\":[[[1e400]]],\"sch\\u0065ma\":\"quorvane.effective_trial_count.v1\"";
  const auto& members = *value->if_object();
  // Walks the parsed members from last to first, skipping "schema", which is already written.
  // After each member it adds another undeclared "x" whose contents the reader must skip, so
  // repeated unknown keys and odd text inside them are accepted.
  for (auto it = members.end(); it != members.begin();) {
    --it;
    if (it->key == "schema") continue;
    text += ",";
    text += canonical_json(JsonValue::text(std::string(it->key))) + ":" + canonical_json(it->value);
    text += ",\"x\":{\"\\uDC00\":\"\xC3\",\"a\":null}";
  }
  // Keys that differ from "schema" only by case or a trailing space are undeclared, so they do not
  // count as duplicates.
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
  // Steps past the opening brace, as read_object_form expects.
  reader.advance();
  auto duplicate = read_effective_trial_report_object(reader);
  ASSERT_FALSE(duplicate);
  EXPECT_EQ(duplicate.error().text(), "duplicate field `schema`");
}

TEST(EffectiveTrialReportReader, ErrorsAndPositions) {
  const EffectiveTrialReport report = sample_report();
  const std::string list = list_text(report);
  const std::string object = object_text(report);
  // Drops the last value, leaving 15.
  const std::string list_of_15 = list.substr(0, list.rfind(',')) + "]";
  // Appends a 17th value. Reading stops after 16, so the error column points at the extra 7.
  const std::string list_of_17 = list.substr(0, list.size() - 1) + ",7]";

  // The opening "{\"x\":" is 5 characters, these 2000 brackets follow, then the closing brace, so
  // the error lands at column 2006. The million-level version reaches 2000006, which shows that
  // skipping deep nesting does not fail.
  const std::string deep = std::string(1000, '[') + std::string(1000, ']');
  const std::string very_deep = std::string(1'000'000, '[') + std::string(1'000'000, ']');

  // In "{}", the first missing field reported is the first required key in table order, "schema".
  // Columns are 1-based positions of the last character read, and "" reports column 0.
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
      {object + " x", "trailing characters at line 1 column " + std::to_string(object.size() + 2)},
      {object + "\n", "ok"},
      {"[" + object + "]", "invalid type: map, expected a string at line 1 column 1"},
  };
  for (const auto& [text, expected] : cases) {
    // Only the first 80 characters are printed, which keeps failure output short for the very long
    // inputs.
    EXPECT_EQ(read_text(text), expected) << text.substr(0, 80);
  }
}

}  // namespace
}  // namespace quorvane
