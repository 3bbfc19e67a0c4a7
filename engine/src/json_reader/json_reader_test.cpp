/*
 * Tests for the JSON reader, run against the library's public readers. Tables of texts go through
 * the value-tree reader, the stored-document reader and the skip rule, and each result is compared
 * as canonical text or as error text with its position. The other tests check number classes,
 * float rounding against std::from_chars, the quoted-text and expected-names forms, and a round
 * trip through the canonical writer. They also check that a document's tree survives moves, and
 * that the typed nesting budget gives levels back. Shared helpers build long inputs and turn each
 * read into one comparable string.
 */
#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "canonical_json/canonical_json.h"
#include "json_reader/json_reader.h"

namespace quorvane {
namespace {

// Concatenates `count` copies of `piece`; a count of 0 gives the empty string. The reserve keeps
// million-byte inputs from growing step by step.
std::string repeated(std::string_view piece, std::size_t count) {
  std::string out;
  out.reserve(piece.size() * count);
  for (std::size_t i = 0; i < count; ++i) out += piece;
  return out;
}

// `depth` opening brackets then `depth` closing ones, e.g. 3 gives "[[[]]]". Under the value
// reader such a text takes `depth` nesting levels at its deepest point.
std::string nested_lists(std::size_t depth) { return repeated("[", depth) + repeated("]", depth); }

// How a case's text is read: into a value tree, or skipped by the skip rule.
enum class Read { Value, Skip };

// One table row: how to read `text`, and the single string the read must produce.
struct Case {
  Read read;
  std::string text;
  std::string expected;  // the value's canonical text, "skipped", or the error text
};

// Skip cases go through read_whole_json_text, so the whole-text rule follows skip_value and "[] x"
// fails with trailing characters. Value cases print canonical text, so the expected string is the
// canonical form: "-0" becomes "-0.0" and "1.50" becomes "1.5".
std::string outcome(const Case& c) {
  if (c.read == Read::Skip) {
    auto skipped = read_whole_json_text(c.text, [](JsonReader& r) { return r.skip_value(); });
    return skipped ? "skipped" : skipped.error().text();
  }
  auto value = read_json_document(c.text);
  return value ? canonical_json(*value) : value.error().text();
}

// The same text read as a stored document.
std::string document_outcome(const std::string& text) {
  // JsonDocument::read takes its bytes by value, so the test's text is passed as a new string. An
  // error gives the same text() form as the value reader, which keeps the two outcomes comparable.
  auto document = JsonDocument::read(text);
  return document ? canonical_json(document->root()) : document.error().text();
}

TEST(JsonReader, SyntaxMessagesAndPositions) {
  // Short names keep each table row on one or two lines.
  const Read V = Read::Value;
  const Read S = Read::Skip;
  // Skip rows expect different messages for some texts: "-" and "1." give "invalid number" rather
  // than an EOF error, and "[1,]" gives "expected value" rather than "trailing comma". In the
  // 128-object row, each "{\"a\":" is 5 bytes, so 127 of them fill 635 bytes. The 128th '{' is
  // then looked at with count 636, which gives column 636.
  const std::vector<Case> cases = {
      // Whole text, whitespace and positions.
      {V, "", "EOF while parsing a value at line 1 column 0"},
      {V, " \t\r\n", "EOF while parsing a value at line 2 column 0"},
      {V, "\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
      {V, "\f1", "expected value at line 1 column 1"},
      {V, "[1,\nx]", "expected value at line 2 column 1"},
      {V, "[1,\r\n  x]", "expected value at line 2 column 3"},
      {V, "\"a\r\"",
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 "
       "column 3"},
      {V, "1.\n", "invalid number at line 2 column 0"},
      {V, "tru\n", "expected ident at line 2 column 0"},
      {V, "{} \n", "{}"},
      {V, "1 x", "trailing characters at line 1 column 3"},
      {V, "{} {}", "trailing characters at line 1 column 4"},
      // Literals.
      {V, "nul", "EOF while parsing a value at line 1 column 3"},
      {V, "nulx", "expected ident at line 1 column 4"},
      {V, "nan", "expected ident at line 1 column 2"},
      {V, "[true,false,null]", "[true,false,null]"},
      // Numbers: form.
      {V, "01", "invalid number at line 1 column 2"},
      {V, "-", "EOF while parsing a value at line 1 column 1"},
      {V, "-a", "invalid number at line 1 column 2"},
      {V, "1.", "EOF while parsing a value at line 1 column 2"},
      {V, "1.a", "invalid number at line 1 column 3"},
      {V, "1e", "EOF while parsing a value at line 1 column 2"},
      {V, "1e+", "EOF while parsing a value at line 1 column 3"},
      {V, "1ea", "invalid number at line 1 column 3"},
      {V, "+1", "expected value at line 1 column 1"},
      {V, ".5", "expected value at line 1 column 1"},
      {V, "[12a]", "expected `,` or `]` at line 1 column 4"},
      // Numbers: classes and range.
      {V, "-0", "-0.0"},
      {V, "-0.0", "-0.0"},
      {V, "1e2", "100.0"},
      {V, "1.50", "1.5"},
      {V, "18446744073709551615", "18446744073709551615"},
      {V, "18446744073709551616", "1.8446744073709552e+19"},
      {V, "-9223372036854775808", "-9223372036854775808"},
      {V, "-9223372036854775809", "-9.223372036854776e+18"},
      {V, "0.1000000000000000055511151231257827021181583404541015625", "0.1"},
      {V, "1e400", "number out of range at line 1 column 5"},
      {V, "-1e400", "number out of range at line 1 column 6"},
      {V, "[" + repeated("9", 400) + "]", "number out of range at line 1 column 401"},
      {V, "5e-324", "5e-324"},
      {V, "2e-324", "0.0"},
      {V, "-1e-400", "-0.0"},
      {V, "1e99999999999", "number out of range at line 1 column 12"},
      {V, "1e+99999999999", "number out of range at line 1 column 13"},
      {V, "0.0e99999999999", "0.0"},
      {V, "-0e99999999999", "-0.0"},
      {V, "1e-99999999999", "0.0"},
      {V, "-1e-99999999999", "-0.0"},
      {V, "1e000000000000000000001", "10.0"},
      // Strings.
      {V, "\"a\tb\"",
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 "
       "column 3"},
      {V, "\"\\x\"", "invalid escape at line 1 column 3"},
      {V, "\"\\u12\"", "EOF while parsing a string at line 1 column 6"},
      {V, "\"\\u12G4\"", "invalid escape at line 1 column 7"},
      {V, "\"\\uD800\\uDC00\"", "\"\xF0\x90\x80\x80\""},
      {V, "\"\\ud83d\\ude00\\u00e9\\/\\b\\f\\n\\r\\t\\\"\\\\\\u0000\"",
       "\"\xF0\x9F\x98\x80\xC3\xA9/\\b\\f\\n\\r\\t\\\"\\\\\\u0000\""},
      {V, "\"\\uDC00\"", "lone leading surrogate in hex escape at line 1 column 7"},
      {V, "\"\\uD800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13"},
      {V, "\"\\uD800\"", "unexpected end of hex escape at line 1 column 8"},
      {V, "\"\\uD800\\n\"", "unexpected end of hex escape at line 1 column 9"},
      {V, "\"\\uD800", "EOF while parsing a string at line 1 column 7"},
      {V, "\"abc", "EOF while parsing a string at line 1 column 4"},
      {V, "\"\\", "EOF while parsing a string at line 1 column 2"},
      {V, "\"\xC3\"", "invalid unicode code point at line 1 column 3"},
      {V, "\"\xED\xA0\x80\"", "invalid unicode code point at line 1 column 5"},
      {V, "\"\xC3\\u00a9\"", "invalid unicode code point at line 1 column 9"},
      // Lists and objects.
      {V, "[", "EOF while parsing a list at line 1 column 1"},
      {V, "[ 1", "EOF while parsing a list at line 1 column 3"},
      {V, "[1,", "EOF while parsing a value at line 1 column 3"},
      {V, "[1,]", "trailing comma at line 1 column 4"},
      {V, "[1 2]", "expected `,` or `]` at line 1 column 4"},
      {V, "[,1]", "expected value at line 1 column 2"},
      {V, "{", "EOF while parsing an object at line 1 column 1"},
      {V, "{1:2}", "key must be a string at line 1 column 2"},
      {V, "{\"a\"", "EOF while parsing an object at line 1 column 4"},
      {V, "{\"a\" 1}", "expected `:` at line 1 column 6"},
      {V, "{\"a\":}", "expected value at line 1 column 6"},
      {V, "{\"a\":1,}", "trailing comma at line 1 column 8"},
      {V, "{\"a\":1,", "EOF while parsing a value at line 1 column 7"},
      {V, "{\"a\":1,2}", "key must be a string at line 1 column 8"},
      {V, "{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
      {V, "{\"a\":1", "EOF while parsing an object at line 1 column 6"},
      {V, "{\"b\":1,\"a\":[],\"b\":{\"c\":-2}}", "{\"a\":[],\"b\":{\"c\":-2}}"},
      // Nesting: at most 127 brackets open at once.
      {V, nested_lists(127), nested_lists(127)},
      {V, nested_lists(128), "recursion limit exceeded at line 1 column 128"},
      {V, repeated("{\"a\":", 127) + "1" + repeated("}", 127),
       repeated("{\"a\":", 127) + "1" + repeated("}", 127)},
      {V, repeated("{\"a\":", 128) + "1" + repeated("}", 128),
       "recursion limit exceeded at line 1 column 636"},
      {V, repeated("[", 1'000'000), "recursion limit exceeded at line 1 column 128"},
      // The skip rule: any depth, no UTF-8 or pairing test, numbers by form.
      {S, nested_lists(1000), "skipped"},
      {S, nested_lists(1'000'000), "skipped"},
      {S, repeated("{\"a\":[", 500'000) + repeated("]}", 500'000), "skipped"},
      {S, repeated("[", 1'000'000), "EOF while parsing a list at line 1 column 1000000"},
      {S, "[1e400, \"\\uDC00\", \"\\uD800x\", \"\xC3\", -0, {\"a\":1,\"a\":{}}]", "skipped"},
      {S, "01", "invalid number at line 1 column 2"},
      {S, "-", "invalid number at line 1 column 1"},
      {S, "-a", "invalid number at line 1 column 2"},
      {S, "1.", "invalid number at line 1 column 2"},
      {S, "1.a", "invalid number at line 1 column 3"},
      {S, "1e", "invalid number at line 1 column 2"},
      {S, "1e+a", "invalid number at line 1 column 4"},
      {S, "[nul]", "expected ident at line 1 column 5"},
      {S, "[\"\t\"]",
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 "
       "column 3"},
      {S, "\"\\q\"", "invalid escape at line 1 column 3"},
      {S, "\"\\u12G4\"", "invalid escape at line 1 column 7"},
      {S, "\"\\u12", "EOF while parsing a string at line 1 column 5"},
      {S, "[1,]", "expected value at line 1 column 4"},
      {S, "[1,", "EOF while parsing a value at line 1 column 3"},
      {S, "[1 2]", "expected `,` or `]` at line 1 column 4"},
      {S, "[1", "EOF while parsing a list at line 1 column 2"},
      {S, "{\"a\":1,}", "key must be a string at line 1 column 8"},
      {S, "{\"a\":1,", "EOF while parsing a value at line 1 column 7"},
      {S, "{\"a\":1 2}", "expected `,` or `}` at line 1 column 8"},
      {S, "{\"a\":1", "EOF while parsing an object at line 1 column 6"},
      {S, "{\"a\" 1}", "expected `:` at line 1 column 6"},
      {S, "{\"a\"", "EOF while parsing an object at line 1 column 4"},
      {S, "{1:2}", "key must be a string at line 1 column 2"},
      {S, "{", "EOF while parsing an object at line 1 column 1"},
      {S, "}", "expected value at line 1 column 1"},
      {S, "", "EOF while parsing a value at line 1 column 0"},
      {S, "[] x", "trailing characters at line 1 column 4"},
  };
  // Only the first 80 characters of a text are printed on failure, so the million-bracket rows
  // stay readable.
  for (const Case& c : cases) {
    EXPECT_EQ(outcome(c), c.expected) << c.text.substr(0, 80);
    // Only value rows are repeated through JsonDocument; skip rows have no tree to compare.
    if (c.read == V) {
      EXPECT_EQ(document_outcome(c.text), c.expected) << c.text.substr(0, 80);
    }
  }
}

// Calls read_number directly on a text with no whitespace. The expected kinds follow the class
// rules: "-0" is a float, and 2^64 overflows into the float class.
TEST(JsonReader, NumberClasses) {
  struct NumberCase {
    std::string_view text;
    JsonNumber::Kind kind;
  };
  const NumberCase cases[] = {
      {"0", JsonNumber::Kind::Unsigned},  {"18446744073709551615", JsonNumber::Kind::Unsigned},
      {"-1", JsonNumber::Kind::Negative}, {"-9223372036854775808", JsonNumber::Kind::Negative},
      {"-0", JsonNumber::Kind::Float},    {"1.0", JsonNumber::Kind::Float},
      {"1e0", JsonNumber::Kind::Float},   {"18446744073709551616", JsonNumber::Kind::Float},
  };
  for (const NumberCase& c : cases) {
    JsonReader reader(c.text);
    auto number = reader.read_number();
    ASSERT_TRUE(number) << c.text;
    EXPECT_EQ(number->kind, c.kind) << c.text;
    // at_end shows that the number rule consumed the whole text and stopped at nothing early.
    EXPECT_TRUE(reader.at_end()) << c.text;
  }
}

// Floats read by the number rule are the nearest doubles: compared bit for bit
// with std::from_chars over numbers of every digit count and exponent size.
TEST(JsonReader, FloatsAreTheNearestDoubles) {
  // Fixed texts that sit at or near rounding boundaries and range limits come first; the generated
  // texts are appended after them.
  std::vector<std::string> texts = {"9007199254740992.0",
                                    "9007199254740993.0",
                                    "9007199254740995e0",
                                    "1e22",
                                    "1e23",
                                    "123456789e-22",
                                    "0.1e-22",
                                    "4.9406564584124654e-324",
                                    "2.2250738585072011e-308",
                                    "1.7976931348623157e308",
                                    "0.30000000000000004",
                                    "1e-5"};
  // A fixed seed, so every run generates the same 20000 texts.
  std::uint64_t x = 0x243F6A8885A308D3ULL;
  // Updates the captured state in place with three shift-xor steps and returns the new state.
  const auto next = [&x]() {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    return x;
  };
  for (int i = 0; i < 20000; ++i) {
    // Shifting by 0..63 bits gives integers of 1 to 20 digits. std::to_string gives no sign and no
    // leading zeros except for "0", so every text passes the number rule.
    std::string text = std::to_string(next() >> (next() % 64));
    // The point goes after the first digit at the earliest. It can land at the very end, as in
    // "12.".
    if (next() % 2) text.insert(1 + next() % text.size(), ".");
    // "12." is not a valid number, so a trailing point gets a zero digit: "12.0".
    if (text.back() == '.') text += '0';
    // The exponent is drawn from -40..39.
    if (next() % 2) text += "e" + std::to_string(static_cast<int>(next() % 80) - 40);
    texts.push_back(text);
  }
  for (const std::string& text : texts) {
    JsonReader reader(text);
    auto number = reader.read_number();
    ASSERT_TRUE(number) << text;
    double expected = 0.0;
    // std::from_chars in its default general format gives the reference double for the same text.
    std::from_chars(text.data(), text.data() + text.size(), expected);
    // The generated texts have no minus sign, so only the Unsigned and Float kinds can occur. The
    // bit comparison also tells the signs of zero apart.
    const double read = number->kind == JsonNumber::Kind::Float
                            ? number->float_value
                            : static_cast<double>(number->unsigned_value);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(read), std::bit_cast<std::uint64_t>(expected)) << text;
  }
}

TEST(JsonReader, QuotedTextForm) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain 'text' é \xF0\x9F\x98\x80", "\"plain 'text' é \xF0\x9F\x98\x80\""},
      {std::string("\\\"\t\r\n\0", 6), "\"\\\\\\\"\\t\\r\\n\\0\""},
      {"\x01\x08\x0C\x1F\x7F", "\"\\u{1}\\u{8}\\u{c}\\u{1f}\\u{7f}\""},
      {"\xC2\x85\xC2\xA0\xC2\xAD", "\"\\u{85}\\u{a0}\\u{ad}\""},
      {"\xE2\x80\x8B\xE2\x80\xA8\xE2\x80\xAF\xE3\x80\x80\xEF\xBB\xBF",
       "\"\\u{200b}\\u{2028}\\u{202f}\\u{3000}\\u{feff}\""},
      {"\xF3\xA0\x80\x81\xEE\x80\x80\xCC\x81", "\"\\u{e0001}\xEE\x80\x80\xCC\x81\""},
  };
  for (const auto& [text, quoted] : cases) EXPECT_EQ(quoted_text_form(text), quoted);
}

