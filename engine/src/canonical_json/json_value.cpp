#include <algorithm>
#include <cmath>
#include <numeric>

#include "canonical_json/canonical_json.h"

namespace quorvane {

namespace {

bool key_less(const JsonMember& member, std::string_view key) {
  return std::string_view(member.key) < key;
}

}  // namespace

JsonObject JsonObject::from_members(std::vector<JsonMember> members) {
  JsonObject object;
  const auto not_ascending = [](const JsonMember& a, const JsonMember& b) {
    return !(a.key < b.key);
  };
  if (std::adjacent_find(members.begin(), members.end(), not_ascending) == members.end()) {
    object.members_ = std::move(members);  // already strictly ascending
    return object;
  }
  // Sort positions rather than members: by key, equal keys by position, so the
  // member that stands last in each run of equal keys is the one that wins.
  std::vector<std::size_t> order(members.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::sort(order.begin(), order.end(), [&members](std::size_t a, std::size_t b) {
    const int compared = members[a].key.compare(members[b].key);
    return compared < 0 || (compared == 0 && a < b);
  });
  object.members_.reserve(members.size());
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

void JsonObject::insert(std::string key, JsonValue value) {
  const auto at = std::lower_bound(members_.begin(), members_.end(), key, key_less);
  if (at != members_.end() && at->key == key) {
    at->value = std::move(value);
  } else {
    members_.insert(at, JsonMember{std::move(key), std::move(value)});
  }
}

const JsonValue* JsonObject::find(std::string_view key) const {
  const auto at = std::lower_bound(members_.begin(), members_.end(), key, key_less);
  return at != members_.end() && at->key == key ? &at->value : nullptr;
}

JsonValue JsonValue::signed_int(std::int64_t i) {
  if (i >= 0) return unsigned_int(static_cast<std::uint64_t>(i));
  return JsonValue(Storage(i));
}

JsonValue JsonValue::float_number(double d) {
  if (!std::isfinite(d)) return JsonValue();
  return JsonValue(Storage(d));
}

JsonValue canonicalize_json_value(const JsonValue& value) { return value; }

std::string sorted_key_fingerprint(const JsonValue& value) {
  return json_fingerprint([&](JsonWriter& w) { w.value(canonicalize_json_value(value)); });
}

}  // namespace quorvane
