// The JSON value tree, the canonical JSON text that every fingerprint is taken
// of, and the SHA-256 fingerprints themselves.
//
// Canonical text is compact (no whitespace), writes every declared key (absent
// optionals as null), integers in plain decimal, finite floats in float text,
// non-finite floats as null, and strings with only '"', '\\' and 0x00-0x1F
// escaped. Two key orders exist: record order (a record's declared field order,
// produced by hand-written record writers on a CanonicalWriter) and sorted order
// (the byte order of keys, which JsonValue objects keep at all times).
#pragma once

#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quorvane {

class JsonValue;
struct JsonMember;
class JsonDocument;
using JsonList = std::vector<JsonValue>;

// The key of an object member. Keys of up to 15 bytes are held in the key
// itself; longer ones are owned on the heap, or, in the tree of a
// JsonDocument, are views into the document's bytes. A copy always owns its
// bytes. A key is 16 bytes.
class JsonKey {
 public:
  JsonKey() : JsonKey(std::string_view()) {}
  JsonKey(std::string_view text);
  JsonKey(const std::string& text) : JsonKey(std::string_view(text)) {}
  JsonKey(const char* text) : JsonKey(std::string_view(text)) {}
  JsonKey(const JsonKey& other) : JsonKey(other.view()) {}
  JsonKey(JsonKey&& other) noexcept;
  JsonKey& operator=(const JsonKey& other);
  JsonKey& operator=(JsonKey&& other) noexcept;
  ~JsonKey() { release(); }

  std::string_view view() const;
  operator std::string_view() const { return view(); }

  // Compared as texts, with other keys too.
  friend bool operator==(const JsonKey& a, std::string_view b) { return a.view() == b; }
  friend auto operator<=>(const JsonKey& a, std::string_view b) { return a.view() <=> b; }

 private:
  friend class JsonDocument;
  // The state byte: below kInlineCapacity + 1 it is the length of a key held
  // inline; otherwise the key is a pointer and a 32-bit length.
  static constexpr std::size_t kInlineCapacity = 15;
  static constexpr unsigned char kBorrowed = 16;
  static constexpr unsigned char kOwned = 17;
  // A key that views `text`, which must outlive it; a short or very long
  // text is held like any other key.
  static JsonKey borrowed(std::string_view text);
  JsonKey(std::string_view text, unsigned char far_state);
  void set_far(std::string_view text, unsigned char far_state);
  unsigned char state() const { return bytes_[kInlineCapacity]; }
  void release() noexcept;

  alignas(8) char bytes_[kInlineCapacity + 1];
};

// A JSON object whose members are kept in ascending unsigned-byte order of their
// keys, whatever the order of insertion.
class JsonObject {
 public:
  JsonObject() = default;

  // Builds an object from members in any order; where a key repeats, the member
  // that stands last wins.
  static JsonObject from_members(std::vector<JsonMember> members);

  // Inserts `value` under `key`; an existing key has its value replaced in place.
  void insert(JsonKey key, JsonValue value);

  // The value under `key`, or nullptr.
  const JsonValue* find(std::string_view key) const;

  std::size_t size() const { return members_.size(); }
  bool empty() const { return members_.empty(); }
  std::vector<JsonMember>::const_iterator begin() const;
  std::vector<JsonMember>::const_iterator end() const;

  friend bool operator==(const JsonObject& a, const JsonObject& b);

 private:
  std::vector<JsonMember> members_;
};

// A JSON value. Numbers are held in one of three kinds: unsigned 64-bit,
// signed 64-bit (negative values only) or a finite 64-bit float.
//
// A value is 16 bytes: its kind and one 8-byte payload, the scalar itself or
// the owning pointer to an out-of-line text, list or object, so that a list of
// scalars takes 16 bytes per element. In the tree of a JsonDocument a text
// may instead be a view into the document's bytes; a copy of such a value
// owns its texts.
class JsonValue {
 public:
  enum class Kind : std::uint8_t { Null, Boolean, Unsigned, Signed, Float, Text, List, Object };

  JsonValue() = default;  // null
  JsonValue(const JsonValue& other);
  JsonValue(JsonValue&& other) noexcept
      : kind_(std::exchange(other.kind_, Kind::Null)),
        borrowed_(other.borrowed_),
        borrowed_size_(other.borrowed_size_),
        payload_(other.payload_) {}
  JsonValue& operator=(const JsonValue& other);
  JsonValue& operator=(JsonValue&& other) noexcept;
  ~JsonValue() { release(); }

  static JsonValue null() { return JsonValue(); }
  static JsonValue boolean(bool b);
  static JsonValue unsigned_int(std::uint64_t u);
  // A non-negative value is held as unsigned; only negative values stay signed.
  static JsonValue signed_int(std::int64_t i);
  // A non-finite float becomes null.
  static JsonValue float_number(double d);
  static JsonValue text(std::string s);
  static JsonValue list(JsonList items);
  static JsonValue object(JsonObject members);

  Kind kind() const { return kind_; }
  bool is_null() const { return kind_ == Kind::Null; }

