#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <system_error>

#include "json_reader/json_reader.h"

namespace quorvane {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Exponents are accumulated while their digits are read; beyond this limit they
// are not evaluated.
constexpr std::int64_t kExponentLimit = 2'147'483'647;

// For a validated number text whose float conversion was out of range: true
// when its magnitude is at least 1 (so it overflowed), false when it is below 1
// (so it underflowed to zero). Decided by the decimal exponent of its first
// non-zero digit.
bool magnitude_at_least_one(std::string_view number) {
  std::size_t at = number[0] == '-' ? 1 : 0;
  std::int64_t integer_digits = 0;
  std::int64_t first_nonzero = -1;  // the place of the first non-zero digit
  std::int64_t place = 0;           // digits seen so far, fraction included
  bool in_fraction = false;
  for (; at < number.size() && number[at] != 'e' && number[at] != 'E'; ++at) {
    const char c = number[at];
    if (c == '.') {
      in_fraction = true;
      continue;
    }
    if (!in_fraction) ++integer_digits;
    if (c != '0' && first_nonzero < 0) first_nonzero = place;
    ++place;
  }
  std::int64_t exponent = 0;
  if (at < number.size()) {
    ++at;
    bool negative = false;
    if (number[at] == '+' || number[at] == '-') negative = number[at++] == '-';
    for (; at < number.size(); ++at) exponent = exponent * 10 + (number[at] - '0');
    if (negative) exponent = -exponent;
  }
  // The first non-zero digit stands for 10^(integer_digits - 1 - first_nonzero).
  return integer_digits - 1 - first_nonzero + exponent >= 0;
}

// The significant digits of a mantissa, from its first non-zero digit on.
class Significand {
 public:
  void add(std::uint64_t digit) {
    if (count_ == 0 && digit == 0) return;  // a leading zero
    if (count_ < 19) value_ = value_ * 10 + digit;
    ++count_;
  }
  bool is_zero() const { return count_ == 0; }

  // value * 10^decimal_exponent when one correctly rounded operation gives it:
  // the digits fit in 53 bits and the power of ten is exact (10^0 to 10^22).
  // Otherwise nothing.
  std::optional<double> exact_value(std::int64_t decimal_exponent) const {
    static constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                              1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                              1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    if (count_ == 0) return 0.0;
    if (count_ > 19 || value_ > (std::uint64_t{1} << 53)) return std::nullopt;
    if (decimal_exponent < -22 || decimal_exponent > 22) return std::nullopt;
    const auto digits = static_cast<double>(value_);
    return decimal_exponent < 0 ? digits / kPowersOfTen[-decimal_exponent]
                                : digits * kPowersOfTen[decimal_exponent];
  }

 private:
  std::uint64_t value_ = 0;
  int count_ = 0;
};

}  // namespace

