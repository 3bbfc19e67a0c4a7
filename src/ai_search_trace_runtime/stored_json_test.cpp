/*
 * Tests the stored-JSON helpers and the checks built on them: the bounded file reader, the
 * sensitive-key walk and its key normalizer, the field readers, member projection with its
 * fingerprint, the native enum parsers and store fingerprint verification. Each result is turned
 * into one string, either the value as text or the failure text, so a case is a single equality
 * check. File cases build what sits at the path inside a fresh temporary folder. The FailingReads
 * fake file system injects platform errors that real files cannot easily produce.
 */
#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ai_search_trace_runtime/ai_search_trace_runtime.h"
#include "json_reader/json_reader.h"
#include "platform/testing/platform_testing.h"

namespace quorvane {
namespace {

// Every failure text below starts with this label, because each reader puts it at the front of its
// messages.
constexpr std::string_view kLabel = "test store";
// The reader gives this one text for a missing-by-kind path, a non-regular file and an oversized
// file, so many cases share it.
constexpr std::string_view kSizeBound = "test store is missing or exceeds its size bound.";

// On a bad input this records a non-fatal failure with the reader's text and returns a default
// JsonValue, so the remaining cases still run.
JsonValue parse(std::string_view text) {
  auto value = read_json_document(text);
  EXPECT_TRUE(value) << text << ": " << value.error().text();
  return value ? std::move(*value) : JsonValue();
}

// "" for success, else the failure text.
template <class T>
std::string message_of(const RuntimeResult<T>& result) {
  // Success maps to the empty string, so a case that expects the reader to succeed writes "" as
  // its expected text.
  return result ? std::string() : result.error();
}

// ---------------------------------------------------------------------------
// read_bounded_json_file

TEST(ReadBoundedJsonFile, MapsEveryOutcomeOfTheFileOntoItsText) {
  // make gets the temporary root as well as the path, so link cases can place their target next to
  // the link.
  struct Case {
    std::string name;
    std::function<void(const std::string& path, const std::string& root)> make;
    std::string expected;  // "" when the file is read
  };
  // The bytes are captured by value, because the returned maker runs later, inside the case loop.
  const auto file = [](std::string bytes) {
    return [bytes](const std::string& path, const std::string&) { write_test_file(path, bytes); };
  };
  // Creates the target as "target" under the root with make_target, then a symbolic link at the
  // store path, so each such case goes through the link-following inspection.
  const auto link_to = [](std::function<void(const std::string&)> make_target) {
    return [make_target](const std::string& path, const std::string& root) {
      const std::string target = join_path(root, "target");
      make_target(target);
      make_test_symbolic_link(target, path);
    };
  };
  // "{}" plus limit-minus-two spaces is exactly kStoredFileByteLimit bytes, and trailing
  // whitespace is valid JSON, so it must be read; one more space makes it one byte over and it
  // must get the size-bound text.
  const std::string exactly_at_bound = "{}" + std::string(kStoredFileByteLimit - 2, ' ');
  // Failures show where the reader stopped: missing paths and dangling links fail at inspection
  // with the platform text, non-regular files get the size-bound text without a read, and bad JSON
  // carries the parser's text with line and column. Nesting is accepted up to 127 levels and fails
  // at column 128, even when the input is 16 MiB of brackets.
  const Case cases[] = {
      {"missing", [](const std::string&, const std::string&) {},
       "Unable to inspect test store: No such file or directory"},
      {"dangling link", link_to([](const std::string&) {}),
       "Unable to inspect test store: No such file or directory"},
      {"folder", [](const std::string& path, const std::string&) { make_test_folder(path); },
       std::string(kSizeBound)},
      {"link to a folder", link_to(make_test_folder), std::string(kSizeBound)},
      {"named pipe",
       [](const std::string& path, const std::string&) { make_test_named_pipe(path); },
       std::string(kSizeBound)},
      {"link to a device",
       [](const std::string& path, const std::string&) {
         // Reading /dev/zero never ends, so this case passes only if the reader follows the link,
         // sees a device and refuses it before any read.
         make_test_symbolic_link("/dev/zero", path);
       },
       std::string(kSizeBound)},
      {"exactly 64 MiB", file(exactly_at_bound), ""},
      {"64 MiB and one byte", file(exactly_at_bound + " "), std::string(kSizeBound)},
      {"link to a valid store",
       link_to([](const std::string& target) { write_test_file(target, R"({"schema":"s"})"); }),
       ""},
      {"trailing line breaks", file("{}\r\n\n\t "), ""},
      {"empty", file(""),
       "test store contains invalid JSON: EOF while parsing a value at line 1 column 0"},
      {"byte-order mark", file("\xEF\xBB\xBF{}"),
       "test store contains invalid JSON: expected value at line 1 column 1"},
      {"trailing text", file("{}\n x"),
       "test store contains invalid JSON: trailing characters at line 2 column 2"},
      {"comment", file("{} // note"),
       "test store contains invalid JSON: trailing characters at line 1 column 4"},
      {"127 levels", file(std::string(127, '[') + std::string(127, ']')), ""},
      {"128 levels", file(std::string(128, '[') + std::string(128, ']')),
       "test store contains invalid JSON: recursion limit exceeded at line 1 column 128"},
      {"16 MiB of brackets", file(std::string(16 << 20, '[')),
       "test store contains invalid JSON: recursion limit exceeded at line 1 column 128"},
  };
  // A new folder for each case keeps files left by one case from changing the next one's outcome.
  for (const Case& c : cases) {
    TemporaryFolder root;
    const std::string path = join_path(root.path(), "store.json");
    c.make(path, root.path());
    EXPECT_EQ(message_of(read_bounded_json_file(path, kLabel)), c.expected) << c.name;
  }
}

// The file has "b" first and repeats "a", and the expected tree lists "a" first with its last
// value, so the comparison does not depend on members' written order and only the last repeat
// survives.
TEST(ReadBoundedJsonFile, ReturnsTheValueTreeWithTheLastOfRepeatedKeys) {
  TemporaryFolder root;
  const std::string path = join_path(root.path(), "store.json");
  write_test_file(path, R"({"b":[1,-1,1.0],"a":1,"a":"last"})");
  const auto store = read_bounded_json_file(path, kLabel);
  // ASSERT stops the test here, so store is never dereferenced when the read failed.
  ASSERT_TRUE(store) << store.error();
  EXPECT_EQ(store->root(), parse(R"({"a":"last","b":[1,-1,1.0]})"));
}

// Inspects as a small regular file and fails or refuses the read.
class FailingReads final : public FileSystem {
 public:
  // With no inspect error, inspect reports a regular file of 2 bytes, which is under the bound, so
  // the reader goes on to read_file and meets read_error.
  FailingReads(std::optional<FileError> inspect_error, FileError read_error)
      : inspect_error_(std::move(inspect_error)), read_error_(std::move(read_error)) {}
  FileResult<FileStatus> inspect(const std::string&) const override {
    if (inspect_error_) return std::unexpected(*inspect_error_);
    return FileStatus{FileKind::RegularFile, 2};
  }
  FileResult<std::string> read_file(const std::string&, std::uint64_t) const override {
    return std::unexpected(read_error_);
  }
  FileResult<std::vector<FolderEntry>> list_folder(const std::string&) const override {
    return std::unexpected(read_error_);
  }

