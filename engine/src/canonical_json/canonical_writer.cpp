#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>

#include "canonical_json/canonical_json.h"

namespace quorvane {

namespace {

template <class Integer>
void append_integer(std::string& out, Integer value) {
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

// The longest float text: a sign, "0.0000" and 17 digits, or a sign, 17
// digits, a point and a five-character exponent.
constexpr std::size_t kFloatTextMaxBytes = 24;

// Writes the float text of `value` (at most kFloatTextMaxBytes) at `out` and
// returns its end.
char* write_float_text(char* out, double value) {
  if (!std::isfinite(value)) return std::copy_n("null", 4, out);
  if (std::signbit(value)) *out++ = '-';
  if (value == 0.0) return std::copy_n("0.0", 3, out);

  // The shortest round-trip digits in scientific form, "d[.ddd]e±XX", with an
  // exponent of two or three digits.
  char scientific[32];
  const char* const end = std::to_chars(scientific, scientific + sizeof scientific,
                                        std::fabs(value), std::chars_format::scientific)
                              .ptr;
  const char* const e_mark = end[-4] == 'e' ? end - 4 : end - 5;
  int exponent = 0;
  for (const char* p = e_mark + 2; p < end; ++p) exponent = exponent * 10 + (*p - '0');
  if (e_mark[1] == '-') exponent = -exponent;
  // The first digit, and the further digits after the point if there are any.
  const char first = scientific[0];
  const char* const rest = scientific + 2;
  const int rest_count = e_mark == scientific + 1 ? 0 : static_cast<int>(e_mark - rest);

  if (exponent < -5 || exponent > 15) {
    out = std::copy(static_cast<const char*>(scientific), e_mark, out);
    *out++ = 'e';
    *out++ = exponent > 0 ? '+' : '-';
    return std::to_chars(out, out + 3, exponent > 0 ? exponent : -exponent).ptr;
  }
  if (exponent < 0) {
    out = std::copy_n("0.0000", 1 - exponent, out);
    *out++ = first;
    return std::copy_n(rest, rest_count, out);
  }
  *out++ = first;
  if (rest_count <= exponent) {  // a whole number
    out = std::copy_n(rest, rest_count, out);
    out = std::fill_n(out, exponent - rest_count, '0');
    return std::copy_n(".0", 2, out);
  }
  out = std::copy_n(rest, exponent, out);
  *out++ = '.';
  return std::copy(rest + exponent, e_mark, out);
}

// Appends the values in float text separated by commas, with a comma before
// the first one too when `comma_first` is set.
void append_float_values(std::string& out, std::span<const double> values, bool comma_first) {
  const std::size_t start = out.size();
  out.resize_and_overwrite(start + values.size() * (kFloatTextMaxBytes + 1),
                           [&](char* data, std::size_t) {
                             char* t = data + start;
                             for (std::size_t i = 0; i < values.size(); ++i) {
                               if (i > 0 || comma_first) *t++ = ',';
                               t = write_float_text(t, values[i]);
                             }
                             return static_cast<std::size_t>(t - data);
                           });
}

}  // namespace

void append_float_text(std::string& out, double value) {
  char text[kFloatTextMaxBytes];
  out.append(text, write_float_text(text, value));
}

std::string float_text(double value) {
  std::string out;
  append_float_text(out, value);
  return out;
}

void append_float_list_text(std::string& out, std::span<const double> values) {
  out += '[';
  append_float_values(out, values, false);
  out += ']';
}

std::string_view FloatListTextCache::text_of(std::span<const double> values) {
  const std::string_view bytes(reinterpret_cast<const char*>(values.data()), values.size_bytes());
  if (const auto found = texts_.find(bytes); found != texts_.end()) return found->second;
  std::string text;
  append_float_list_text(text, values);
  return texts_.emplace(std::string(bytes), std::move(text)).first->second;
}

namespace {

// True when one of the eight bytes of `word` is below 0x20, a double quote or a
// backslash. Each test is exact for the word as a whole (the usual
// "has a zero byte" bit trick), which is all the scan needs.
bool word_needs_escape(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
  const auto has_zero_byte = [](std::uint64_t v) { return (v - kOnes) & ~v & kHighs; };
  const std::uint64_t below_space = (word - kOnes * 0x20) & ~word & kHighs;
  return (below_space | has_zero_byte(word ^ (kOnes * '"')) |
          has_zero_byte(word ^ (kOnes * '\\'))) != 0;
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  const char* const data = text.data();
  const std::size_t size = text.size();
  std::size_t run_start = 0;
  std::size_t i = 0;
  while (i < size) {
    if (i + 8 <= size) {
      std::uint64_t word;
      std::memcpy(&word, data + i, 8);
      if (!word_needs_escape(word)) {
        i += 8;
        continue;
      }
    }
    const auto byte = static_cast<unsigned char>(data[i]);
    ++i;
    if (byte >= 0x20 && byte != '"' && byte != '\\') continue;
    out.append(data + run_start, i - 1 - run_start);
    run_start = i;
    switch (byte) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case 0x08: out += "\\b"; break;
      case 0x09: out += "\\t"; break;
      case 0x0A: out += "\\n"; break;
      case 0x0C: out += "\\f"; break;
      case 0x0D: out += "\\r"; break;
      default:
        out += "\\u00";
        out += kHex[byte >> 4];
        out += kHex[byte & 0x0F];
    }
  }
  out.append(data + run_start, size - run_start);
  out += '"';
}

namespace {
// Large enough to amortize the hash calls, small enough to stay in cache.
constexpr std::size_t kHashChunkBytes = 64 * 1024;
// The values of a float list written between two checks of the buffer: at
// most a quarter of a hash chunk of text.
constexpr std::size_t kFloatValuesPerPiece = kHashChunkBytes / 4 / (kFloatTextMaxBytes + 1);
}  // namespace

void CanonicalWriter::flush() {
  if (hash_ == nullptr) return;
  hash_->update(out_);
  out_.clear();
}

bool CanonicalWriter::buffer_full() const {
  return hash_ != nullptr && out_.size() >= kHashChunkBytes;
}

void CanonicalWriter::separate() {
  if (buffer_full()) flush();
  if (need_comma_) out_ += ',';
  need_comma_ = true;
}

void CanonicalWriter::begin_object() {
  separate();
  out_ += '{';
  need_comma_ = false;
}

void CanonicalWriter::end_object() {
  out_ += '}';
  need_comma_ = true;
}

void CanonicalWriter::begin_list() {
  separate();
  out_ += '[';
  need_comma_ = false;
}

void CanonicalWriter::end_list() {
  out_ += ']';
  need_comma_ = true;
}

void CanonicalWriter::write_key(std::string_view name) {
  separate();
  append_json_string(out_, name);
  out_ += ':';
  need_comma_ = false;
}

void CanonicalWriter::null() {
  separate();
  out_ += "null";
}

void CanonicalWriter::boolean(bool b) {
  separate();
  out_ += b ? "true" : "false";
}

void CanonicalWriter::unsigned_int(std::uint64_t u) {
  separate();
  append_integer(out_, u);
}

void CanonicalWriter::signed_int(std::int64_t i) {
  separate();
  append_integer(out_, i);
}

void CanonicalWriter::float_number(double d) {
  separate();
  append_float_text(out_, d);
}

void CanonicalWriter::append_written(std::string_view text) {
  if (hash_ != nullptr && text.size() >= kHashChunkBytes) {
    // Hashed where it is held instead of copied into the buffer first.
    flush();
    hash_->update(text);
  } else {
    out_ += text;
  }
}

void CanonicalWriter::canonical_text(std::string_view text) {
  separate();
  append_written(text);
}

void CanonicalWriter::float_list(std::span<const double> values) {
  separate();
  if (float_lists_ != nullptr) {
    append_written(float_lists_->text_of(values));
    return;
  }
  // A long list is hashed piece by piece as it is written.
  out_ += '[';
  for (std::size_t i = 0; i < values.size(); i += kFloatValuesPerPiece) {
    if (buffer_full()) flush();
    append_float_values(out_, values.subspan(i, std::min(kFloatValuesPerPiece, values.size() - i)),
                        i > 0);
  }
  out_ += ']';
}

void CanonicalWriter::text(std::string_view s) {
  separate();
  append_json_string(out_, s);
}

void JsonWriter::float_list(std::span<const double> values) {
  begin_list();
  for (double value : values) float_number(value);
  end_list();
}

void JsonWriter::optional_unsigned(const std::optional<std::uint64_t>& u) {
  if (u) {
    unsigned_int(*u);
  } else {
    null();
  }
}

void JsonWriter::optional_float(const std::optional<double>& d) {
  if (d) {
    float_number(*d);
  } else {
    null();
  }
}

void JsonWriter::optional_text(const std::optional<std::string>& s) {
  if (s) {
    text(*s);
  } else {
    null();
  }
}

void CanonicalWriter::value(const JsonValue& v) {
  switch (v.kind()) {
    case JsonValue::Kind::Null: null(); return;
    case JsonValue::Kind::Boolean: boolean(*v.if_boolean()); return;
    case JsonValue::Kind::Unsigned: unsigned_int(*v.if_unsigned()); return;
    case JsonValue::Kind::Signed: signed_int(*v.if_signed()); return;
    case JsonValue::Kind::Float: float_number(*v.if_float()); return;
    case JsonValue::Kind::Text: text(*v.if_text()); return;
    case JsonValue::Kind::List:
      begin_list();
      for (const JsonValue& item : *v.if_list()) value(item);
      end_list();
      return;
    case JsonValue::Kind::Object:
      begin_object();
      for (const JsonMember& member : *v.if_object()) {
        key(member.key);
        value(member.value);
      }
      end_object();
      return;
  }
}

std::string canonical_json(const JsonValue& value) {
  std::string text;
  CanonicalWriter(text).value(value);
  return text;
}

}  // namespace quorvane
