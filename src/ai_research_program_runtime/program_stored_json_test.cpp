/*
 * Tests the stored JSON helpers by parsing literal texts and comparing each result's error text,
 * with an empty text standing for success. The key-set cases cover reordered keys, a repeated key,
 * a missing key, an extra key, a swapped key and a non-object. The second test checks that a
 * sensitive-field path and a SHA-256 check report in the Program compiler's wording, and that a
 * valid hash is returned as stored.
 */
#include <string>

#include <gtest/gtest.h>

#include "ai_research_program_runtime/ai_research_program_runtime.h"
#include "json_reader/json_reader.h"

namespace quorvane {
namespace {

// Every input here is well-formed JSON, so the read is not checked before its value is taken.
JsonValue parse(std::string_view text) { return read_json_document(text).value(); }

template <class T>
std::string message_of(const RuntimeResult<T>& result) {
  // Maps success to the empty string so that one expected-text column covers both outcomes.
  return result ? std::string() : result.error();
}

TEST(RequireExactFields, ComparesTheKeySetsInAnyOrder) {
  // The keys are listed in reverse of the objects' order to show that order is not compared.
  const std::string_view keys[] = {"b", "a"};
  const std::string mismatch = "Program record has unsupported or missing fields.";
  const struct {
    const char* value;
    std::string expected;
  } cases[] = {
      {R"({"a":1,"b":null})", ""},    {R"({"b":1,"a":2,"b":3})", ""},
      {R"({"a":1})", mismatch},       {R"({"a":1,"b":2,"c":3})", mismatch},
      {R"({"a":1,"c":3})", mismatch}, {R"([{"a":1,"b":2}])", "Program record must be an object."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(message_of(require_exact_fields(parse(c.value), keys, "Program record")), c.expected)
        << c.value;
  }
}

TEST(ProgramStoredJson, UsesTheProgramCompilersTexts) {
  // The nested case shows the reported path built from the root `$`, the array index and the key,
  // with the path ending at the first offending key.
  EXPECT_EQ(message_of(scan_sensitive_program_fields(
                parse(R"({"programs":[{"ok":{}},{"session_token":1}]})"), "$")),
            "Sensitive field $.programs[1].session_token cannot enter the Program compiler.");
  EXPECT_EQ(message_of(scan_sensitive_program_fields(parse(R"({"Password":1})"), "$")),
            "Sensitive field $.Password cannot enter the Program compiler.");
  // `fp` holds 64 uppercase hex letters and must fail; `ok` holds 64 lowercase ones and must be
  // returned unchanged.
  const JsonValue record =
      parse(R"({"fp":")" + std::string(64, 'A') + R"(","ok":")" + std::string(64, 'a') + R"("})");
  EXPECT_EQ(message_of(require_program_lowercase_sha256(record, "fp", "Program record")),
            "Program record.fp must be one lowercase SHA-256.");
  EXPECT_EQ(require_program_lowercase_sha256(record, "ok", "Program record"), std::string(64, 'a'));
}

}  // namespace
}  // namespace quorvane