 private:
  std::optional<FileError> inspect_error_;
  FileError read_error_;
};

// Inspection failures take priority over read failures, a non-zero read code keeps the platform
// text, and code 0 becomes the size-bound text.
TEST(ReadBoundedJsonFile, PassesOnThePlatformsErrors) {
  const FileError denied{EACCES, "Permission denied"};
  // The file layer refuses a file that grew past the bound or was replaced by
  // something else after it was inspected.
  const FileError grew{0, "file exceeds 67108864 bytes"};
  // Both calls would fail here, but only the inspection text appears because the reader returns
  // before reading.
  EXPECT_EQ(message_of(read_bounded_json_file("s", kLabel, FailingReads(denied, denied))),
            "Unable to inspect test store: Permission denied");
  EXPECT_EQ(message_of(read_bounded_json_file("s", kLabel, FailingReads(std::nullopt, denied))),
            "Unable to read test store: Permission denied");
  EXPECT_EQ(message_of(read_bounded_json_file("s", kLabel, FailingReads(std::nullopt, grew))),
            kSizeBound);
}

// ---------------------------------------------------------------------------
// reject_sensitive_fields

TEST(RejectSensitiveFields, StopsAtTheFirstSensitiveKeyInWalkOrder) {
  struct Case {
    std::string document;
    std::string path_and_key;  // "" when the document passes
  };
  // The expected paths show that members are visited in key order, not in written order: "a" comes
  // before "b" and "password", so the nested key is reported first. Keys are matched after the
  // separators are dropped and letters are lower-cased, and the JSON escape for the Kelvin sign
  // counts as "k", yet the reported path keeps the key exactly as written. Values, longer keys and
  // other non-ASCII letters never match.
  const Case cases[] = {
      // Each member's value is walked before the next key.
      {R"({"password":1,"a":{"token":1}})", "$.a.token"},
      {R"({"records":[{"ok":1},{"Pass-Word":1}]})", "$.records[1].Pass-Word"},
      {R"([[{"list":[{"SECRET":1}]}]])", "$[0][0].list[0].SECRET"},
      {R"({"b":{"secret":1},"a":[{"endpoint":1}]})", "$.a[0].endpoint"},
      {"{\"to\\u212Aen\":1}",
       "$.to\xE2\x84\xAA"
       "en"},
      {R"({"__session-TOKEN__":1})", "$.__session-TOKEN__"},
      {R"({"Bearer":null})", "$.Bearer"},
      {R"({"a":{"Authorization":{}}})", "$.a.Authorization"},
      // Only whole keys, never values; a repeated key counts with its last value.
      {R"({"a":"token","tokenId":1,"accessToken":1,"tokens":1,"bearerToken":1})", ""},
      {R"({"a":{"token":1},"a":{}})", ""},
      {"{\"\\u0130token\":1,\"t\xC3\xB6ken\":1}", ""},
  };
  for (const Case& c : cases) {
    const JsonValue document = parse(c.document);
    // Without a profile argument the message ends with the AI search compiler suffix; the last
    // check passes a start path of "$.store" and the Program profile to show both parts change.
    const std::string expected =
        c.path_and_key.empty()
            ? ""
            : "Sensitive field " + c.path_and_key + " cannot enter the AI search compiler.";
    EXPECT_EQ(message_of(reject_sensitive_fields(document, "$")), expected) << c.document;
  }
  EXPECT_EQ(message_of(reject_sensitive_fields(parse(R"({"x":{"password":1}})"), "$.store",
                                               kProgramCompilerProfile)),
            "Sensitive field $.store.x.password cannot enter the Program compiler.");
}

// Separators are removed wherever they occur, so "Session_Token-ID" becomes "sessiontokenid",
// which is longer than "sessiontoken" and so matches none of the names.
TEST(NormalizeSensitiveKey, RemovesSeparatorsThenLowerCasesLettersAndTheKelvinSign) {
  EXPECT_EQ(normalize_sensitive_key("Session_Token-ID"), "sessiontokenid");
  EXPECT_EQ(normalize_sensitive_key("TO\xE2\x84\xAA"
                                    "EN"),
            "token");
  // Characters whose lower case is not ASCII can never match; they are kept.
  EXPECT_EQ(normalize_sensitive_key("\xC4\xB0x\xC3\x96"), "\xC4\xB0x\xC3\x96");
}

// ---------------------------------------------------------------------------
// Field readers

// A member text ("" for no member) and the outcome of reading it: the value
// read, as text, or the failure.
struct ReaderCase {
  std::string member;
  std::string expected;
};

// Reads member "k" of {"k": member}, or of {} for no member, with `read`.
template <class Read>
void expect_reader_cases(const char* name, Read read, std::initializer_list<ReaderCase> cases) {
  for (const ReaderCase& c : cases) {
    // An empty member text builds "{}", which tests the missing-key text; otherwise the text is
    // placed as the value, for example "1" gives {"k":1}.
    const JsonValue parent = parse(c.member.empty() ? "{}" : "{\"k\":" + c.member + "}");
    EXPECT_EQ(read(parent), c.expected) << name << " " << c.member;
  }
}

// One describe per result type renders a value or the error as text; an absent optional renders as
// "(null)" so null can be told from a string value.
std::string describe(const RuntimeResult<std::string>& r) { return r ? *r : r.error(); }
std::string describe(const RuntimeResult<std::uint64_t>& r) {
  return r ? std::to_string(*r) : r.error();
}
std::string describe(const RuntimeResult<bool>& r) {
  return r ? (*r ? "true" : "false") : r.error();
}
std::string describe(const RuntimeResult<std::optional<std::string>>& r) {
  return r ? r->value_or("(null)") : r.error();
}

TEST(FieldReaders, ReadTheMemberOrNameTheBrokenRule) {
  // 4096 bytes is accepted and 4097 is rejected. Empty text, whitespace-only text and leading or
  // trailing whitespace, including a newline and a non-breaking space, are all rejected with the
  // same text as non-strings and null.
  const std::string bytes_4096(4096, 'x');
  const std::string missing = "test store is missing k.";
  const std::string bounded = "test store.k must be a bounded non-empty string.";
  expect_reader_cases(
      "bounded",
      [](const JsonValue& p) { return describe(require_bounded_string(p, "k", kLabel)); },
      {{R"("a b")", "a b"},
       {'"' + bytes_4096 + '"', bytes_4096},
       {'"' + bytes_4096 + "x\"", bounded},
       {R"("")", bounded},
       {R"("   ")", bounded},
       {R"(" a")", bounded},
       {R"("a\n")", bounded},
       {R"("a\u00a0")", bounded},
       {"1", bounded},
       {"null", bounded},
       {"", missing}});
  // Null is allowed here, but an empty string is still rejected, with a text naming both permitted
  // forms.
  expect_reader_cases(
      "nullable",
      [](const JsonValue& p) { return describe(require_nullable_bounded_string(p, "k", kLabel)); },
      {{"null", "(null)"},
       {R"("a")", "a"},
       {R"("")", "test store.k must be null or a bounded string."},
       {"false", "test store.k must be null or a bounded string."},
       {"", missing}});
  expect_reader_cases(
      "boolean", [](const JsonValue& p) { return describe(require_boolean(p, "k", kLabel)); },
      {{"false", "false"}, {R"("true")", "test store.k must be boolean."}, {"", missing}});
  const std::string unsigned_rule = "test store.k must be an unsigned integer.";
  // The full unsigned 64-bit range is accepted, and one past its top fails. So do 3.0, 1e2 and -0,
  // although their values are whole, so the way the number is written decides.
  expect_reader_cases(
      "unsigned",
      [](const JsonValue& p) { return describe(require_unsigned_integer(p, "k", kLabel)); },
      {{"0", "0"},
       {"18446744073709551615", "18446744073709551615"},
       {"18446744073709551616", unsigned_rule},
       {"3.0", unsigned_rule},
       {"1e2", unsigned_rule},
       {"-0", unsigned_rule},
       {"-1", unsigned_rule},
       {R"("1")", unsigned_rule},
       {"", missing}});
  const std::string lower(64, 'a');
  const std::string upper(64, 'A');
  // The message depends on the profile. Exactly 64 lowercase characters pass, while upper case, 63
  // and 65 characters fail. " " gets the bounded-string text, so the string rule is checked before
  // the hash rule.
  for (const auto& [profile, message] :
       {std::pair{kAiSearchCompilerProfile,
                  "AI search compiler test store.k must be lowercase SHA-256."},
        std::pair{kProgramCompilerProfile, "test store.k must be one lowercase SHA-256."}}) {
    expect_reader_cases("sha256",
                        [profile](const JsonValue& p) {
                          return describe(require_lowercase_sha256(p, "k", kLabel, profile));
                        },
                        {{'"' + lower + '"', lower},
                         {'"' + upper + '"', message},
                         {'"' + lower.substr(1) + '"', message},
                         {'"' + lower + "a\"", message},
                         {R"(" ")", bounded},
                         {"", missing}});
  }
}

// A parent that is not an object gives the same missing text as an absent key. A present null is
// returned as a value, not treated as missing.
TEST(FieldReaders, LookTheKeyUpInTheParent) {
  // A parent that is not an object has no members.
  for (const char* parent : {"[]", "null", R"("k")"}) {
    EXPECT_EQ(message_of(require_field(parse(parent), "k", kLabel)), "test store is missing k.");
  }
  const JsonValue parent = parse(R"({"n":null,"l":[1],"o":{}})");
  EXPECT_TRUE(require_field(parent, "n", kLabel).value()->is_null());
  EXPECT_EQ(require_array(parent, "l", kLabel).value()->size(), 1u);
  EXPECT_EQ(message_of(require_array(parent, "o", kLabel)), "test store.o must be an array.");

  // The schema must equal the expected text exactly. A trailing space fails the bounded-string
  // rule before the comparison.
  const auto schema = [](const char* document) {
    return message_of(require_schema(parse(document), "s.v1", kLabel));
  };
  EXPECT_EQ(schema(R"({"schema":"s.v1"})"), "");
  EXPECT_EQ(schema(R"({"schema":"s.v2"})"), "test store schema is unsupported.");
  EXPECT_EQ(schema(R"({"schema":"s.v1 "})"),
            "test store.schema must be a bounded non-empty string.");
  EXPECT_EQ(schema("{}"), "test store is missing schema.");
}

// "b" is listed twice but copied once, and "extra" is dropped. The fingerprint helper must agree
// with fingerprinting the projection. With several keys missing, the first missing key in list
// order is named.
TEST(ProjectRequiredFields, CopiesTheListedMembersAndFingerprintsThem) {
  const std::string_view keys[] = {"b", "n", "a", "b"};
  const JsonValue value = parse(R"({"a":{"x":[1]},"b":2,"n":null,"extra":true})");
  const auto projected = project_required_fields(value, keys, kLabel);
  ASSERT_TRUE(projected) << projected.error();
  EXPECT_EQ(*projected, parse(R"({"a":{"x":[1]},"b":2,"n":null})"));
  EXPECT_EQ(projected_fingerprint(value, keys, kLabel), sorted_key_fingerprint(*projected));

  const std::string_view missing_keys[] = {"a", "y", "z"};
  EXPECT_EQ(message_of(project_required_fields(value, missing_keys, kLabel)),
            "test store is missing y.");
  EXPECT_EQ(message_of(projected_fingerprint(value, missing_keys, kLabel)),
            "test store is missing y.");
  EXPECT_EQ(message_of(project_required_fields(parse("[]"), keys, kLabel)),
            "test store must be an object.");
  EXPECT_EQ(message_of(projected_fingerprint(parse("1"), keys, kLabel)),
            "test store must be an object.");
}

// Parsing matches the whole text with exact case and no trimming, so "Agent", " human" and the
// prefix "prune" are rejected.
TEST(NativeParsers, AcceptExactlyTheVariantTexts) {
  EXPECT_EQ(parse_native_actor("agent"), AiSearchActor::Agent);
  EXPECT_EQ(parse_native_actor("human"), AiSearchActor::Human);
  EXPECT_EQ(parse_native_actor("deterministic_system_rule"),
            AiSearchActor::DeterministicSystemRule);
  EXPECT_EQ(parse_native_disposition("measure"), AiSearchBranchDisposition::Measure);
  EXPECT_EQ(parse_native_disposition("prune_before_backtest"),
            AiSearchBranchDisposition::PruneBeforeBacktest);
  for (const char* text : {"Agent", " human", "system"}) {
    EXPECT_EQ(message_of(parse_native_actor(text)),
              "Native research actor " + std::string(text) + " is unsupported.");
  }
  for (const char* text : {"Measure", "prune"}) {
    EXPECT_EQ(message_of(parse_native_disposition(text)),
              "Native research branch disposition " + std::string(text) + " is unsupported.");
  }
}

// ---------------------------------------------------------------------------
// Store fingerprints

// A store text whose storeFingerprintSha256 holds `fingerprint`.
std::string store_text(std::string_view records, std::string_view fingerprint) {
  // "extra" and the stored fingerprint sit beside schema, version and records, and the matching
  // cases show both are left out of the fingerprinted content.
  return R"({"schema":"s","version":1,"records":)" + std::string(records) +
         R"(,"extra":[],"storeFingerprintSha256":")" + std::string(fingerprint) + "\"}";
}

TEST(VerifyStoreFingerprint, ComparesTheFingerprintOfSchemaVersionAndRecords) {
  const std::string fingerprint =
      sorted_key_fingerprint(parse(R"({"records":[{"a":1.5}],"schema":"s","version":1})"));
  std::string upper = fingerprint;
  // The cast to unsigned char keeps std::toupper defined for every char value.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::string mismatch = "test store fingerprint does not match its content.";

  struct Case {
    std::string store;
    std::string expected;
  };
  const Case cases[] = {
      {store_text(R"([{"a":1.5}])", fingerprint), ""},
      // The fingerprint is of the value tree: notation and whitespace do not
      // count, the number kind does.
      {store_text(R"([ { "a" : 1.50 } ])", fingerprint), ""},
      {store_text(R"([{"a":15e-1}])", fingerprint), ""},
      {store_text(R"([{"a":2}])", fingerprint), mismatch},
      {store_text(R"([{"a":1.5,"b":null}])", fingerprint), mismatch},
      // The stored text is read after the fingerprint is computed.
      {store_text(R"([{"a":1.5}])", upper),
       "AI search compiler test store.storeFingerprintSha256 must be lowercase SHA-256."},
      {R"({"schema":"s","version":1,"storeFingerprintSha256":"x"})",
       "test store is missing records."},
      {R"([])", "test store must be an object."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(message_of(verify_store_fingerprint(parse(c.store), kLabel)), c.expected) << c.store;
  }
  // An integer and a decimal with the same value give different fingerprints.
  EXPECT_NE(sorted_key_fingerprint(parse("1")), sorted_key_fingerprint(parse("1.0")));
}

}  // namespace
}  // namespace quorvane