  // Typed access: a pointer to the held value when it has that kind, else nullptr.
  const bool* if_boolean() const { return kind_ == Kind::Boolean ? &payload_.boolean : nullptr; }
  const std::uint64_t* if_unsigned() const {
    return kind_ == Kind::Unsigned ? &payload_.unsigned_int : nullptr;
  }
  const std::int64_t* if_signed() const {
    return kind_ == Kind::Signed ? &payload_.signed_int : nullptr;
  }
  const double* if_float() const { return kind_ == Kind::Float ? &payload_.float_number : nullptr; }
  std::optional<std::string_view> if_text() const {
    if (kind_ != Kind::Text) return std::nullopt;
    return text_view();
  }
  const JsonList* if_list() const { return kind_ == Kind::List ? payload_.list : nullptr; }
  const JsonObject* if_object() const { return kind_ == Kind::Object ? payload_.object : nullptr; }
  JsonList* if_list() { return kind_ == Kind::List ? payload_.list : nullptr; }
  JsonObject* if_object() { return kind_ == Kind::Object ? payload_.object : nullptr; }

  // Structural equality; floats compare numerically.
  friend bool operator==(const JsonValue& a, const JsonValue& b);

 private:
  union Payload {
    bool boolean;
    std::uint64_t unsigned_int;
    std::int64_t signed_int;
    double float_number;
    std::string* text;
    const char* borrowed_text;
    JsonList* list;
    JsonObject* object;
  };
  friend class JsonDocument;
  JsonValue(Kind kind, Payload payload) : kind_(kind), payload_(payload) {}
  // A text that views `text`, which must outlive the value; a text too long
  // for a 32-bit length is copied.
  static JsonValue borrowed_text(std::string_view text);
  std::string_view text_view() const {
    return borrowed_ ? std::string_view(payload_.borrowed_text, borrowed_size_)
                     : std::string_view(*payload_.text);
  }
  // Frees what the payload owns; the value is left as it was.
  void release() noexcept;

  Kind kind_ = Kind::Null;
  bool borrowed_ = false;  // a text viewed, not owned
  std::uint32_t borrowed_size_ = 0;
  Payload payload_{.unsigned_int = 0};
};

struct JsonMember {
  JsonKey key;
  JsonValue value;
  friend bool operator==(const JsonMember&, const JsonMember&) = default;
};

inline std::vector<JsonMember>::const_iterator JsonObject::begin() const {
  return members_.begin();
}
inline std::vector<JsonMember>::const_iterator JsonObject::end() const { return members_.end(); }
inline bool operator==(const JsonObject& a, const JsonObject& b) {
  return a.members_ == b.members_;
}

// Appends the float text of a finite double: the shortest round-trip digits,
// plain notation for magnitudes in [1e-5, 1e16) with whole numbers ending in
// ".0", otherwise d[.ddd]e±X. Zero is "0.0", negative zero "-0.0". A non-finite
// value appends "null", as the canonical writer writes it.
void append_float_text(std::string& out, double value);
std::string float_text(double value);

// Appends the canonical text of a list of floats: "[", the values in float
// text separated by ",", "]".
void append_float_list_text(std::string& out, std::span<const double> values);

// The canonical text of whole lists of floats, each written once and then
// reused, so that a series that several fingerprints contain is written in
// float text only the first time. Lists are matched by the bits of their
// values, on which alone their text depends, wherever the values are stored.
// Meant to live for one computation and be dropped with it; not for use by
// two threads at once.
class FloatListTextCache {
 public:
  // The text of `values` as append_float_list_text writes it. The view stays
  // valid as long as the cache.
  std::string_view text_of(std::span<const double> values);

 private:
  struct BytesHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view bytes) const {
      return std::hash<std::string_view>{}(bytes);
    }
  };
  // The bytes of the values, the text.
  std::unordered_map<std::string, std::string, BytesHash, std::equal_to<>> texts_;
};

// Appends `text` as a canonical JSON string: quoted, with '"', '\\' and the
// bytes 0x00-0x1F escaped (short forms for \b \t \n \f \r, else \u00xx in lower
// case); every other byte is copied unchanged.
void append_json_string(std::string& out, std::string_view text);

// Incremental SHA-256 over bytes handed in pieces.
class Sha256Stream {
 public:
  Sha256Stream();
  ~Sha256Stream();
  Sha256Stream(const Sha256Stream&) = delete;
  Sha256Stream& operator=(const Sha256Stream&) = delete;

  void update(std::string_view bytes);
  // The digest of everything handed in since the stream was made or last
  // finished, as 64 lower-case hexadecimal digits. The stream then starts
  // over, so one stream can hash one text after another.
  std::string finish_hex();

 private:
  void* context_;
};

// What record writers write to. A record has one writer that emits its fields
// in declared order; CanonicalWriter turns that into canonical text (record
// order, for fingerprints) and JsonValueBuilder into a JsonValue (sorted keys,
// the value form responses carry), so both forms always hold the same content.
// Record writers call key() and one value function per field; commas and
// nesting are taken care of by the implementation.
class JsonWriter {
 public:
  virtual ~JsonWriter() = default;

