/*
 * Holds the in-memory JSON tree. JsonKey packs a key into its own 16 bytes, either inline or as a
 * pointer and 32-bit length that it owns or borrows. JsonValue keeps a kind tag and one 8-byte
 * payload, with text, lists and objects on the heap. JsonObject keeps one member per key, sorted
 * by key bytes; from_members sets up that order and insert and find rely on it through binary
 * search. Copies of values are deep, move assignment leaves the source Null, and equality compares
 * kinds before contents.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>

#include "canonical_json/canonical_json.h"
#include "platform/platform.h"

namespace quorvane {

namespace {

// The largest length a far key or borrowed text can record in its 32-bit size field, 4294967295
// bytes.
constexpr std::size_t kLongest32BitSize = std::numeric_limits<std::uint32_t>::max();

// Compares a stored key with a plain view, so lower_bound can search members without building a
// JsonKey.
bool key_less(const JsonMember& member, std::string_view key) { return member.key.view() < key; }

}  // namespace

// Keys up to kInlineCapacity bytes are copied into bytes_, with their length in the last byte;
// longer keys are copied to a heap buffer that this key owns.
JsonKey::JsonKey(std::string_view text) {
  if (text.size() <= kInlineCapacity) {
    if (!text.empty()) std::memcpy(bytes_, text.data(), text.size());
    bytes_[kInlineCapacity] = static_cast<char>(text.size());
    return;
  }
  if (text.size() > kLongest32BitSize) abnormal_stop("JsonKey: a key of more than 4 GiB");
  char* copy = new char[text.size()];
  std::memcpy(copy, text.data(), text.size());
  set_far(std::string_view(copy, text.size()), kOwned);
}

JsonKey::JsonKey(std::string_view text, unsigned char far_state) { set_far(text, far_state); }

void JsonKey::set_far(std::string_view text, unsigned char far_state) {
  const char* data = text.data();
  const auto size = static_cast<std::uint32_t>(text.size());
  // The pointer and then the 32-bit size fill the front bytes; view() recognises a far key by a
  // state byte above kInlineCapacity.
  std::memcpy(bytes_, &data, sizeof data);
  std::memcpy(bytes_ + sizeof data, &size, sizeof size);
  bytes_[kInlineCapacity] = static_cast<char>(far_state);
}

JsonKey JsonKey::borrowed(std::string_view text) {
  // Short keys are copied inline, which needs no allocation, and over-long ones go to the owning
  // constructor, which stops; only the rest point into the caller's bytes, which must outlive the
  // key.
  if (text.size() <= kInlineCapacity || text.size() > kLongest32BitSize) return JsonKey(text);
  return JsonKey(text, kBorrowed);
}

// Takes all 16 bytes as they are, so a far key's pointer, and ownership of its buffer, pass to the
// new key.
JsonKey::JsonKey(JsonKey&& other) noexcept {
  std::memcpy(bytes_, other.bytes_, sizeof bytes_);
  other.bytes_[kInlineCapacity] = 0;  // empty, owning nothing
}

JsonKey& JsonKey::operator=(const JsonKey& other) {
  // Copies into a temporary and moves it in, so the old buffer is freed only once the copy exists.
  if (this != &other) *this = JsonKey(other);
  return *this;
}

JsonKey& JsonKey::operator=(JsonKey&& other) noexcept {
  if (this != &other) {
    release();
    std::memcpy(bytes_, other.bytes_, sizeof bytes_);
    other.bytes_[kInlineCapacity] = 0;
  }
  return *this;
}

std::string_view JsonKey::view() const {
  // A state up to kInlineCapacity is the inline length; e.g. the key "id" has state 2 and reads
  // the first two bytes.
  if (state() <= kInlineCapacity) return std::string_view(bytes_, state());
  const char* data;
  std::uint32_t size;
  std::memcpy(&data, bytes_, sizeof data);
  std::memcpy(&size, bytes_ + sizeof data, sizeof size);
  return std::string_view(data, size);
}

void JsonKey::release() noexcept {
  if (state() == kOwned) delete[] view().data();
}

static_assert(sizeof(JsonKey) == 16, "a key is its bytes or a pointer and a length");

JsonObject JsonObject::from_members(std::vector<JsonMember> members) {
  JsonObject object;
  const auto not_ascending = [](const JsonMember& a, const JsonMember& b) {
    return !(a.key < b.key);
  };
  // Any adjacent pair that is not strictly ascending stops the shortcut, so only sorted input
  // without duplicate keys is taken without sorting.
  if (std::adjacent_find(members.begin(), members.end(), not_ascending) == members.end()) {
    object.members_ = std::move(members);  // already strictly ascending
    return object;
  }
  // Sort positions rather than members: by key, equal keys by position, so the
  // member that stands last in each run of equal keys is the one that wins.
  std::vector<std::size_t> order(members.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::sort(order.begin(), order.end(), [&members](std::size_t a, std::size_t b) {
    const int compared = members[a].key.view().compare(members[b].key.view());
    return compared < 0 || (compared == 0 && a < b);
  });
  object.members_.reserve(members.size());
  // E.g. keys b, a, b with values 1, 2, 3 give order 1, 0, 2: a gets 2, and b gets 1 and then 3;
  // the kept member keeps its first key and takes the last value.
  for (const std::size_t at : order) {
    JsonMember& member = members[at];
    if (!object.members_.empty() && object.members_.back().key == member.key) {
      object.members_.back().value = std::move(member.value);
    } else {
      object.members_.push_back(std::move(member));
    }
  }
  return object;
}

void JsonObject::insert(JsonKey key, JsonValue value) {
  // Requires members_ to be sorted and keeps it so: an equal key has its value replaced instead of
  // gaining a second member.
  const auto at = std::lower_bound(members_.begin(), members_.end(), key.view(), key_less);
  if (at != members_.end() && at->key == key) {
    at->value = std::move(value);
  } else {
    members_.insert(at, JsonMember{std::move(key), std::move(value)});
  }
}

const JsonValue* JsonObject::find(std::string_view key) const {
  const auto at = std::lower_bound(members_.begin(), members_.end(), key, key_less);
  // The pointer is into members_, so a later insert may shift or reallocate what it points to.
  return at != members_.end() && at->key == key ? &at->value : nullptr;
}

// Starts from a bitwise copy of the payload, then replaces each heap part with a deep copy; text,
// borrowed or not, becomes a new owned string.
JsonValue::JsonValue(const JsonValue& other) : kind_(other.kind_), payload_(other.payload_) {
  switch (kind_) {
    case Kind::Text: payload_.text = new std::string(other.text_view()); break;
    case Kind::List: payload_.list = new JsonList(*other.payload_.list); break;
    case Kind::Object: payload_.object = new JsonObject(*other.payload_.object); break;
    default: break;
  }
}

JsonValue& JsonValue::operator=(const JsonValue& other) {
  if (this != &other) *this = JsonValue(other);
  return *this;
}

JsonValue& JsonValue::operator=(JsonValue&& other) noexcept {
  // The old value is released only after `other` is taken, which may be part
  // of it.
  const JsonValue old(std::move(*this));
  // Setting the source to Null means releasing it frees nothing now held here.
  kind_ = std::exchange(other.kind_, Kind::Null);
  borrowed_ = other.borrowed_;
  borrowed_size_ = other.borrowed_size_;
  payload_ = other.payload_;
  return *this;
}

void JsonValue::release() noexcept {
  switch (kind_) {
    case Kind::Text:
      // Borrowed text points into bytes that this value does not own.
      if (!borrowed_) delete payload_.text;
      break;
    case Kind::List: delete payload_.list; break;
    case Kind::Object: delete payload_.object; break;
    default: break;
  }
}

JsonValue JsonValue::boolean(bool b) { return JsonValue(Kind::Boolean, Payload{.boolean = b}); }

JsonValue JsonValue::unsigned_int(std::uint64_t u) {
  return JsonValue(Kind::Unsigned, Payload{.unsigned_int = u});
}

JsonValue JsonValue::signed_int(std::int64_t i) {
  // Non-negative values are stored as Unsigned, so signed_int(5) equals unsigned_int(5) under
  // operator==, which compares kinds first.
  if (i >= 0) return unsigned_int(static_cast<std::uint64_t>(i));
  return JsonValue(Kind::Signed, Payload{.signed_int = i});
}

JsonValue JsonValue::float_number(double d) {
  // NaN and infinities are not stored; they give the default value.
  if (!std::isfinite(d)) return JsonValue();
  return JsonValue(Kind::Float, Payload{.float_number = d});
}

JsonValue JsonValue::text(std::string s) {
  return JsonValue(Kind::Text, Payload{.text = new std::string(std::move(s))});
}

JsonValue JsonValue::borrowed_text(std::string_view text) {
  // Text too long for the 32-bit size is copied into an owned string; otherwise only the pointer
  // and size are kept, and the caller's bytes must outlive the value.
  if (text.size() > kLongest32BitSize) return JsonValue::text(std::string(text));
  JsonValue value(Kind::Text, Payload{.borrowed_text = text.data()});
  value.borrowed_ = true;
  value.borrowed_size_ = static_cast<std::uint32_t>(text.size());
  return value;
}

JsonValue JsonValue::list(JsonList items) {
  return JsonValue(Kind::List, Payload{.list = new JsonList(std::move(items))});
}

JsonValue JsonValue::object(JsonObject members) {
  return JsonValue(Kind::Object, Payload{.object = new JsonObject(std::move(members))});
}

bool operator==(const JsonValue& a, const JsonValue& b) {
  // Kinds must match, so unsigned 1 and float 1.0 differ; floats compare with ==, so 0.0 equals
  // -0.0.
  if (a.kind_ != b.kind_) return false;
  switch (a.kind_) {
    case JsonValue::Kind::Null: return true;
    case JsonValue::Kind::Boolean: return a.payload_.boolean == b.payload_.boolean;
    case JsonValue::Kind::Unsigned: return a.payload_.unsigned_int == b.payload_.unsigned_int;
    case JsonValue::Kind::Signed: return a.payload_.signed_int == b.payload_.signed_int;
    case JsonValue::Kind::Float: return a.payload_.float_number == b.payload_.float_number;
    case JsonValue::Kind::Text: return a.text_view() == b.text_view();
    case JsonValue::Kind::List: return *a.payload_.list == *b.payload_.list;
    case JsonValue::Kind::Object: return *a.payload_.object == *b.payload_.object;
  }
  return false;
}

static_assert(sizeof(JsonValue) == 16, "a value is its kind and one 8-byte payload");

// Objects are already sorted and free of duplicate keys, so the canonical form is a deep copy.
JsonValue canonicalize_json_value(const JsonValue& value) { return value; }

// Objects keep their keys in byte order, so the value is written as it stands,
// without the copy that canonicalize_json_value makes.
std::string sorted_key_fingerprint(const JsonValue& value) {
  return json_fingerprint([&value](JsonWriter& w) { w.value(value); });
}

}  // namespace quorvane