// Spans of the first one, two, then all three names cover each of the three forms.
TEST(JsonReader, ExpectedNamesText) {
  const std::string_view names[] = {"a", "b", "c"};
  EXPECT_EQ(expected_names_text(std::span(names, 1)), "`a`");
  EXPECT_EQ(expected_names_text(std::span(names, 2)), "`a` or `b`");
  EXPECT_EQ(expected_names_text(names), "one of `a`, `b`, `c`");
}

// Builds a tree with edge values: the largest u64, the smallest i64, -0.0, the smallest subnormal,
// a text with control characters, and an empty key. The canonical text must read back equal both
// as a tree and as text.
TEST(JsonValueReader, ReadsBackWhatTheCanonicalWriterWrote) {
  JsonObject inner;
  inner.insert("text", JsonValue::text("line\nquote\" tab\t \x01 é"));
  inner.insert("", JsonValue::null());
  JsonObject root;
  root.insert("unsigned", JsonValue::unsigned_int(18446744073709551615ULL));
  root.insert("signed", JsonValue::signed_int(-9223372036854775807LL - 1));
  root.insert("floats",
              JsonValue::list({JsonValue::float_number(-0.0), JsonValue::float_number(1e16),
                               JsonValue::float_number(5e-324), JsonValue::float_number(0.1)}));
  root.insert("flags", JsonValue::list({JsonValue::boolean(true), JsonValue::boolean(false)}));
  root.insert("inner", JsonValue::object(inner));
  const JsonValue value = JsonValue::object(root);

  const std::string text = canonical_json(value);
  auto read = read_json_document(text);
  ASSERT_TRUE(read) << read.error().text();
  EXPECT_EQ(*read, value);
  EXPECT_EQ(canonical_json(*read), text);
  // -0.0 stays a float with its sign.
  const double* negative_zero = read->if_object()->find("floats")->if_list()->front().if_float();
  ASSERT_NE(negative_zero, nullptr);
  EXPECT_TRUE(std::signbit(*negative_zero));
}

