// Reading RFC 3339 date-times into instants that compare to the nanosecond.
#include <cstddef>

#include "ai_research_program_runtime/ai_research_program_runtime.h"

namespace quorvane {

namespace {

// Reads exactly `count` ASCII digits at `at` as a number in `minimum` to
// `maximum`, and moves `at` past them.
std::optional<int> read_field(std::string_view text, std::size_t& at, std::size_t count,
                              int minimum, int maximum) {
  if (text.size() - at < count) return std::nullopt;
  int value = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const char c = text[at + i];
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value < minimum || value > maximum) return std::nullopt;
  at += count;
  return value;
}

// Consumes `expected` at `at` when it stands there.
bool consume(std::string_view text, std::size_t& at, std::string_view expected) {
  if (!text.substr(at).starts_with(expected)) return false;
  at += expected.size();
  return true;
}

bool is_leap_year(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int days_in_month(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap_year(year) ? 29 : kDays[month - 1];
}

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar, counting
// whole 400-year eras of 146,097 days from 0000-03-01.
std::int64_t days_from_civil(int year, int month, int day) {
  if (month <= 2) --year;
  const int era = (year >= 0 ? year : year - 399) / 400;
  const int year_of_era = year - era * 400;
  const int day_of_year = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const int day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return std::int64_t{era} * 146097 + day_of_era - 719468;
}

constexpr std::string_view kMinusSign = "\xE2\x88\x92";  // U+2212 in UTF-8
constexpr std::uint32_t kNanosecondsPerSecond = 1'000'000'000;

}  // namespace

std::optional<Rfc3339Instant> parse_rfc3339_date_time(std::string_view text) {
  std::size_t at = 0;
  const std::optional<int> year = read_field(text, at, 4, 0, 9999);
  if (!year || !consume(text, at, "-")) return std::nullopt;
  const std::optional<int> month = read_field(text, at, 2, 1, 12);
  if (!month || !consume(text, at, "-")) return std::nullopt;
  const std::optional<int> day = read_field(text, at, 2, 1, days_in_month(*year, *month));
  if (!day) return std::nullopt;
  if (!consume(text, at, "T") && !consume(text, at, "t") && !consume(text, at, " ")) {
    return std::nullopt;
  }
  const std::optional<int> hour = read_field(text, at, 2, 0, 23);
  if (!hour || !consume(text, at, ":")) return std::nullopt;
  const std::optional<int> minute = read_field(text, at, 2, 0, 59);
  if (!minute || !consume(text, at, ":")) return std::nullopt;
  const std::optional<int> second = read_field(text, at, 2, 0, 60);
  if (!second) return std::nullopt;

  // The fraction: the first nine digits count, later ones are dropped.
  std::uint32_t nanoseconds = 0;
  if (consume(text, at, ".")) {
    const std::size_t start = at;
    std::uint32_t scale = kNanosecondsPerSecond;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
      if (scale > 1) {
        scale /= 10;
        nanoseconds += static_cast<std::uint32_t>(text[at] - '0') * scale;
      }
    }
    if (at == start) return std::nullopt;
  }

  std::int64_t offset_seconds = 0;
  if (!consume(text, at, "Z") && !consume(text, at, "z")) {
    int sign = 0;
    if (consume(text, at, "+")) {
      sign = 1;
    } else if (consume(text, at, "-") || consume(text, at, kMinusSign)) {
      sign = -1;
    } else {
      return std::nullopt;
    }
    const std::optional<int> offset_hour = read_field(text, at, 2, 0, 23);
    if (!offset_hour || !consume(text, at, ":")) return std::nullopt;
    const std::optional<int> offset_minute = read_field(text, at, 2, 0, 59);
    if (!offset_minute) return std::nullopt;
    offset_seconds = sign * (*offset_hour * 3600 + *offset_minute * 60);
  }
  if (at != text.size()) return std::nullopt;

  // A leap second is second 59 and one more second of nanoseconds.
  const bool leap_second = *second == 60;
  if (leap_second) nanoseconds += kNanosecondsPerSecond;
  const std::int64_t local_seconds = days_from_civil(*year, *month, *day) * 86400 + *hour * 3600 +
                                     *minute * 60 + (leap_second ? 59 : *second);
  return Rfc3339Instant{local_seconds - offset_seconds, nanoseconds};
}

}  // namespace quorvane
