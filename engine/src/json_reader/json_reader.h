// Reading JSON text held in memory: one byte-level reader shared by the strict
// typed readers of engine records and by the free value-tree reader of stored
// documents.
//
// Every reader of a value starts in front of the value (whitespace may come
// first) and ends just after its last byte, or fails with one JsonReadError.
// After an error the JsonReader is not used again. Messages and positions are
// user-visible and fixed: each error takes either the look-ahead count
// (consumed + 1, at most the input length: the byte looked at) or the read
// count (consumed), and line and column are worked out from that count only
// when the error is made.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "canonical_json/canonical_json.h"

namespace quorvane {

// ---------------------------------------------------------------------------
// Errors

// A reader error: a message and the line and column of the fault. Line 0 means
// "not positioned yet": record-level errors are made without a position and
// receive the read count when their record reader closes. Every error that
// leaves a record reader, and every syntax error, has a position.
struct JsonReadError {
  std::string message;
  std::uint64_t line = 0;
  std::uint64_t column = 0;

  // "{message} at line {line} column {column}", or the message alone on line 0.
  std::string text() const;

  friend bool operator==(const JsonReadError&, const JsonReadError&) = default;
};

template <class T>
using JsonReadResult = std::expected<T, JsonReadError>;

// The type words that unsigned-integer and float errors name ("expected u8").
// Fixed for the whole system.
inline constexpr std::string_view kU8TypeWord = "u8";        // 0..255
inline constexpr std::string_view kU32TypeWord = "u32";      // 0..4,294,967,295
inline constexpr std::string_view kU64TypeWord = "u64";      // 0..2^64-1
inline constexpr std::string_view kUsizeTypeWord = "usize";  // 0..2^64-1
inline constexpr std::string_view kF64TypeWord = "f64";

// ---------------------------------------------------------------------------
// The byte-level reader

// A number that passed the number rule, in one of its three classes.
struct JsonNumber {
  enum class Kind : std::uint8_t {
    Unsigned,  // no point or exponent, 0..2^64-1
    Negative,  // no point or exponent, -1..-2^63
    Float,     // everything else, -0 and integers beyond both ranges included
  };
  Kind kind = Kind::Unsigned;
  std::uint64_t unsigned_value = 0;
  std::int64_t negative_value = 0;
  double float_value = 0.0;
};

// Reads one whole JSON text. Whitespace is exactly space, tab, line feed and
// carriage return. The nesting budget starts at 128: every bracket opened by a
// typed reader or by the value-tree reader takes one level, so at most 127
// brackets can be open at once; skipped values take none.
class JsonReader {
 public:
  // A peeked byte value for "no byte left".
  static constexpr int kEnd = -1;

  explicit JsonReader(std::string_view input) : input_(input) {}

  std::string_view input() const { return input_; }
  std::size_t consumed() const { return consumed_; }
  bool at_end() const { return consumed_ == input_.size(); }

  // The next byte (0-255) without consuming it, or kEnd.
  int peek() const { return at_end() ? kEnd : static_cast<unsigned char>(input_[consumed_]); }
  // Consumes one byte; the caller has peeked it.
  void advance() { ++consumed_; }
  void skip_whitespace();
  // skip_whitespace(), then peek().
  int peek_after_whitespace() {
    skip_whitespace();
    return peek();
  }

  // Errors at the look-ahead count and at the read count.
  JsonReadError look_ahead_error(std::string message) const;
  JsonReadError read_error(std::string message) const;
  // Gives an unpositioned error (line 0) the read count; others stay unchanged.
  void position(JsonReadError& error) const;

  // The literal rule: at the literal's first letter, reads `literal` ("null",
  // "true" or "false") byte by byte.
  JsonReadResult<void> read_literal(std::string_view literal);

  // The number rule: at a minus sign or a digit, reads one number and gives its
  // class and value. Faults: "invalid number", "EOF while parsing a value",
  // "number out of range"; a value too small for a float gives a signed zero.
  JsonReadResult<JsonNumber> read_number();