JsonReadResult<JsonNumber> JsonReader::read_number() {
  const char* const data = input_.data();
  const std::size_t size = input_.size();
  const std::size_t start = consumed_;
  std::size_t& at = consumed_;

  bool negative = false;
  if (data[at] == '-') {
    negative = true;
    ++at;
    if (at == size) return std::unexpected(read_error("EOF while parsing a value"));
  }

  // The mantissa's digits from the first non-zero one, while they fit: the
  // value of a float with few digits and a small exponent is exact from them.
  Significand significand;
  std::uint64_t magnitude = 0;  // the integer part, for the integer classes
  bool magnitude_overflow = false;
  if (data[at] == '0') {
    ++at;
    if (at < size && is_digit(data[at])) {
      return std::unexpected(look_ahead_error("invalid number"));
    }
  } else if (is_digit(data[at])) {
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    for (; at < size && is_digit(data[at]); ++at) {
      const auto digit = static_cast<std::uint64_t>(data[at] - '0');
      significand.add(digit);
      if (magnitude > (kMax - digit) / 10) {
        magnitude_overflow = true;
      } else {
        magnitude = magnitude * 10 + digit;
      }
    }
  } else {
    ++at;
    return std::unexpected(read_error("invalid number"));
  }

  bool is_float = false;
  std::int64_t decimal_exponent = 0;  // the exponent minus the fraction's digits
  if (at < size && data[at] == '.') {
    ++at;
    if (at == size) return std::unexpected(read_error("EOF while parsing a value"));
    if (!is_digit(data[at])) return std::unexpected(look_ahead_error("invalid number"));
    for (; at < size && is_digit(data[at]); ++at) {
      significand.add(static_cast<std::uint64_t>(data[at] - '0'));
      --decimal_exponent;
    }
    is_float = true;
  }

  if (at < size && (data[at] == 'e' || data[at] == 'E')) {
    ++at;
    bool negative_exponent = false;
    if (at < size && (data[at] == '+' || data[at] == '-')) negative_exponent = data[at++] == '-';
    if (at == size) return std::unexpected(read_error("EOF while parsing a value"));
    if (!is_digit(data[at])) {
      ++at;
      return std::unexpected(read_error("invalid number"));
    }
    std::int64_t exponent = 0;
    for (; at < size && is_digit(data[at]);) {
      exponent = exponent * 10 + (data[at++] - '0');
      if (exponent > kExponentLimit) {
        // Not evaluated: too large to be finite, or a zero of the number's sign.
        if (!significand.is_zero() && !negative_exponent) {
          return std::unexpected(read_error("number out of range"));
        }
        while (at < size && is_digit(data[at])) ++at;
        JsonNumber zero;
        zero.kind = JsonNumber::Kind::Float;
        zero.float_value = negative ? -0.0 : 0.0;
        return zero;
      }
    }
    decimal_exponent += negative_exponent ? -exponent : exponent;
    is_float = true;
  }

  JsonNumber number;
  if (!is_float && !magnitude_overflow) {
    if (!negative) {
      number.kind = JsonNumber::Kind::Unsigned;
      number.unsigned_value = magnitude;
      return number;
    }
    constexpr std::uint64_t kMinMagnitude = std::uint64_t{1} << 63;
    if (magnitude != 0 && magnitude <= kMinMagnitude) {
      number.kind = JsonNumber::Kind::Negative;
      number.negative_value = magnitude == kMinMagnitude ? std::numeric_limits<std::int64_t>::min()
                                                         : -static_cast<std::int64_t>(magnitude);
      return number;
    }
  }

  // Every other number is a float: the nearest double, ties to even.
  number.kind = JsonNumber::Kind::Float;
  if (const std::optional<double> exact = significand.exact_value(decimal_exponent)) {
    number.float_value = negative ? -*exact : *exact;
    return number;
  }
  const std::string_view text = input_.substr(start, at - start);
  const auto result = std::from_chars(text.data(), text.data() + text.size(), number.float_value);
  if (result.ec == std::errc::result_out_of_range) {
    if (magnitude_at_least_one(text)) {
      return std::unexpected(read_error("number out of range"));
    }
    number.float_value = negative ? -0.0 : 0.0;
  }
  return number;
}

JsonReadResult<void> JsonReader::skip_number() {
  const char* const data = input_.data();
  const std::size_t size = input_.size();
  std::size_t& at = consumed_;
  if (data[at] == '-') ++at;
  if (at == size) return std::unexpected(read_error("invalid number"));
  if (data[at] == '0') {
    ++at;
    if (at < size && is_digit(data[at])) {
      return std::unexpected(look_ahead_error("invalid number"));
    }
  } else if (is_digit(data[at])) {
    while (at < size && is_digit(data[at])) ++at;
  } else {
    ++at;
    return std::unexpected(read_error("invalid number"));
  }
  if (at < size && data[at] == '.') {
    ++at;
    if (at == size || !is_digit(data[at])) {
      return std::unexpected(look_ahead_error("invalid number"));
    }
    while (at < size && is_digit(data[at])) ++at;
  }
  if (at < size && (data[at] == 'e' || data[at] == 'E')) {
    ++at;
    if (at < size && (data[at] == '+' || data[at] == '-')) ++at;
    if (at == size) return std::unexpected(read_error("invalid number"));
    if (!is_digit(data[at])) {
      ++at;
      return std::unexpected(read_error("invalid number"));
    }
    while (at < size && is_digit(data[at])) ++at;
  }
  return {};
}

}  // namespace quorvane
