/*
 * Tests the error-envelope builder and the writer. It checks that the message is cut at 500 scalar
 * values on character boundaries, that readsInputFiles depends on the exact operation text, and
 * that the written output is a byte-exact compact form. member looks up an envelope member by key
 * and stops the process when the key is absent.
 */
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "bin/quorvane-locked-ai-research-program-v1/cli.h"

namespace quorvane {
namespace {

std::string repeat(std::string_view text, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += text;
  return out;
}

// Stopping at once on a missing key makes a malformed envelope fail the run rather than read
// through a null pointer.
const JsonValue& member(const JsonValue& object, std::string_view key) {
  const JsonValue* value = object.if_object()->find(key);
  if (value == nullptr) abnormal_stop("no member " + std::string(key));
  return *value;
}

// The message is cut to 500 scalar values, never inside a character; the
// operation text is kept whole.
TEST(BuildCliErrorResponse, CutsOnlyTheMessage) {
  const std::string two_bytes = "\xC3\xA9";        // é
  const std::string three_bytes = "\xE2\x82\xAC";  // €
  // Counts are in scalar values, not bytes. 600 é (1200 bytes) keep 500 (1000 bytes), and 499 a,
  // €, b (503 bytes, 501 values) keeps 502 bytes, cutting just after the euro sign.
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {repeat("a", 500), repeat("a", 500)},
      {repeat("a", 501), repeat("a", 500)},
      {repeat(two_bytes, 600), repeat(two_bytes, 500)},
      {repeat("a", 499) + three_bytes + "b", repeat("a", 499) + three_bytes},
  };
  // An operation of 1200 bytes, far past the message limit, must come back whole.
  const std::string operation = repeat(two_bytes, 600);
  for (const auto& [message, kept] : cases) {
    const JsonValue envelope =
        build_cli_error_response(operation, CliErrorCode::InvalidJson, message);
    const JsonValue& error = member(member(envelope, "payload"), "error");
    EXPECT_EQ(*member(error, "message").if_text(), kept) << message.size();
    EXPECT_EQ(*member(error, "code").if_text(), "invalid_json");
    EXPECT_EQ(*member(envelope, "operation").if_text(), operation);
    EXPECT_FALSE(*member(envelope, "ok").if_boolean());
  }
}

// Only the exact text "capabilities" reads no input files.
TEST(BuildCliErrorResponse, ReadsInputFilesForEveryOperationButCapabilities) {
  for (const auto& [operation, reads] : {std::pair{"capabilities", false},
                                         {"request", true},
                                         {"Capabilities", true},
                                         {"capabilities ", true},
                                         {"", true}}) {
    const JsonValue envelope =
        build_cli_error_response(operation, CliErrorCode::UnsupportedOperation, "m");
    EXPECT_EQ(*member(member(envelope, "sideEffects"), "readsInputFiles").if_boolean(), reads)
        << operation;
  }
}

// Texts are written with the minimal escapes, other characters as they are.
TEST(WriteCliResponse, WritesCompactSortedJsonWithoutNewline) {
  // The operation holds a quote, a backslash, a newline, a control byte, é and a slash. The
  // expected output escapes the first four and keeps é and the slash as they are.
  const JsonValue envelope =
      build_cli_error_response("a\"b\\c\nd\x01\xC3\xA9/", CliErrorCode::ReadFailed, "tab\there");
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  ASSERT_TRUE(write_cli_response(ends[1], envelope));
  ::close(ends[1]);
  // One read suffices because the write end is closed and the whole envelope, under 4096 bytes,
  // already sits in the pipe.
  std::string written(4096, '\0');
  written.resize(static_cast<std::size_t>(::read(ends[0], written.data(), written.size())));
  ::close(ends[0]);
  // Keys at each level come out alphabetically sorted, with no spaces and no trailing newline.
  EXPECT_EQ(written,
            "{\"liveEvidenceBound\":true,\"ok\":false,\"operation\":\"a\\\"b\\\\c\\nd\\u0001"
            "\xC3\xA9/\",\"payload\":{\"error\":{\"code\":\"read_failed\",\"message\":"
            "\"tab\\there\"}},\"schema\":\"quorvane.locked_ai_research_program_compiler_cli_"
            "response.v1\",\"sideEffects\":{\"createsRun\":false,\"opensHoldout\":false,"
            "\"opensTradingView\":false,\"placesOrders\":false,\"publishesReport\":false,"
            "\"readsInputFiles\":true,\"usesNetwork\":false,\"writesClipboard\":false,"
            "\"writesFiles\":false,\"writesLedger\":false},\"standalone\":true,"
            "\"trainingOnly\":true}");
}

}  // namespace
}  // namespace quorvane