// Texts and keys with and without escapes (escaped texts side by side, which
// the document decodes in place), short and long, repeated keys: the
// document's tree equals the owned tree, survives a move of the document, and
// a copy of it stays whole after the document is gone.
TEST(JsonDocument, HoldsTheTreeThatTheValueReaderReads) {
  // "short" appears twice, so its last value, a list, must be kept. The list holds escaped texts
  // side by side to exercise in-place decoding, and the keys include both escaped and unescaped
  // long ones.
  const std::string text =
      R"({"a long key without escapes":"a text without escapes, long enough",)"
      R"("short":"x","":"","esc\u0061ped key, long enough":"line\nbreak","b":[1,-2,0.5],)"
      R"("short":["last","caf\u00e9","\ud83d\ude00\"q\""],)"
      R"("z":{"a long nested key, unescaped":"v"}})";
  // The owned tree from the value reader is the reference the document is compared with.
  const auto owned = read_json_document(text);
  ASSERT_TRUE(owned) << owned.error().text();
  auto read = JsonDocument::read(text);
  ASSERT_TRUE(read) << read.error().text();
  // The document is moved out of the result before any comparison, so the tree's views must stay
  // valid across a move. They can because the bytes are held on the heap.
  JsonDocument document = std::move(*read);
  EXPECT_EQ(document.root(), *owned);
  EXPECT_EQ(canonical_json(document.root()), canonical_json(*owned));
  EXPECT_EQ(*document.root().if_object()->find("escaped key, long enough")->if_text(),
            "line\nbreak");

  // The copy is taken from a further-moved document inside the block, and that document is
  // destroyed at the block's end. The later comparison then passes only if the copy owns all its
  // texts.
  std::optional<JsonValue> copy;
  {
    const JsonDocument moved = std::move(document);
    copy = moved.root();
  }
  EXPECT_EQ(*copy, *owned);
}