  // The string rule: at the opening double quote, reads one string and gives
  // its decoded text, which is valid UTF-8. The view stays valid until the next
  // string is read by this reader.
  JsonReadResult<std::string_view> read_string_view();
  // The same, as an owned text.
  JsonReadResult<std::string> read_string();

  // Takes one nesting level in front of a bracket ("recursion limit exceeded"
  // at the bracket when none is left), and gives it back.
  JsonReadResult<void> enter_nesting();
  void leave_nesting() { ++nesting_budget_; }

  // The skip rule: reads one well-formed value of any depth without storing
  // it, iteratively and without taking nesting levels. Strings are not tested
  // for UTF-8 or surrogate pairing, numbers for form only.
  JsonReadResult<void> skip_value();

 private:
  JsonReadResult<std::string_view> read_string_slow(std::size_t start);
  JsonReadResult<void> read_unicode_escape();
  JsonReadResult<void> skip_string();
  JsonReadResult<void> skip_number();

  std::string_view input_;
  std::size_t consumed_ = 0;
  int nesting_budget_ = 128;
  std::string scratch_;
};

// ---------------------------------------------------------------------------
// Syntax steps shared by the list, object and record rules. All errors take the
// look-ahead count.

// After '[' (or after an element when `first` is false): true when an element
// follows, false when the ']' is next (not consumed). Handles the comma.
// Faults: "EOF while parsing a list", "trailing comma", "EOF while parsing a
// value" (after a comma), "expected `,` or `]`".
JsonReadResult<bool> next_json_list_element(JsonReader& reader, bool first);

// After '{' (or after a member when `first` is false): true when a key's
// opening quote is next (not consumed), false when the '}' is next (not
// consumed). Faults: "EOF while parsing an object", "key must be a string",
// "trailing comma", "EOF while parsing a value" (after a comma), "expected `,`
// or `}`".
JsonReadResult<bool> next_json_object_member(JsonReader& reader, bool first);

// After a key: skips whitespace and consumes the colon ("expected `:`",
// "EOF while parsing an object").
JsonReadResult<void> read_json_colon(JsonReader& reader);

// The closing step of a record's object form: skips whitespace and consumes
// '}' ("trailing comma" on a comma, "EOF while parsing an object", else
// "trailing characters").
JsonReadResult<void> close_json_object(JsonReader& reader);

// The closing step of a list: skips whitespace and consumes ']'; after a comma
// a ']' fails with "trailing comma" and anything else with "trailing
// characters"; "EOF while parsing a list"; any other byte "trailing
// characters".
JsonReadResult<void> close_json_list(JsonReader& reader);

// The whole-text rule after the top value: only whitespace may follow, else
// "trailing characters" at the first other byte.
JsonReadResult<void> finish_json_text(JsonReader& reader);

// Reads one whole text: the top value with `read_top` (a function taking the
// JsonReader&), then the whole-text rule.
template <class ReadTop>
auto read_whole_json_text(std::string_view text, ReadTop&& read_top)
    -> decltype(read_top(std::declval<JsonReader&>())) {
  JsonReader reader(text);
  auto value = read_top(reader);
  if (!value) return value;
  if (auto finished = finish_json_text(reader); !finished) {
    return std::unexpected(std::move(finished).error());
  }
  return value;
}

// ---------------------------------------------------------------------------
// Strict typed value readers. Each skips whitespace first and fails at the end
// of the input with "EOF while parsing a value".

// "invalid type: {name of the value met}, expected {expected}" for the value
// in front of the reader (whitespace skipped, not at the end): reads the
// value's first token to name it (a literal, number or string; nothing for a
// '[' or '{'), failing with that token's own syntax error when it is malformed,
// or "expected value" for a byte that starts no value.
JsonReadError invalid_type_error(JsonReader& reader, std::string_view expected);

// The quoted form of a text inside a message: a double quote, the characters
// with \\ \" \t \r \n \0 for those characters and \u{hex} (lower case, no
// leading zeros) for other control, separator and format characters, and a
// double quote. `text` is valid UTF-8.
std::string quoted_text_form(std::string_view text);

// The expected-list form of key or variant names: "`a`" for one, "`a` or `b`"
// for two, "one of `a`, `b`, `c`" for three or more.
std::string expected_names_text(std::span<const std::string_view> names);

// A string ("a string").
JsonReadResult<std::string> read_json_text(JsonReader& reader);
// true or false ("a boolean").
JsonReadResult<bool> read_json_boolean(JsonReader& reader);
// An unsigned integer 0..maximum. A larger or negative integer fails with
// "invalid value: integer `{}`, expected {type_word}", a float (1.0, 1e2, -0,
// 2^64) with "invalid type: floating point `{}`, expected {type_word}".
JsonReadResult<std::uint64_t> read_json_unsigned(JsonReader& reader, std::string_view type_word,
                                                 std::uint64_t maximum);
JsonReadResult<std::uint8_t> read_json_u8(JsonReader& reader);
JsonReadResult<std::uint32_t> read_json_u32(JsonReader& reader);
JsonReadResult<std::uint64_t> read_json_u64(JsonReader& reader);
JsonReadResult<std::uint64_t> read_json_usize(JsonReader& reader);
// Any number as the nearest double ("f64").
JsonReadResult<double> read_json_f64(JsonReader& reader);

// A JSON object of string values read into a map; a repeated key keeps its last
// value. Another value fails expecting "a map", a non-string value expecting
// "a string". Takes one nesting level.
using JsonTextMap = std::map<std::string, std::string>;
JsonReadResult<JsonTextMap> read_json_text_map(JsonReader& reader);

// The enum rule: a string naming a variant, or an object whose one key names a
// variant with the value null. Gives the variant's index in `variants`
// (declaration order). "unknown variant `{}`, expected {}" for other texts;
// null, booleans, numbers and arrays fail with "expected value".
JsonReadResult<std::size_t> read_json_enum_index(JsonReader& reader,
                                                 std::span<const std::string_view> variants);

// The same for an enum whose enumerators are 0..N-1 in the order of `variants`.
template <class Enum>
JsonReadResult<Enum> read_json_enum(JsonReader& reader,
                                    std::span<const std::string_view> variants) {
  auto index = read_json_enum_index(reader, variants);
  if (!index) return std::unexpected(std::move(index).error());
  return static_cast<Enum>(*index);
}

// The value type that a value reader (a function JsonReader& -> JsonReadResult<T>)
// gives.
template <auto Read>
using json_read_value_t = typename std::invoke_result_t<decltype(Read), JsonReader&>::value_type;

// null (read by the literal rule, so "nul" fails with "expected ident") gives
// nothing; anything else is read by `Read`.
template <auto Read>
JsonReadResult<std::optional<json_read_value_t<Read>>> read_json_optional(JsonReader& reader) {
  if (reader.peek_after_whitespace() == 'n') {
    if (auto null = reader.read_literal("null"); !null) return std::unexpected(null.error());
    return std::optional<json_read_value_t<Read>>();
  }
  auto value = Read(reader);
  if (!value) return std::unexpected(std::move(value).error());
  return std::optional<json_read_value_t<Read>>(std::move(*value));
}

// A JSON array ("a sequence") whose elements `ReadElement` reads, in order.
// Opens the list: skips whitespace, takes a nesting level and consumes '['.
JsonReadResult<void> open_json_list(JsonReader& reader);

template <auto ReadElement>
JsonReadResult<std::vector<json_read_value_t<ReadElement>>> read_json_list(JsonReader& reader) {
  if (auto opened = open_json_list(reader); !opened) return std::unexpected(opened.error());
  std::vector<json_read_value_t<ReadElement>> items;
  for (bool first = true;; first = false) {
    auto more = next_json_list_element(reader, first);
    if (!more) return std::unexpected(std::move(more).error());
    if (!*more) break;
    auto item = ReadElement(reader);
    if (!item) return std::unexpected(std::move(item).error());
    items.push_back(std::move(*item));
  }
  reader.leave_nesting();
  if (auto closed = close_json_list(reader); !closed) return std::unexpected(closed.error());
  return items;
}

// ---------------------------------------------------------------------------
// The record rule: a record is read from an object of its keys or from a list
// of its values in record order.

enum class FieldPresence : std::uint8_t {
  Required,   // must be given; null fails unless the field's reader takes it
  Optional,   // absent or null leaves the field empty; a list form must hold it
  Defaulted,  // absent leaves the field's default; a trailing run of defaulted
              // fields may be left out of the list form; null fails
};

enum class UndeclaredKeys : std::uint8_t {
  Reject,  // "unknown field `{}`, expected {}"
  Skip,    // the value is skipped by the skip rule; any number of times
};

struct RecordKey {
  std::string_view key;
  FieldPresence presence = FieldPresence::Required;
};

// The type-erased description the record rule works on.
struct RecordShape {
  std::string_view name;            // the record's type name, "EffectiveTrialReport"
  std::span<const RecordKey> keys;  // record order: list order, missing-key order
  UndeclaredKeys undeclared = UndeclaredKeys::Reject;
};

// Reads the value of field `index` into the record behind `record`.
using RecordFieldReadFn = JsonReadResult<void> (*)(JsonReader& reader, std::size_t index,
                                                   void* record);

// The whole record rule: the form by the first byte ("invalid type: {},
// expected struct {name}" for any other value), one nesting level, and the
// closing step, which runs even after a failed form; an unpositioned error
// then takes the read count.
JsonReadResult<void> read_record(JsonReader& reader, const RecordShape& shape,
                                 RecordFieldReadFn read_field, void* record);
// The object form, from just after the '{' to the '}' (not consumed). Errors
// about keys ("unknown field", "duplicate field", "missing field") come back
// unpositioned.
JsonReadResult<void> read_record_object_form(JsonReader& reader, const RecordShape& shape,
                                             RecordFieldReadFn read_field, void* record);
// The list form, from just after the '[' up to the closing step. "invalid
// length" comes back unpositioned.
JsonReadResult<void> read_record_list_form(JsonReader& reader, const RecordShape& shape,
                                           RecordFieldReadFn read_field, void* record);
// The position of `key` among the shape's keys (equal bytes and length), or
// nothing for an undeclared key.
std::optional<std::size_t> match_record_key(const RecordShape& shape, std::string_view key);

// Reads one field of a typed record.
template <class Record>
using RecordFieldReader = JsonReadResult<void> (*)(JsonReader& reader, Record& record);

template <class Record>
struct RecordField {
  std::string_view key;
  FieldPresence presence;
  RecordFieldReader<Record> read;
};

namespace json_reader_detail {
template <class>
struct MemberOf;
template <class Class, class Type>
struct MemberOf<Type Class::*> {
  using record = Class;
};
}  // namespace json_reader_detail

// A field reader that reads a value with `Read` and stores it in `Member`:
//   {"schema", FieldPresence::Required, read_into<&Report::schema, read_json_text>}
template <auto Member, auto Read>
JsonReadResult<void> read_into(
    JsonReader& reader, typename json_reader_detail::MemberOf<decltype(Member)>::record& record) {
  auto value = Read(reader);
  if (!value) return std::unexpected(std::move(value).error());
  record.*Member = std::move(*value);
  return {};
}

// One record's description: its name, its fields in record order with their
// readers, and its undeclared-key policy. Build it once (a function-local
// static) and read with it as often as needed.
template <class Record>
class RecordDescriptor {
 public:
  RecordDescriptor(std::string_view name, UndeclaredKeys undeclared,
                   std::initializer_list<RecordField<Record>> fields)
      : name_(name) {
    keys_.reserve(fields.size());
    readers_.reserve(fields.size());
    for (const RecordField<Record>& field : fields) {
      keys_.push_back(RecordKey{field.key, field.presence});
      readers_.push_back(field.read);
    }
    shape_ = RecordShape{name_, keys_, undeclared};
  }
  RecordDescriptor(const RecordDescriptor&) = delete;
  RecordDescriptor& operator=(const RecordDescriptor&) = delete;