  virtual void begin_object() = 0;
  virtual void end_object() = 0;
  virtual void begin_list() = 0;
  virtual void end_list() = 0;
  // Writes the key of the next member; the member's value must follow.
  JsonWriter& key(std::string_view name) {
    write_key(name);
    return *this;
  }

  virtual void null() = 0;
  virtual void boolean(bool b) = 0;
  virtual void unsigned_int(std::uint64_t u) = 0;
  // A non-negative value is the same as unsigned_int.
  virtual void signed_int(std::int64_t i) = 0;
  virtual void float_number(double d) = 0;  // non-finite as null
  // A list of floats, the same as begin_list(), float_number() for each value
  // and end_list().
  virtual void float_list(std::span<const double> values);
  virtual void text(std::string_view s) = 0;
  // A value tree, its object keys in their (sorted) order.
  virtual void value(const JsonValue& v) = 0;

  // Absent values are written as null.
  void optional_unsigned(const std::optional<std::uint64_t>& u);
  void optional_float(const std::optional<double>& d);
  void optional_text(const std::optional<std::string>& s);

 protected:
  virtual void write_key(std::string_view name) = 0;
};

// Appends canonical JSON text to a byte buffer. With a hash stream attached, the
// buffer is handed to the stream and emptied whenever it grows large, so
// fingerprinting a big record needs little memory. With a float list cache
// attached, float lists take their text from it.
class CanonicalWriter final : public JsonWriter {
 public:
  explicit CanonicalWriter(std::string& out, Sha256Stream* hash = nullptr,
                           FloatListTextCache* float_lists = nullptr)
      : out_(out), hash_(hash), float_lists_(float_lists) {}

  void begin_object() override;
  void end_object() override;
  void begin_list() override;
  void end_list() override;
  void null() override;
  void boolean(bool b) override;
  void unsigned_int(std::uint64_t u) override;
  void signed_int(std::int64_t i) override;
  void float_number(double d) override;  // float text; non-finite as null
  void float_list(std::span<const double> values) override;
  void text(std::string_view s) override;
  void value(const JsonValue& v) override;
  // Writes a value given as its canonical text, as a CanonicalWriter wrote it
  // earlier, so that text written once can stand inside several records. The
  // text is taken as it is, unchecked.
  void canonical_text(std::string_view text);

  // Hands the buffered text to the hash stream, if one is attached.
  void flush();

 private:
  void write_key(std::string_view name) override;
  void separate();
  bool buffer_full() const;
  void append_written(std::string_view text);
  std::string& out_;
  Sha256Stream* hash_;
  FloatListTextCache* float_lists_;
  bool need_comma_ = false;
};

// Builds the JsonValue of what is written: the value form of a record.
class JsonValueBuilder final : public JsonWriter {
 public:
  void begin_object() override;
  void end_object() override;
  void begin_list() override;
  void end_list() override;
  void null() override;
  void boolean(bool b) override;
  void unsigned_int(std::uint64_t u) override;
  void signed_int(std::int64_t i) override;
  void float_number(double d) override;
  void text(std::string_view s) override;
  void value(const JsonValue& v) override;

  // The finished value; the builder is empty afterwards.
  JsonValue take();

 private:
  struct Frame {
    JsonValue value;  // an object or a list under construction
    std::string key;  // the pending key of an object frame
  };
  void write_key(std::string_view name) override;
  void place(JsonValue v);
  std::vector<Frame> frames_;
  JsonValue root_;
};

// The value form of whatever `write` writes: the JsonValue with the same
// content, its object keys in byte order.
template <class WriteRecord>
JsonValue json_value_of(WriteRecord&& write) {
  JsonValueBuilder builder;
  write(builder);
  return builder.take();
}

// The canonical JSON text of a value (sorted key order).
std::string canonical_json(const JsonValue& value);

// A copy of `value` with every object's keys in ascending byte order. Objects
// always keep that order, so this is a deep copy; it exists so that code hashing
// stored documents states the order it relies on.
JsonValue canonicalize_json_value(const JsonValue& value);

// SHA-256 of `bytes` as 64 lower-case hexadecimal digits.
std::string sha256_hex(std::string_view bytes);

// The fingerprint of a record in record order: sha256_hex of the text that
// `write` appends to a fresh CanonicalWriter, which takes the text of float
// lists from `float_lists` when one is given. A record that carries its own
// fingerprint must hold "" in that field while it is hashed.
template <class WriteRecord>
std::string json_fingerprint(WriteRecord&& write, FloatListTextCache* float_lists = nullptr) {
  std::string text;
  Sha256Stream hash;
  CanonicalWriter writer(text, &hash, float_lists);
  write(writer);
  writer.flush();
  return hash.finish_hex();
}

// The fingerprint of a value in sorted order: sha256_hex of
// canonical_json(canonicalize_json_value(value)).
std::string sorted_key_fingerprint(const JsonValue& value);

}  // namespace quorvane
