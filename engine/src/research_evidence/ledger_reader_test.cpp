/*
 * Tests reading a research evidence ledger from JSON text. One test builds a sample ledger, writes
 * it in object form and in list form, then edits the text in ways the reader must tolerate. Every
 * edited text must still read back equal to the ledger and pass parse_evidence_ledger. A second
 * test feeds malformed texts and expects each exact error message, with its line and column. The
 * last test checks that parse_evidence_ledger reads first, verifies second, and prefixes only read
 * failures.
 */
#include <string>

#include <gtest/gtest.h>

#include "research_evidence/research_evidence.h"
#include "research_evidence/testing/research_evidence_testing.h"

namespace quorvane {
namespace {

// Replaces the first occurrence of `from` in `text`, which must exist.
std::string replace_first(std::string text, std::string_view from, std::string_view to) {
  const std::size_t at = text.find(from);
  // On a miss the expectation records a failure naming `from`. The text then comes back unchanged,
  // so the calling test keeps running and reports its own mismatch.
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// A valid ledger whose events cover the optional texts and metadata: the
// proposal has a parent and the measurement carries metadata entry "k".
ResearchEvidenceLedger sample_ledger() {
  // Five events result: the declaration, two proposals, a measurement and a cancellation.
  ResearchLedgerBuilder builder;
  builder.declare_hypothesis("H1");
  builder.propose_branch("H1", "B0", sample_candidate_fingerprint("c0"));
  // B1 names B0 as its parent, and the proposal of B0 on the line above is what lets that parent
  // check pass.
  builder.propose_branch("H1", "B1", sample_candidate_fingerprint("c1"), "B0");
  ResearchLedgerEvent& measured = builder.measure_branch("B1", "run-1", "proof-1");
  measured.metadata["k"] = "v";
  // A value with a two-byte letter shows that metadata text passes through the reader byte for
  // byte. Key "a" sorts before "k", so the written metadata object starts with "a", which one of
  // the spellings below depends on.
  measured.metadata["a"] = "caf\xc3\xa9";
  // Canceling B0 after B1 names it as parent is allowed, because proposed may move to canceled.
  builder.cancel_branch("B0", "superseded");
  return builder.build();
}

TEST(ReadLedger, ReadsTheSameLedgerFromEverySpelling) {
  const ResearchEvidenceLedger ledger = sample_ledger();
  const std::string object = research_ledger_snapshot_text(ledger);
  const std::string list = research_ledger_snapshot_text(ledger, LedgerSnapshotForm::List);
  std::string header_object;
  // The header is written by the same writer as the snapshot, so `header_object` is an exact
  // substring of `object` and can be swapped out below.
  CanonicalWriter writer(header_object);
  write_research_ledger_header(writer, ledger.header);
  // The list form gives the same six header fields by position, in the object form's key order
  // with the actor last. The values must match the builder's header, or replace_first would find
  // nothing to replace.
  const std::string header_list = "[\"mission-a\",\"Test objective\",\"" +
                                  ledger.header.dataset_fingerprint_sha256 +
                                  "\",\"v1\",\"2024-01-01T00:00:00Z\",\"human\"]";
  // Every spelling must read to a ledger equal to `ledger`. The fingerprints in the text are never
  // edited, so parse_evidence_ledger also passes only if the reader restores each field exactly.
  // In the first edited spelling, 1e400 overflows a double but sits under an undeclared key and is
  // skipped. The metadata spelling puts "k":"old" ahead of the measured event's later "k":"v". The
  // ",\"metadata\":{}}" match is the first event's empty metadata, which the object form writes
  // last.
  const std::string spellings[] = {
      object,
      list,
      // Undeclared keys at every level, repeated and of any depth; a key that
      // differs from a declared one only in letter case is undeclared, one
      // spelled with an escape is the declared key.
      replace_first(
          replace_first(replace_first(object, "{\"schema\"",
                                      "{\"x\":[{\"y\":[1e400,null]}],\"x\":true,\"schema\""),
                        "\"objective\"", "\"Objective\":\"no\",\"objective\""),
          "\"sequence\":1,", "\"Sequence\":\"x\",\"s\\u0065quence\":1,\"extra\":{},"),
      // A repeated metadata key keeps its last value.
      replace_first(object, "\"metadata\":{\"a\"", "\"metadata\":{\"k\":\"old\",\"a\""),
      // An event without metadata has none, in either form.
      replace_first(object, ",\"metadata\":{}}", "}"),
      replace_first(list, ",{}]", "]"),
      // A list-form header inside an object-form ledger and the reverse.
      replace_first(object, header_object, header_list),
      replace_first(list, header_list, header_object),
      // Keys in another order; whitespace between the tokens.
      replace_first(object, "{\"missionId\":\"mission-a\",\"objective\":\"Test objective\"",
                    "{\"objective\":\"Test objective\",\"missionId\":\"mission-a\""),
      " \t\r\n" + replace_first(list, "[\"mission-a\",", "[ \"mission-a\" ,\n") + "\n ",
  };
  for (const std::string& text : spellings) {
    // Every spelling must read successfully; on failure the reader's error text and the input are
    // printed.
    const auto read = read_research_evidence_ledger(text);
    ASSERT_TRUE(read.has_value()) << read.error().text() << "\n" << text;
    EXPECT_EQ(*read, ledger) << text;
    // This goes further than reading: it also verifies, so no spelling may change what the
    // fingerprints cover.
    EXPECT_TRUE(parse_evidence_ledger(text).has_value()) << text;
  }
}

TEST(ReadLedger, ReportsShapeFaultsWithTheirPlaces) {
  // The reader matches variant names in this order and spelling, case-sensitively.
  const std::string event_types =
      "one of `hypothesis_declared`, `branch_proposed`, `branch_pruned_before_backtest`, "
      "`branch_measured`, `branch_selected`, `holdout_opened`, `branch_rejected`, "
      "`branch_canceled`";
  // Each case pairs a text with the exact message for the first fault the reader meets.
  struct Case {
    std::string text;
    std::string message;
  };
  // Scanning stops at the first fault. A missing field is reported where its object closes, so
  // "{}" gives column 2, and a wrong type is reported at the offending value, before any later
  // missing field. -1, 1.0 and 2^64 all fail as usize, and 2^64 is reported as floating point
  // because it is beyond the integer range. A declared field given twice is rejected, unlike the
  // repeated undeclared keys accepted above. In list form an event has 15 elements: 13 is too
  // short, and 16 leaves trailing characters.
  const Case cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"\xef\xbb\xbf{}", "expected value at line 1 column 1"},
      {"{}", "missing field `schema` at line 1 column 2"},
      {"{\"schema\":\"s\",\"header\":[\"m\",\"o\",\"d\",\"p\",\"c\",\"human\"],"
       "\"headerFingerprintSha256\":\"h\"}",
       "missing field `events` at line 1 column 83"},
      {"{\"header\":\"x\"}",
       "invalid type: string \"x\", expected struct ResearchLedgerHeaderInput at line 1 column 13"},
      {"{\"header\":[1]}", "invalid type: integer `1`, expected a string at line 1 column 12"},
      {"{\"events\":{}}", "invalid type: map, expected a sequence at line 1 column 10"},
      {"{\"events\":[{}]}", "missing field `sequence` at line 1 column 13"},
      {"{\"events\":[{\"metadata\":null}]}",
       "invalid type: null, expected a map at line 1 column 27"},
      {"{\"events\":[{\"metadata\":{\"a\":1}}]}",
       "invalid type: integer `1`, expected a string at line 1 column 29"},
      {"{\"events\":[{\"reason\":null,\"reason\":null}]}",
       "duplicate field `reason` at line 1 column 34"},
      {"{\"events\":[{\"sequence\":-1}]}",
       "invalid value: integer `-1`, expected usize at line 1 column 25"},
      {"{\"events\":[{\"sequence\":18446744073709551616}]}",
       "invalid type: floating point `1.8446744073709552e+19`, expected usize at line 1 column "
       "43"},
      {"{\"events\":[{\"sequence\":1.0}]}",
       "invalid type: floating point `1.0`, expected usize at line 1 column 26"},
      {"{\"events\":[{\"eventType\":\"Branch_Measured\"}]}",
       "unknown variant `Branch_Measured`, expected " + event_types + " at line 1 column 41"},
      {"{\"events\":[{\"eventType\":{\"branch_measured\":0}}]}",
       "invalid type: integer `0`, expected unit at line 1 column 44"},
      {"{\"events\":[{\"eventType\":{}}]}", "expected value at line 1 column 26"},
      {"{\"events\":[{\"actor\":\"deterministic_system_rule\"}]}",
       "unknown variant `deterministic_system_rule`, expected one of `human`, `agent`, `system` "
       "at line 1 column 47"},
      {"{\"events\":[{\"actor\":null}]}", "expected value at line 1 column 21"},
      {"{\"events\":[[1,\"p\",\"p\",\"e\",\"branch_measured\",\"t\",\"agent\",null,null,null,null,"
       "null,null]]}",
       "invalid length 13, expected struct ResearchLedgerEvent with 15 elements at line 1 column "
       "86"},
      {"{\"events\":[[1,\"p\",\"p\",\"e\",\"branch_measured\",\"t\",\"agent\",null,null,null,null,"
       "null,null,null,{},0]]}",
       "trailing characters at line 1 column 95"},
  };
  for (const Case& c : cases) {
    const auto read = read_research_evidence_ledger(c.text);
    ASSERT_FALSE(read.has_value()) << c.text;
    // Messages are compared in full, so a changed position or wording fails the case.
    EXPECT_EQ(read.error().text(), c.message) << c.text;
  }
}

TEST(ParseLedger, ReadsThenVerifies) {
  const ResearchEvidenceLedger ledger = sample_ledger();
  const std::string text = research_ledger_snapshot_text(ledger);
  // The snapshot text has no line breaks, so the appended "x" sits at column text.size() + 1. A
  // 500-byte text would give column 501. Read failures come wrapped in the "Research ledger JSON
  // failed: " prefix.
  EXPECT_EQ(parse_evidence_ledger(text + "x"),
            engine_failure("Research ledger JSON failed: trailing characters at line 1 column " +
                           std::to_string(text.size() + 1)));
  // An empty hypothesis ID reads fine and fails only in verification. Its message therefore comes
  // without the JSON prefix.
  EXPECT_EQ(parse_evidence_ledger(
                replace_first(text, "\"hypothesisId\":\"H1\"", "\"hypothesisId\":\"\"")),
            engine_failure("Research ledger hypothesis ID is empty or too long."));
  // The unedited text reads and verifies to the original ledger.
  EXPECT_EQ(parse_evidence_ledger(text), ledger);
}

}  // namespace
}  // namespace quorvane