  const RecordShape& shape() const { return shape_; }

  // The record rule, both forms.
  JsonReadResult<Record> read(JsonReader& reader) const {
    return read_with(reader, &quorvane::read_record);
  }
  // The object form alone, from just after the '{' (key errors unpositioned).
  JsonReadResult<Record> read_object_form(JsonReader& reader) const {
    return read_with(reader, &quorvane::read_record_object_form);
  }
  // The list form alone, from just after the '[' ("invalid length"
  // unpositioned).
  JsonReadResult<Record> read_list_form(JsonReader& reader) const {
    return read_with(reader, &quorvane::read_record_list_form);
  }
  std::optional<std::size_t> match(std::string_view key) const {
    return match_record_key(shape_, key);
  }

 private:
  struct Target {
    const RecordDescriptor* descriptor;
    Record* record;
  };
  using Rule = JsonReadResult<void> (*)(JsonReader&, const RecordShape&, RecordFieldReadFn, void*);

  static JsonReadResult<void> read_field(JsonReader& reader, std::size_t index, void* target) {
    auto* t = static_cast<Target*>(target);
    return t->descriptor->readers_[index](reader, *t->record);
  }
  JsonReadResult<Record> read_with(JsonReader& reader, Rule rule) const {
    Record record{};
    Target target{this, &record};
    if (auto read = rule(reader, shape_, &read_field, &target); !read) {
      return std::unexpected(std::move(read).error());
    }
    return record;
  }

