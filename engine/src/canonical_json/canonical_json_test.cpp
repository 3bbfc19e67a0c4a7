/*
 * Tests for the canonical JSON layer. Floats are written as their shortest round-trip digits, in
 * plain form inside [1e-5, 1e16), in exponent form outside it, and as null when not finite.
 * Strings get minimal escaping, objects keep their keys in byte order, and JsonValue trees own
 * what they hold. Several tests write one record by different routes: a float list whole or value
 * by value, from a cache, from text written earlier, or into a buffer or a hash. Each route must
 * give the same bytes and the same SHA-256 digest.
 */
#include <bit>
#include <charconv>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "canonical_json/canonical_json.h"

namespace quorvane {
namespace {

// Pairs a double with the exact text float_text must produce for it.
struct FloatCase {
  double value;
  const char* text;
};

TEST(FloatText, WritesShortestDigitsInPlainOrExponentForm) {
  // The cases sit at the form boundaries. 9999999999999998.0 is plain but 1e16 is not, and 1e-5 is
  // plain while the next double below it is not. For 12.34 the scientific digits are "1.234e+01",
  // so the exponent is 1 and the digits after the point are "234". One of them goes before the
  // point, giving "12.34".
  const FloatCase cases[] = {
      {1.0, "1.0"},
      {100.0, "100.0"},
      {1e15, "1000000000000000.0"},
      {9007199254740992.0, "9007199254740992.0"},
      {9999999999999998.0, "9999999999999998.0"},
      {1e16, "1e+16"},
      {1.5e16, "1.5e+16"},
      {12.34, "12.34"},
      {100.0 / 3.0, "33.333333333333336"},
      {0.1, "0.1"},
      {0.5, "0.5"},
      {0.000012, "0.000012"},
      {1e-5, "0.00001"},
      {std::nextafter(1e-5, 0.0), "9.999999999999999e-6"},
      {1e-6, "1e-6"},
      {0.000009, "9e-6"},
      {1.5e-7, "1.5e-7"},
      {18446744073709551616.0, "1.8446744073709552e+19"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
      {std::numeric_limits<double>::denorm_min(), "5e-324"},
      {2.2250738585072014e-308, "2.2250738585072014e-308"},
      {-2.5, "-2.5"},
      {-0.000012, "-0.000012"},
      {-1.5e-7, "-1.5e-7"},
      {-1e16, "-1e+16"},
      {-123456789012345.6, "-123456789012345.6"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {123456789012345.6, "123456789012345.6"},
      {1e100, "1e+100"},
  };
  for (const FloatCase& c : cases) {
    // Streaming the expected text names the failing case in the message.
    EXPECT_EQ(float_text(c.value), c.text) << c.text;
  }
}

// Over random bit patterns of every magnitude the text reads back as the same
// double and takes the exponent form exactly outside [1e-5, 1e16).
TEST(FloatText, ReadsBackAsTheSameDoubleInTheRightForm) {
  // A fixed seed keeps the run deterministic, so a failure reproduces. The unsigned multiply-add
  // wraps modulo 2^64.
  std::uint64_t state = 20240601;
  for (int i = 0; i < 200'000; ++i) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    // Reading the raw bits as a double reaches every exponent, subnormals included. The patterns
    // that come out as NaN or infinity are skipped next.
    const double value = std::bit_cast<double>(state);
    if (!std::isfinite(value)) continue;
    const std::string text = float_text(value);
    double read = 0;
    // from_chars must consume the whole text, or trailing bytes would go unnoticed.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), read);
    ASSERT_TRUE(error == std::errc() && end == text.data() + text.size()) << text;
    // The bits are compared rather than the values, so -0.0 must also come back with its sign.
    ASSERT_EQ(std::bit_cast<std::uint64_t>(read), state) << text;
    const double magnitude = std::fabs(value);
    ASSERT_EQ(text.find('e') != std::string::npos, magnitude < 1e-5 || magnitude >= 1e16) << text;
  }
}

// Infinities of both signs and NaN all become the JSON literal null.
TEST(FloatText, NonFiniteIsWrittenAsNull) {
  EXPECT_EQ(float_text(std::numeric_limits<double>::infinity()), "null");
  EXPECT_EQ(float_text(-std::numeric_limits<double>::infinity()), "null");
  EXPECT_EQ(float_text(std::numeric_limits<double>::quiet_NaN()), "null");
  // A NaN stored as a value becomes a null value, not a float.
  EXPECT_TRUE(JsonValue::float_number(std::numeric_limits<double>::quiet_NaN()).is_null());
}

// A float list written whole, streamed into a hash or taken from a cache, is
// the text of its values written one by one, in any position of a record.
TEST(FloatList, IsTheTextOfItsValuesWrittenOneByOne) {
  std::vector<double> long_list;
  // The values span 2^-20 to 2^19 times a fraction. With 12,000 of them the text runs well past
  // one 64 KiB hash chunk and past the 655 values the writer puts in each piece (65536 / 4 / 25),
  // so the piecewise path and its flushes are exercised.
  for (int k = 0; k < 12'000; ++k) long_list.push_back(std::ldexp(k * 0.7071, k % 40 - 20));
  // The empty list and both zeros are covered, plus values on each side of the exponent-form
  // boundaries.
  const std::vector<double> lists[] = {{}, {-0.0}, {0.0}, {1.0, 1e16, -1.5e-7}, long_list};
  FloatListTextCache cache;
  for (const std::vector<double>& list : lists) {
    // Passing true takes the writer's own float_list; false writes the values one by one through
    // the generic calls.
    auto write_list = [&](JsonWriter& w, bool whole) {
      if (whole) {
        w.float_list(list);
        return;
      }
      w.begin_list();
      for (double value : list) w.float_number(value);
      w.end_list();
    };
    // The list appears once after a key and twice inside a list, so the comma before a
    // whole-written list is checked right after a colon, at the start of a list and after a
    // sibling.
    auto write_record = [&](JsonWriter& w, bool whole) {
      w.begin_object();
      w.key("n").unsigned_int(1);
      w.key("list");
      write_list(w, whole);
      w.key("lists").begin_list();
      write_list(w, whole);
      write_list(w, whole);
      w.end_list();
      w.end_object();
    };
    std::string expected;
    CanonicalWriter one_by_one(expected);
    write_record(one_by_one, false);
    // The digest of the value-by-value text is the reference both hashing routes must match.
    const std::string digest = sha256_hex(expected);

    // A null cache makes the writer build the text piece by piece. The shared cache makes it use
    // stored text, and the second and third copies in a record find the first one's entry.
    for (FloatListTextCache* float_lists : {static_cast<FloatListTextCache*>(nullptr), &cache}) {
      std::string text;
      CanonicalWriter whole(text, nullptr, float_lists);
      write_record(whole, true);
      EXPECT_EQ(text, expected) << list.size();
      // json_fingerprint hashes while writing, yet must agree with hashing the finished buffer.
      EXPECT_EQ(json_fingerprint([&](JsonWriter& w) { write_record(w, true); }, float_lists),
                digest)
          << list.size();
    }
    // The value builder must produce the same tree from either route.
    EXPECT_EQ(canonical_json(json_value_of([&](JsonWriter& w) { write_record(w, true); })),
              canonical_json(json_value_of([&](JsonWriter& w) { write_record(w, false); })));
  }
}

// Lists with the same bits share one text wherever they are stored; 0.0 and
// -0.0 compare equal but are written apart.
TEST(FloatList, CacheMatchesListsByTheirBits) {
  // The cache keys each list by the raw bytes of its doubles, so equal lists share one stored
  // text.
  FloatListTextCache cache;
  const std::vector<double> list = {0.5, 0.0};
  const std::vector<double> copy = list;
  const std::string_view text = cache.text_of(list);
  EXPECT_EQ(text, "[0.5,0.0]");
  // The same data pointer shows that the copy found the entry stored for the original rather than
  // getting a new text.
  EXPECT_EQ(cache.text_of(copy).data(), text.data());
  // The key is bitwise, so -0.0 gets its own entry even though it compares equal to 0.0.
  EXPECT_EQ(cache.text_of(std::vector<double>{0.5, -0.0}), "[0.5,-0.0]");
  EXPECT_EQ(cache.text_of(std::vector<double>{0.5}), "[0.5]");
  EXPECT_EQ(cache.text_of({}), "[]");
  // Views handed out earlier must stay at the same address after later inserts.
  EXPECT_EQ(cache.text_of(list).data(), text.data());
}

TEST(JsonString, EscapesOnlyQuoteBackslashAndControlBytes) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "\"plain\""},
      {"\x1f", "\"\\u001f\""},
      {"\x0b", "\"\\u000b\""},
      {std::string(1, '\0'), "\"\\u0000\""},
      {"\b\t\n\f\r", "\"\\b\\t\\n\\f\\r\""},
      {"\"\\", "\"\\\"\\\\\""},
      {"/\x7f\xc3\xa9", "\"/\x7f\xc3\xa9\""},
  };
  for (const auto& [text, expected] : cases) {
    std::string out;
    append_json_string(out, text);
    EXPECT_EQ(out, expected);
  }
}

TEST(JsonString, FindsEscapesAtEveryOffsetOfLongTexts) {
  // Long texts are scanned eight bytes at a time; every offset must still be seen.
  const std::pair<char, std::string> specials[] = {
      {'"', "\\\""}, {'\\', "\\\\"}, {'\x01', "\\u0001"}, {'\x1f', "\\u001f"}, {'\n', "\\n"}};
  for (const auto& [special, escaped] : specials) {
    for (std::size_t at = 0; at < 24; ++at) {
      // The text is 32 bytes long, so offsets 0 to 23 put the special byte in every lane of the
      // first three eight-byte words, with whole clean words after it.
      std::string text = "\xc3\xa9 plain text with no escapes \x7f/";
      text[at] = special;
      std::string expected = "\"" + text.substr(0, at) + escaped + text.substr(at + 1) + "\"";
      std::string out;
      append_json_string(out, text);
      EXPECT_EQ(out, expected) << at;
    }
  }
}

TEST(JsonObject, KeepsKeysInByteOrderAndReplacesInPlace) {
  JsonObject object;
  // Insertion order differs from the expected output. Byte order puts "Z" (0x5A) before lowercase
  // letters and the two-byte "é" (lead byte 0xC3) last, and a key that is a prefix of another
  // comes first.
  for (const char* key : {"b", "abc", "a", "Z", "ab", "\xc3\xa9"}) {
    object.insert(key, JsonValue::text(key));
  }
  // Inserting an existing key replaces its value in place and adds no second member.
  object.insert("ab", JsonValue::unsigned_int(7));
  EXPECT_EQ(canonical_json(JsonValue::object(object)),
            R"({"Z":"Z","a":"a","ab":7,"abc":"abc","b":"b","é":"é"})");
  ASSERT_NE(object.find("ab"), nullptr);
  EXPECT_EQ(*object.find("ab")->if_unsigned(), 7u);
  EXPECT_EQ(object.find("c"), nullptr);
}

TEST(JsonObject, FromMembersKeepsTheLastOfRepeatedKeys) {
  std::vector<JsonMember> members;
  members.push_back({"k", JsonValue::unsigned_int(1)});
  members.push_back({"a", JsonValue::null()});
  // When a key repeats, the later member wins.
  members.push_back({"k", JsonValue::unsigned_int(2)});
  EXPECT_EQ(canonical_json(JsonValue::object(JsonObject::from_members(std::move(members)))),
            R"({"a":null,"k":2})");
}

TEST(JsonValue, SignedNonNegativeBecomesUnsigned) {
  // Non-negative signed values are stored as Unsigned, so each number has one kind whichever
  // constructor made it.
  EXPECT_EQ(JsonValue::signed_int(5).kind(), JsonValue::Kind::Unsigned);
  EXPECT_EQ(JsonValue::signed_int(0).kind(), JsonValue::Kind::Unsigned);
  EXPECT_EQ(JsonValue::signed_int(-5).kind(), JsonValue::Kind::Signed);
  // The most negative int64 must be written in full.
  EXPECT_EQ(canonical_json(JsonValue::signed_int(std::numeric_limits<std::int64_t>::min())),
            "-9223372036854775808");
}

// A value owns its text, list or object: a copy is deep, a move leaves null,
// and a value can be given a part of itself.
TEST(JsonValue, OwnsWhatItHolds) {
  JsonObject inner;
  inner.insert("t", JsonValue::text("a text longer than the short-string buffer"));
  JsonValue tree = JsonValue::list({JsonValue::object(inner), JsonValue::float_number(-0.5)});
  const std::string text = canonical_json(tree);

  JsonValue copy = tree;
  // Changing the copy must leave the original's text unchanged, which shows the copy is deep.
  copy.if_list()->front().if_object()->insert("t", JsonValue::boolean(true));
  EXPECT_EQ(canonical_json(tree), text);
  EXPECT_NE(copy, tree);

  JsonValue moved = std::move(tree);
  // A moved-from value is left null.
  EXPECT_TRUE(tree.is_null());
  EXPECT_EQ(canonical_json(moved), text);

  // Moving a member of a value into that same value must keep the member intact during the
  // assignment.
  moved = std::move(moved.if_list()->front());
  EXPECT_EQ(canonical_json(moved), R"({"t":"a text longer than the short-string buffer"})");
  // The same holds when copy-assigning from one of the value's own members.
  moved = *moved.if_object()->find("t");
  EXPECT_EQ(moved, JsonValue::text("a text longer than the short-string buffer"));
}

// Values of different kinds differ even where their payload bits agree;
// floats compare numerically.
TEST(JsonValue, EqualityComparesKindThenContent) {
  // Kinds are compared first, so a zero payload never matches null, false or 0.0.
  EXPECT_NE(JsonValue::unsigned_int(0), JsonValue::null());
  EXPECT_NE(JsonValue::unsigned_int(0), JsonValue::boolean(false));
  EXPECT_NE(JsonValue::unsigned_int(0), JsonValue::float_number(0.0));
  EXPECT_NE(JsonValue::list({}), JsonValue::object({}));
  // Floats compare numerically, so the two zeros are equal.
  EXPECT_EQ(JsonValue::float_number(0.0), JsonValue::float_number(-0.0));
  // An infinity is stored as null, so it equals null.
  EXPECT_EQ(JsonValue::float_number(INFINITY), JsonValue::null());
  EXPECT_NE(JsonValue::text("a"), JsonValue::text("b"));
}

TEST(CanonicalWriter, WritesRecordOrderWithNullForAbsentOptionals) {
  std::string text;
  // CanonicalWriter keeps keys in call order and does no sorting.
  CanonicalWriter w(text);
  w.begin_object();
  w.key("zeta").optional_text(std::nullopt);
  w.key("alpha").begin_list();
  w.float_number(0.5);
  w.optional_float(std::nullopt);
  // The largest uint64 is written as exact digits, with no float rounding.
  w.unsigned_int(18446744073709551615u);
  w.end_list();
  w.key("empty").begin_list();
  w.end_list();
  w.key("nested").begin_object();
  w.end_object();
  w.key("inf").float_number(std::numeric_limits<double>::infinity());
  w.end_object();
  EXPECT_EQ(text, R"({"zeta":null,"alpha":[0.5,null,18446744073709551615],"empty":[],"nested":{},)"
                  R"("inf":null})");
}

// A value handed back as the text that a writer wrote of it stands where the
// value itself would be written, in a buffer and in a hash alike, whether it
// is short or longer than what the writer buffers before hashing.
TEST(CanonicalWriter, CanonicalTextStandsForTheValueItWasWrittenFrom) {
  // 100,000 bytes exceeds the 64 KiB hash chunk. The writer then flushes and hashes the long text
  // where it lies instead of copying it into its buffer.
  for (const std::size_t length : {std::size_t{0}, std::size_t{100'000}}) {
    const auto write_part = [&](JsonWriter& w) {
      w.begin_object();
      w.key("s").text(std::string(length, 'x'));
      w.key("n").null();
      w.end_object();
    };
    std::string part;
    CanonicalWriter part_writer(part);
    write_part(part_writer);
    // from_text selects between replaying the saved text and writing the part anew.
    const auto write_record = [&](CanonicalWriter& w, bool from_text) {
      const auto write_value = [&] {
        if (from_text) {
          w.canonical_text(part);
        } else {
          write_part(w);
        }
      };
      w.begin_object();
      w.key("a");
      write_value();
      w.key("b").begin_list();
      write_value();
      write_value();
      w.end_list();
      w.end_object();
    };
    std::string expected;
    CanonicalWriter fresh(expected);
    write_record(fresh, false);

    std::string text;
    CanonicalWriter buffered(text);
    write_record(buffered, true);
    EXPECT_EQ(text, expected) << length;

    std::string pending;
    Sha256Stream hash;
    CanonicalWriter hashed(pending, &hash);
    write_record(hashed, true);
    // Without this flush, the bytes still held in the buffer would never reach the hash.
    hashed.flush();
    EXPECT_EQ(hash.finish_hex(), sha256_hex(expected)) << length;
  }
}

// One record writer, written to both implementations.
void write_sample_record(JsonWriter& w) {
  // Uses only JsonWriter calls, so any implementation can receive it: NaN, a nested object and
  // optionals.
  w.begin_object();
  w.key("zeta").signed_int(-3);
  w.key("alpha").begin_list();
  w.signed_int(4);
  w.float_number(std::numeric_limits<double>::quiet_NaN());
  w.begin_object();
  w.key("b").optional_text(std::nullopt);
  w.key("a").text("x");
  w.end_object();
  w.end_list();
  w.key("mid").optional_unsigned(7);
  w.end_object();
}

TEST(JsonValueBuilder, BuildsTheSortedValueOfWhatARecordWriterWrites) {
  std::string record_order;
  CanonicalWriter writer(record_order);
  write_sample_record(writer);
  EXPECT_EQ(record_order, R"({"zeta":-3,"alpha":[4,null,{"b":null,"a":"x"}],"mid":7})");

  // The builder sorts keys at every level, unlike the writer's record order above.
  const JsonValue value = json_value_of(write_sample_record);
  EXPECT_EQ(canonical_json(value), R"({"alpha":[4,null,{"a":"x","b":null}],"mid":7,"zeta":-3})");
  // The signed 4 is stored as Unsigned.
  EXPECT_EQ(value.if_object()->find("alpha")->if_list()->front().kind(), JsonValue::Kind::Unsigned);
}

TEST(Fingerprints, MatchIndependentlyComputedDigests) {
  EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");

  // A stream starts over after each digest: printf '%s' abc | sha256sum, then
  // the empty text again.
  Sha256Stream stream;
  // Updates split across calls give the same digest as hashing the joined text.
  stream.update("a");
  stream.update("bc");
  EXPECT_EQ(stream.finish_hex(),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(stream.finish_hex(), sha256_hex(""));

  // printf '%s' '{"a":[1,-2,1.5,null,true],"b":"x\u001f\t\"\\/"}' | sha256sum
  JsonObject object;
  // Keys inserted as b then a come out sorted in the fingerprinted text.
  object.insert("b", JsonValue::text("x\x1f\t\"\\/"));
  object.insert("a", JsonValue::list({JsonValue::unsigned_int(1), JsonValue::signed_int(-2),
                                      JsonValue::float_number(1.5), JsonValue::null(),
                                      JsonValue::boolean(true)}));
  EXPECT_EQ(sorted_key_fingerprint(JsonValue::object(object)),
            "79330ba701447c1560d13595a22d0aa048b00039e0aa9fc14cc5d6fbf8d4c574");

  // printf '%s' '{"key":"value","list":[0.5,-0.25,1.0],"n":null}' | sha256sum
  const std::string fingerprint = json_fingerprint([](JsonWriter& w) {
    w.begin_object();
    w.key("key").text("value");
    w.key("list").begin_list();
    for (double d : {0.5, -0.25, 1.0}) w.float_number(d);
    w.end_list();
    w.key("n").null();
    w.end_object();
  });
  EXPECT_EQ(fingerprint, "0a7a3fee9bb937b69a7e3b209c8a90c367597a319cff0897807a07605ef110da");
}

}  // namespace
}  // namespace quorvane
