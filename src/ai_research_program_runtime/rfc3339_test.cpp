#include <compare>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "ai_research_program_runtime/ai_research_program_runtime.h"

namespace quorvane {
namespace {

// Expected seconds from: python3 -c 'import calendar, datetime; ...timegm(...)'.
TEST(Rfc3339, AcceptedTextsAndTheirInstants) {
  struct Case {
    std::string text;
    std::int64_t seconds;
    std::uint32_t nanoseconds;
  };
  const Case cases[] = {
      {"1970-01-01T00:00:00Z", 0, 0},
      {"1969-12-31T23:59:59.000000001Z", -1, 1},
      {"2000-02-29T12:00:00Z", 951825600, 0},
      {"0000-01-01T00:00:00Z", -62167219200, 0},
      {"9999-12-31T23:59:59.9999999999999Z", 253402300799, 999999999},
      {"2024-03-10t01:02:03.5z", 1710032523, 500000000},
      {"2024-03-10 01:02:03+01:00", 1710028923, 0},
      {"2024-01-01T00:00:00\xE2\x88\x92"
       "05:30",
       1704087000, 0},
      {"2024-01-01T05:30:00-00:00", 1704087000, 0},
      {"2024-01-01T23:59:00+23:59", 1704067200, 0},
      {"2016-12-31T23:59:60Z", 1483228799, 1000000000},
      {"2016-12-31T23:59:60.25Z", 1483228799, 1250000000},
  };
  for (const Case& c : cases) {
    const std::optional<Rfc3339Instant> instant = parse_rfc3339_date_time(c.text);
    ASSERT_TRUE(instant) << c.text;
    EXPECT_EQ(instant->seconds, c.seconds) << c.text;
    EXPECT_EQ(instant->nanoseconds, c.nanoseconds) << c.text;
  }
}

TEST(Rfc3339, RefusedTexts) {
  const std::string refused[] = {
      "",
      "2024-01-01T00:00:00",        // no offset
      "2024-01-01T00:00:00+01",     // offset without minutes
      "2024-01-01T00:00:00+0100",   // offset without colon
      "2024-01-01T00:00:00.5",      // fraction, no offset
      "2024-01-01T00:00:00.Z",      // point without digits
      "2024-01-01T00:00:00,5Z",     // comma fraction
      "2024-02-30T00:00:00Z",       // no such day
      "2023-02-29T00:00:00Z",       // not a leap year
      "1900-02-29T00:00:00Z",       // century, not a leap year
      "2024-04-31T00:00:00Z",       // thirty days
      "2024-13-01T00:00:00Z",       // month
      "2024-00-01T00:00:00Z",       // month
      "2024-01-00T00:00:00Z",       // day
      "2024-01-01T24:00:00Z",       // hour
      "2024-01-01T00:60:00Z",       // minute
      "2024-01-01T00:00:61Z",       // second
      "2024-01-01T00:00:00+24:00",  // offset of a day
      "2024-01-01T00:00:00+01:60",  // offset minute
      "2024-01-01T00:00:00Z ",      // trailing space
      "2024-01-01T00:00:00ZZ",      // trailing text
      " 2024-01-01T00:00:00Z",      // leading space
      "2024-01-01  00:00:00Z",      // two spaces
      "2024-01-01\t00:00:00Z",      // tab separator
      "2024-01-01x00:00:00Z",       // other separator
      "2024-01-01",                 // date alone
      "24-01-01T00:00:00Z",         // two-digit year
      "+2024-01-01T00:00:00Z",      // signed year
      "12024-01-01T00:00:00Z",      // five-digit year
      "2024-1-01T00:00:00Z",        // one-digit month
      "2024-01-01T0:00:00Z",        // one-digit hour
      "2024-01-01T00:00Z",          // no seconds
      "2024-01-01T00:00:00+01:00:00",
      "2024-01-01T00:00:00\xE2\x80\x93"
      "01:00",  // EN DASH
      "2024-01-01T00:00:00\xE2\x88"
      "01:00",                                                             // a cut MINUS SIGN
      "\xEF\xBC\x92\xEF\xBC\x90\xEF\xBC\x92\xEF\xBC\x94-01-01T00:00:00Z",  // fullwidth digits
  };
  for (const std::string& text : refused) EXPECT_FALSE(parse_rfc3339_date_time(text)) << text;
}

// Offsets are applied, notations of one instant are equal, and a leap second
// sorts after :59.999999999 and before the next minute.
TEST(Rfc3339, InstantsCompare) {
  using std::strong_ordering;
  struct Case {
    std::string a;
    std::string b;
    strong_ordering order;
  };
  const Case cases[] = {
      {"2024-01-01T01:00:00+01:00", "2024-01-01T00:00:00Z", strong_ordering::equal},
      {"2024-03-01T00:30:00+01:00", "2024-02-29 23:30:00z", strong_ordering::equal},
      {"2024-01-01T00:00:00-01:00",
       "2024-01-01T00:00:00\xE2\x88\x92"
       "01:00",
       strong_ordering::equal},
      {"2024-01-01T00:00:00-01:00", "2024-01-01T00:30:00Z", strong_ordering::greater},
      {"2024-01-01T00:00:00.5Z", "2024-01-01T00:00:00.500000000000Z", strong_ordering::equal},
      {"2024-01-01T00:00:00.1234567899Z", "2024-01-01T00:00:00.123456789Z", strong_ordering::equal},
      {"2024-01-01T00:00:00.000000001Z", "2024-01-01T00:00:00Z", strong_ordering::greater},
      {"2016-12-31T23:59:59.999999999Z", "2016-12-31T23:59:60Z", strong_ordering::less},
      {"2016-12-31T23:59:60.999999999Z", "2017-01-01T00:00:00Z", strong_ordering::less},
      {"2017-01-01T00:59:60+01:00", "2016-12-31T23:59:60Z", strong_ordering::equal},
      {"1969-12-31T23:59:59.9Z", "1970-01-01T00:00:00Z", strong_ordering::less},
  };
  for (const Case& c : cases) {
    const std::optional<Rfc3339Instant> a = parse_rfc3339_date_time(c.a);
    const std::optional<Rfc3339Instant> b = parse_rfc3339_date_time(c.b);
    ASSERT_TRUE(a && b) << c.a << " " << c.b;
    EXPECT_TRUE((*a <=> *b) == c.order) << c.a << " " << c.b;
  }
}

}  // namespace
}  // namespace quorvane
