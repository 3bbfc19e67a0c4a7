#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "json_reader/json_reader.h"

namespace quorvane {
namespace {

// A test-only enum and record that exercise every kind and option of the rule.
enum class Disposition { Measure, PruneBeforeBacktest };
constexpr std::string_view kDispositionTexts[] = {"measure", "prune_before_backtest"};
constexpr std::string_view kActorTexts[] = {"agent", "human", "deterministic_system_rule"};

JsonReadResult<Disposition> read_disposition(JsonReader& reader) {
  return read_json_enum<Disposition>(reader, kDispositionTexts);
}

struct Event {
  std::uint64_t sequence = 0;
  std::optional<std::string> reason;
  Disposition disposition = Disposition::Measure;
  std::uint8_t places = 0;
  std::vector<std::uint32_t> versions;
  JsonTextMap metadata;  // defaulted, last in record order
};

JsonReadResult<Event> read_event(JsonReader& reader) {
  static const RecordDescriptor<Event> descriptor{
      "Event",
      UndeclaredKeys::Reject,
      {
          {"sequence", FieldPresence::Required, read_into<&Event::sequence, read_json_u64>},
          {"reason", FieldPresence::Optional,
           read_into<&Event::reason, read_json_optional<read_json_text>>},
          {"disposition", FieldPresence::Required,
           read_into<&Event::disposition, read_disposition>},
          {"places", FieldPresence::Required, read_into<&Event::places, read_json_u8>},
          {"versions", FieldPresence::Required,
           read_into<&Event::versions, read_json_list<read_json_u32>>},
          {"metadata", FieldPresence::Defaulted, read_into<&Event::metadata, read_json_text_map>},
      }};
  return descriptor.read(reader);
}

// A record with no keys, which skips nothing.
struct Empty {};
JsonReadResult<Empty> read_empty(JsonReader& reader) {
  static const RecordDescriptor<Empty> descriptor{"Empty", UndeclaredKeys::Reject, {}};
  return descriptor.read(reader);
}

template <auto Read>
std::string error_text(std::string_view text) {
  auto read = read_whole_json_text(text, Read);
  return read ? "ok" : read.error().text();
}

TEST(RecordRule, ErrorsAndPositions) {
  const std::string list_of_5 = R"([1,null,"measure",2,[]])";
  const std::pair<std::string, std::string> cases[] = {
      {"{}", "missing field `sequence` at line 1 column 2"},
      {"{ }  ", "missing field `sequence` at line 1 column 3"},
      {R"({"sequence":1,"x" :2})",
       "unknown field `x`, expected one of `sequence`, `reason`, `disposition`, `places`, "
       "`versions`, `metadata` at line 1 column 18"},
      {R"({"x":1})",
       "unknown field `x`, expected one of `sequence`, `reason`, `disposition`, `places`, "
       "`versions`, `metadata` at line 1 column 4"},
      {R"({"Sequence":1})",
       "unknown field `Sequence`, expected one of `sequence`, `reason`, `disposition`, `places`, "
       "`versions`, `metadata` at line 1 column 11"},
      {R"({"reason":null,"reason":"a"})", "duplicate field `reason` at line 1 column 23"},
      {R"({"reason":null,"reason"  :"a"})", "duplicate field `reason` at line 1 column 25"},
      {R"({"sequence":1,"places":2,"disposition":"measure"})",
       "missing field `versions` at line 1 column 49"},
      {"null", "invalid type: null, expected struct Event at line 1 column 4"},
      {"7", "invalid type: integer `7`, expected struct Event at line 1 column 1"},
      {"\"a\\u0001\"",
       "invalid type: string \"a\\u{1}\", expected struct Event at line 1 column 9"},
      {"true", "invalid type: boolean `true`, expected struct Event at line 1 column 4"},
      {"", "EOF while parsing a value at line 1 column 0"},
      // Value kinds.
      {R"({"sequence":-1})", "invalid value: integer `-1`, expected u64 at line 1 column 14"},
      {R"({"sequence":18446744073709551616})",
       "invalid type: floating point `1.8446744073709552e+19`, expected u64 at line 1 column 32"},
      {R"({"sequence":-0})",
       "invalid type: floating point `-0.0`, expected u64 at line 1 column 14"},
      {R"({"sequence":1e2})",
       "invalid type: floating point `100.0`, expected u64 at line 1 column 15"},
      {R"({"sequence":"1"})", "invalid type: string \"1\", expected u64 at line 1 column 15"},
      {R"({"sequence":[1]})", "invalid type: sequence, expected u64 at line 1 column 12"},
      {R"({"sequence":{}})", "invalid type: map, expected u64 at line 1 column 12"},
      {R"({"sequence":01})", "invalid number at line 1 column 14"},
      {R"({"places":256})", "invalid value: integer `256`, expected u8 at line 1 column 13"},
      {R"({"places":12.0})",
       "invalid type: floating point `12.0`, expected u8 at line 1 column 14"},
      {R"({"versions":[4294967296]})",
       "invalid value: integer `4294967296`, expected u32 at line 1 column 23"},
      {R"({"versions":[null]})", "invalid type: null, expected u32 at line 1 column 17"},
      {R"({"versions":null})", "invalid type: null, expected a sequence at line 1 column 16"},
      {R"({"versions":[1,]})", "trailing comma at line 1 column 16"},
      {R"({"reason":false})",
       "invalid type: boolean `false`, expected a string at line 1 column 15"},
      {R"({"reason":nil})", "expected ident at line 1 column 12"},
      {R"({"metadata":null})", "invalid type: null, expected a map at line 1 column 16"},
      {R"({"metadata":{"a":1}})",
       "invalid type: integer `1`, expected a string at line 1 column 18"},
      {R"({"metadata":{"a":"1",}})", "trailing comma at line 1 column 22"},
      {R"({"metadata":[]})", "invalid type: sequence, expected a map at line 1 column 12"},
      {R"({"disposition":"Measure"})",
       "unknown variant `Measure`, expected `measure` or `prune_before_backtest` at line 1 "
       "column 24"},
      // Object syntax around members.
      {R"({"sequence":1,})", "trailing comma at line 1 column 15"},
      {R"({"sequence":1 "reason":null})", "expected `,` or `}` at line 1 column 15"},
      {R"({"sequence":1)", "EOF while parsing an object at line 1 column 13"},
      {R"({"sequence":1,)", "EOF while parsing a value at line 1 column 14"},
      {R"({"sequence" 1})", "expected `:` at line 1 column 13"},
      {R"({1})", "key must be a string at line 1 column 2"},
      {"{", "EOF while parsing an object at line 1 column 1"},
      // List form.
      {"[]", "invalid length 0, expected struct Event with 6 elements at line 1 column 2"},
      {"[ ", "EOF while parsing a list at line 1 column 2"},
      {R"([1,null,"measure",2])",
       "invalid length 4, expected struct Event with 6 elements at line 1 column 20"},
      {R"([1,null,"measure",2 ] )",
       "invalid length 4, expected struct Event with 6 elements at line 1 column 21"},
      {R"([1,"measure"])",
       "invalid length 2, expected struct Event with 6 elements at line 1 column 13"},
      {list_of_5, "ok"},
      {R"([1,null,"measure",2,[],{}])", "ok"},
      {R"([1,null,"measure",2,[],{},7])", "trailing characters at line 1 column 27"},
      {R"([1,null,"measure",2,[],{},])", "trailing comma at line 1 column 27"},
      {R"([1,null,"measure",2,[],{} x])", "trailing characters at line 1 column 27"},
      {R"([1,null,"measure",2,[],{})", "EOF while parsing a list at line 1 column 25"},
      {R"([1,null,"measure",2,[],])", "trailing comma at line 1 column 24"},
      {R"([1,null,"measure",2,[],null])", "invalid type: null, expected a map at line 1 column 27"},
      {R"([1,"measure",2,[]])", "expected value at line 1 column 14"},
      {R"([1 2])", "expected `,` or `]` at line 1 column 4"},
      // A failure inside a nested value keeps its own position.
      {"[1,null,\"measure\",2,[\n1,\n\"x\"]]",
       "invalid type: string \"x\", expected u32 at line 3 column 3"},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(error_text<read_event>(text), expected) << text;
  }
}

TEST(RecordRule, ReadsBothFormsAndDefaults) {
  auto object = read_whole_json_text(
      R"({"metadata":{"b":"1","a":"x","b":"2"},"versions":[1,4294967295],"places":255,)"
      R"("disposition":{"prune_before_backtest":null},"reason":"r","sequence":18446744073709551615})",
      read_event);
  ASSERT_TRUE(object) << object.error().text();
  EXPECT_EQ(object->sequence, 18446744073709551615ULL);
  EXPECT_EQ(object->reason, "r");
  EXPECT_EQ(object->disposition, Disposition::PruneBeforeBacktest);
  EXPECT_EQ(object->places, 255);
  EXPECT_EQ(object->versions, (std::vector<std::uint32_t>{1, 4294967295U}));
  EXPECT_EQ(object->metadata, (JsonTextMap{{"a", "x"}, {"b", "2"}}));

  // Optional null or absent, defaulted map absent, keys written with escapes.
  auto sparse = read_whole_json_text(
      R"({"s\u0065quence":0,"reason":null,"disposition":"measure","places":0,"versions":[]})",
      read_event);
  ASSERT_TRUE(sparse) << sparse.error().text();
  EXPECT_FALSE(sparse->reason.has_value());
  EXPECT_TRUE(sparse->metadata.empty());

  auto list = read_whole_json_text(R"([3, "why", "prune_before_backtest", 1, [2]])", read_event);
  ASSERT_TRUE(list) << list.error().text();
  EXPECT_EQ(list->sequence, 3U);
  EXPECT_EQ(list->reason, "why");
  EXPECT_TRUE(list->metadata.empty());
}

TEST(RecordRule, RecordWithNoKeys) {
  EXPECT_EQ(error_text<read_empty>("{}"), "ok");
  EXPECT_EQ(error_text<read_empty>("[]"), "ok");
  EXPECT_EQ(error_text<read_empty>(R"({"a":1})"),
            "unknown field `a`, there are no fields at line 1 column 4");
  EXPECT_EQ(error_text<read_empty>("[1]"), "trailing characters at line 1 column 2");
}

TEST(EnumRule, StringAndObjectForms) {
  const std::pair<std::string, std::string> cases[] = {
      {"\"measure\"", "ok"},
      {" { \"measure\" : null } ", "ok"},
      {R"({"measure":1})", "invalid type: integer `1`, expected unit at line 1 column 12"},
      {R"({"measure":nul})", "expected ident at line 1 column 15"},
      {R"({"measure":})", "expected value at line 1 column 12"},
      {"{}", "expected value at line 1 column 2"},
      {"0", "expected value at line 1 column 1"},
      {"null", "expected value at line 1 column 1"},
      {"true", "expected value at line 1 column 1"},
      {"[\"measure\"]", "expected value at line 1 column 1"},
      {R"({"measure":null,"measure":null})", "expected value at line 1 column 15"},
      {R"({"measure":null )", "EOF while parsing an object at line 1 column 16"},
      {R"({"measure" null})", "expected `:` at line 1 column 12"},
      {"{1:null}", "key must be a string at line 1 column 2"},
      {"{", "EOF while parsing an object at line 1 column 1"},
      {"", "EOF while parsing a value at line 1 column 0"},
      {"\"Measure\"",
       "unknown variant `Measure`, expected `measure` or `prune_before_backtest` at line 1 "
       "column 9"},
      {R"({"prune":null})",
       "unknown variant `prune`, expected `measure` or `prune_before_backtest` at line 1 column 8"},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(error_text<read_disposition>(text), expected) << text;
  }
  auto actor = read_whole_json_text(
      "\"system\"", [](JsonReader& reader) { return read_json_enum_index(reader, kActorTexts); });
  ASSERT_FALSE(actor);
  EXPECT_EQ(actor.error().text(),
            "unknown variant `system`, expected one of `agent`, `human`, "
            "`deterministic_system_rule` at line 1 column 8");
}

}  // namespace
}  // namespace quorvane