  std::string name_;
  std::vector<RecordKey> keys_;
  std::vector<RecordFieldReader<Record>> readers_;
  RecordShape shape_;
};

// ---------------------------------------------------------------------------
// The free value-tree reader for stored documents

// Reads one value into a JsonValue: the same syntax, messages and positions as
// the typed readers; every bracket takes a nesting level; numbers in their
// three kinds (-0 and integers beyond both ranges as floats); the last of
// repeated keys kept.
JsonReadResult<JsonValue> read_json_value(JsonReader& reader);

// A whole text read into a JsonValue (read_json_value, then the whole-text
// rule).
JsonReadResult<JsonValue> read_json_document(std::string_view text);

// A stored JSON document: its bytes and the value tree read from them, whose
// texts are views into those bytes (a text with escapes is decoded in place
// once the whole document has been read) and whose longer keys are views into
// the bytes or, when they hold escapes, into decoded copies that the document
// keeps, so that reading a store copies little of it. Move-only; the tree is
// reachable only as const, and a copy of any value in it owns all its texts,
// so no view outlives the document.
class JsonDocument {
 public:
  // Reads `bytes` as read_json_document does: the same rules, messages and
  // positions.
  static JsonReadResult<JsonDocument> read(std::string bytes);

  JsonDocument(JsonDocument&&) noexcept = default;
  JsonDocument& operator=(JsonDocument&&) noexcept = default;

  const JsonValue& root() const { return root_; }

 private:
  JsonDocument() = default;

  // On the heap, so that the views stay valid when the document moves.
  std::unique_ptr<std::string> bytes_;
  // The decoded texts and keys that hold escapes, packed into blocks.
  std::vector<std::unique_ptr<char[]>> decoded_;
  JsonValue root_;
};

}  // namespace quorvane