// A list reader that reads lists of itself, to show the nesting budget under
// typed reading.
JsonReadResult<std::size_t> read_nested(JsonReader& reader) {
  // The same steps as read_json_list: open, take elements, give the level back, then close. Each
  // element must itself be a list, so "[]" gives depth 1 and "[[]]" gives 2.
  if (auto opened = open_json_list(reader); !opened) return std::unexpected(opened.error());
  std::size_t depth = 1;
  for (bool first = true;; first = false) {
    auto more = next_json_list_element(reader, first);
    if (!more) return std::unexpected(more.error());
    if (!*more) break;
    auto inner = read_nested(reader);
    // An inner error is returned unchanged with its position.
    if (!inner) return inner;
    depth = std::max(depth, *inner + 1);
  }
  // Giving the level back before the closing step follows read_json_list's order.
  reader.leave_nesting();
  if (auto closed = close_json_list(reader); !closed) return std::unexpected(closed.error());
  return depth;
}

// With 127 brackets the deepest list is reported as depth 127; the 128th '[' finds no level left
// and fails at column 128.
TEST(JsonReader, TypedNestingBudget) {
  auto ok = read_whole_json_text(nested_lists(127), read_nested);
  ASSERT_TRUE(ok);
  EXPECT_EQ(*ok, 127U);
  auto too_deep = read_whole_json_text(nested_lists(128), read_nested);
  ASSERT_FALSE(too_deep);
  EXPECT_EQ(too_deep.error().text(), "recursion limit exceeded at line 1 column 128");
  // Levels are given back: many lists side by side never run out.
  auto wide = read_whole_json_text("[" + repeated("[[]],", 500) + "[]]", read_nested);
  EXPECT_TRUE(wide);
}

}  // namespace
}  // namespace quorvane
