/*
 * Tests the trace receipt reader. Each text must read either the object form, including escaped
 * keys, or the 29-element list form in record order. A successful read is turned back into the
 * fixture's file text, so a round trip compares the whole record. Error cases mostly replace one
 * member's value in that one-line file text and check both the message and the reported column.
 * kTraceKeys supplies record order both for building the list form and for the key list in the
 * expected unknown-field message.
 */
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "ai_search_training_trace/ai_search_training_trace.h"
#include "ai_search_training_trace/training_trace_testing.h"

namespace quorvane {
namespace {

// The 29 keys in record order, written out independently of the reader.
constexpr std::string_view kTraceKeys[] = {"schema",
                                           "engine",
                                           "status",
                                           "researchMissionId",
                                           "runId",
                                           "proofKey",
                                           "sourceKind",
                                           "strategyName",
                                           "proofDatasetFingerprintSha256",
                                           "trainingScopeFingerprintSha256",
                                           "candidateUniverseFingerprintSha256",
                                           "selectedCandidateFingerprintSha256",
                                           "researchEvidenceReceiptSha256",
                                           "returnSeriesMethod",
                                           "observationCount",
                                           "rawInnerTrialCount",
                                           "measuredInnerTrialCount",
                                           "innerEffectiveTrialCount",
                                           "innerEffectiveTrialCountStatus",
                                           "innerEffectiveTrialCountMethod",
                                           "alignedTrainingReturns",
                                           "trainingReturnSeriesFingerprintSha256",
                                           "canonicalDecimalPlaces",
                                           "eligibleForAiSearchTrialRegister",
                                           "trainingOnly",
                                           "holdoutUsedForSelection",
                                           "statement",
                                           "limitation",
                                           "receiptFingerprintSha256"};

// Binary mode keeps the file's line feeds unchanged. A missing file fails the test but still
// returns an empty string, which then reads as an EOF error rather than crashing.
std::string golden_file_text() {
  std::ifstream file(QUORVANE_TRACE_TESTDATA_DIR "/golden_training_trace.json", std::ios::binary);
  EXPECT_TRUE(file) << "golden_training_trace.json not found";
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The trace's values in record order as a JSON list of the first `count`.
std::string list_text(const AiSearchTrainingTraceReceipt& trace, std::size_t count = 29) {
  // Members are picked by kTraceKeys, so the list follows record order, not the value form's
  // sorted key order. A count below 29 yields a truncated list for the invalid-length case.
  const JsonValue value = ai_search_training_trace_receipt_to_value(trace);
  JsonList values;
  for (std::size_t i = 0; i < count; ++i) values.push_back(*value.if_object()->find(kTraceKeys[i]));
  return canonical_json(JsonValue::list(std::move(values)));
}

// Reads `text` whole; "ok" plus the file text of the record, or the error text.
std::string read_text(std::string_view text) {
  // Success is reported as "ok " plus the rewritten file text, so equal results mean equal
  // records. Failure returns the error text, which carries its position.
  auto read = deserialize_ai_search_training_trace_receipt(text);
  return read ? "ok " + test::training_trace_file_text(*read) : read.error().text();
}

TEST(TrainingTraceReader, ReadsEveryFormOfTheGoldenTrace) {
  AiSearchTrainingTraceReceipt without_count = test::training_trace_fixture();
  without_count.inner_effective_trial_count.reset();
  // Both the fixture and a copy without the inner count are checked, because that count is the one
  // member written as null when absent.
  for (const AiSearchTrainingTraceReceipt& trace :
       {test::training_trace_fixture(), without_count}) {
    const std::string file = test::training_trace_file_text(trace);
    std::string escaped_key = file;
    escaped_key.replace(escaped_key.find("\"schema\""), 8, "\"\\u0073chema\"");
    // The plain file, the list form and the escaped-key text must all read back to the same file
    // text.
    for (const std::string& text : {file, list_text(trace), escaped_key}) {
      EXPECT_EQ(read_text(text), "ok " + file) << text;
    }
  }
  // The checked-in file: record order, blanks and line feeds, escapes, -0.0, 3.
  EXPECT_EQ(read_text(golden_file_text()),
            "ok " + test::training_trace_file_text(test::training_trace_fixture()));

  // An absent inner count reads as none; an integer count as the float.
  std::string text = test::training_trace_file_text(without_count);
  // Removing the null member together with its comma checks that this key may be absent, while any
  // other missing key is an error.
  const std::string_view null_count = "\"innerEffectiveTrialCount\":null,";
  text.erase(text.find(null_count), null_count.size());
  auto read = deserialize_ai_search_training_trace_receipt(text);
  ASSERT_TRUE(read) << read.error().text();
  EXPECT_FALSE(read->inner_effective_trial_count.has_value());
  // Inserted right after the opening brace. The integer 3 is accepted and reads as 3.0.
  text.insert(1, "\"innerEffectiveTrialCount\":3,");
  read = deserialize_ai_search_training_trace_receipt(text);
  ASSERT_TRUE(read) << read.error().text();
  EXPECT_EQ(read->inner_effective_trial_count, 3.0);

  // Indices follow record order, so the 18th key, innerEffectiveTrialCount, is 17. Matching is
  // exact, so a trailing blank finds nothing.
  EXPECT_EQ(match_ai_search_training_trace_receipt_key("schema"), 0U);
  EXPECT_EQ(match_ai_search_training_trace_receipt_key("innerEffectiveTrialCount"), 17U);
  EXPECT_EQ(match_ai_search_training_trace_receipt_key("receiptFingerprintSha256"), 28U);
  EXPECT_EQ(match_ai_search_training_trace_receipt_key("schema "), std::nullopt);

  // The object form alone leaves the closing brace and key errors to its caller.
  JsonReader reader(R"({"runId":"a","runId":"b"})");
  // advance moves the reader onto the object before the object reader takes over. Called this way,
  // the error text carries no position suffix, unlike the texts from read_text.
  reader.advance();
  auto duplicate = read_ai_search_training_trace_receipt_object(reader);
  ASSERT_FALSE(duplicate);
  EXPECT_EQ(duplicate.error().text(), "duplicate field `runId`");
}

// Every case text is a single line, so only the column varies.
std::string at(std::size_t column) { return " at line 1 column " + std::to_string(column); }

TEST(TrainingTraceReader, ErrorsAndPositions) {
  const AiSearchTrainingTraceReceipt trace = test::training_trace_fixture();
  const std::string file = test::training_trace_file_text(trace);
  // The file text with one member's value replaced; its error column is that of
  // the end of `value` unless stated.
  const auto with = [&](std::string_view key, std::string_view value) {
    std::string text = file;
    const std::string member = "\"" + std::string(key) + "\":";
    // The value starts just after the first occurrence of `"key":`.
    const std::size_t start = text.find(member) + member.size();
    std::size_t end = start;
    int depth = 0;
    // Scans to the comma or brace that ends the value. Inside strings a backslash skips the
    // escaped character, and bracket depth keeps commas inside the return list from ending it.
    for (bool in_string = false;; ++end) {
      const char c = text[end];
      if (in_string) {
        if (c == '\\') ++end;
        if (c == '"') in_string = false;
        continue;
      }
      if (c == '"') in_string = true;
      if (c == '[') ++depth;
      if (c == ']') --depth;
      if (depth == 0 && (c == ',' || c == '}')) break;
    }
    text.replace(start, end - start, value);
    // With start zero-based, start + value.size() is the one-based column of the value's last
    // character. For example, a 3-byte value at index 10 ends at column 13.
    return std::pair{text, start + value.size()};
  };
  // Builds the expected key list in record order: backticked names joined by ", ". The size test
  // is true once anything follows the 7-byte "one of " prefix.
  std::string keys = "one of ";
  for (std::string_view key : kTraceKeys) {
    keys += keys.size() > 7 ? ", `" : "`";
    keys += std::string(key) + "`";
  }
  // Pins the length of the whole unknown-field message at 724 bytes, so a missing or misspelled
  // key in kTraceKeys shows up here.
  ASSERT_EQ(keys.size(), 724U - std::string_view("unknown field ``, expected ").size());

  const std::string list_28 = list_text(trace, 28);
  // Appends a 30th element before the closing bracket. The reader reports this as trailing
  // characters, not as a length error.
  const std::string list_30 = list_text(trace).insert(list_text(trace).size() - 1, ",1");
  std::string null_first = list_text(trace);
  // Replaces the first element, the schema string, with null. The type error then falls at column
  // 5, the end of "[null".
  null_first.replace(1, null_first.find(',') - 1, "null");

  struct Case {
    std::string text;
    std::string expected;
  };
  // `back` moves the error column back from the end of `value`.
  const auto value_case = [&](std::string_view key, std::string_view value,
                              std::string_view message, std::size_t back = 0) {
    // `back` is 1 for list values whose error lies on an element, one column before the closing
    // bracket.
    auto [text, column] = with(key, value);
    // Expected "ok" carries no position. The loop below compares only the first two characters for
    // these cases.
    return Case{text, std::string(message) + (message == "ok" ? "" : at(column - back))};
  };
  // A leading byte-order mark fails at column 1. Integers above the u64 range, and "-0", are
  // reported as floating-point type errors. "1.2e1" is reported as the float 12.0.
  const Case cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"\xEF\xBB\xBF" + file, "expected value" + at(1)},
      {"null", "invalid type: null, expected struct AiSearchTrainingTraceReceipt" + at(4)},
      {"12", "invalid type: integer `12`, expected struct AiSearchTrainingTraceReceipt" + at(2)},
      {"{}", "missing field `schema`" + at(2)},
      {R"({"schema":"s","status":"c"})", "missing field `engine`" + at(27)},
      {R"({"Schema":1})", "unknown field `Schema`, expected " + keys + at(9)},
      {R"({"schema" :1})", "invalid type: integer `1`, expected a string" + at(12)},
      {R"({"schema ":1})", "unknown field `schema `, expected " + keys + at(10)},
      {file.substr(0, file.size() - 1) + R"(,"extra":0})",
       "unknown field `extra`, expected " + keys + at(file.size() + 7)},
      {R"({"innerEffectiveTrialCount":null,"innerEffectiveTrialCount":null})",
       "duplicate field `innerEffectiveTrialCount`" + at(59)},
      {R"({"innerEffectiveTrialCount":nul})", "expected ident" + at(32)},
      value_case("canonicalDecimalPlaces", "255", "ok"),
      value_case("canonicalDecimalPlaces", "256", "invalid value: integer `256`, expected u8"),
      value_case("canonicalDecimalPlaces", "-1", "invalid value: integer `-1`, expected u8"),
      value_case("canonicalDecimalPlaces", "12.0",
                 "invalid type: floating point `12.0`, expected u8"),
      value_case("canonicalDecimalPlaces", "1.2e1",
                 "invalid type: floating point `12.0`, expected u8"),
      value_case("observationCount", "18446744073709551615", "ok"),
      value_case("observationCount", "18446744073709551616",
                 "invalid type: floating point `1.8446744073709552e+19`, expected usize"),
      value_case("observationCount", "-0", "invalid type: floating point `-0.0`, expected usize"),
      value_case("observationCount", "\"5\"", "invalid type: string \"5\", expected usize"),
      value_case("rawInnerTrialCount", "null", "invalid type: null, expected usize"),
      value_case("alignedTrainingReturns", "[]", "ok"),
      value_case("alignedTrainingReturns", "[1,-2,0.5,null]", "invalid type: null, expected f64",
                 1),
      value_case("alignedTrainingReturns", "[1e400]", "number out of range", 1),
      value_case("alignedTrainingReturns", "null", "invalid type: null, expected a sequence"),
      value_case("innerEffectiveTrialCount", "\"2.5\"",
                 "invalid type: string \"2.5\", expected f64"),
      value_case("holdoutUsedForSelection", "0", "invalid type: integer `0`, expected a boolean"),
      value_case("runId", "null", "invalid type: null, expected a string"),
      value_case("statement", "\"\"", "ok"),
      value_case("schema", "\"another.schema\"", "ok"),
      {"[]",
       "invalid length 0, expected struct AiSearchTrainingTraceReceipt with 29 elements" + at(2)},
      {list_28, "invalid length 28, expected struct AiSearchTrainingTraceReceipt with 29 elements" +
                    at(list_28.size())},
      {list_30, "trailing characters" + at(list_30.size() - 1)},
      {null_first, "invalid type: null, expected a string" + at(5)},
      {file + " x", "trailing characters" + at(file.size() + 2)},
      {file + "\n", "ok " + file},
  };
  for (const Case& c : cases) {
    std::string got = read_text(c.text);
    // For "ok" cases only success is checked. The mutated values are not compared field by field.
    if (c.expected == "ok") got = got.substr(0, 2);
    EXPECT_EQ(got, c.expected) << c.text.substr(0, 100);
  }
}

}  // namespace
}  // namespace quorvane
