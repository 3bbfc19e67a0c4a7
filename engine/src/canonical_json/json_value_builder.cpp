/*
 * Builds a JsonValue from writer-style calls. begin_object and begin_list push an open container
 * frame, and each scalar is placed into the top frame. end_object and end_list pop a frame and
 * place it in its parent or, with no frame open, as the root. Object members need write_key before
 * each value, and take() may be called only after every container is closed.
 */
#include "canonical_json/canonical_json.h"
#include "platform/platform.h"

namespace quorvane {

void JsonValueBuilder::place(JsonValue v) {
  if (frames_.empty()) {
    // A second top-level value replaces the first.
    root_ = std::move(v);
    return;
  }
  Frame& frame = frames_.back();
  if (JsonList* list = frame.value.if_list()) {
    list->push_back(std::move(v));
  } else {
    // The pending key is moved out, leaving an empty key, so each member value needs its own
    // write_key; a repeated key replaces the earlier value.
    frame.value.if_object()->insert(std::move(frame.key), std::move(v));
  }
}

void JsonValueBuilder::begin_object() { frames_.push_back({JsonValue::object({}), {}}); }

void JsonValueBuilder::begin_list() { frames_.push_back({JsonValue::list({}), {}}); }

void JsonValueBuilder::end_object() {
  if (frames_.empty() || frames_.back().value.if_object() == nullptr) {
    abnormal_stop("JsonValueBuilder: end_object without a matching begin_object");
  }
  // The value is moved out before pop_back destroys its frame.
  JsonValue finished = std::move(frames_.back().value);
  frames_.pop_back();
  place(std::move(finished));
}

void JsonValueBuilder::end_list() {
  if (frames_.empty() || frames_.back().value.if_list() == nullptr) {
    abnormal_stop("JsonValueBuilder: end_list without a matching begin_list");
  }
  JsonValue finished = std::move(frames_.back().value);
  frames_.pop_back();
  place(std::move(finished));
}

void JsonValueBuilder::write_key(std::string_view name) {
  if (frames_.empty() || frames_.back().value.if_object() == nullptr) {
    abnormal_stop("JsonValueBuilder: key outside an object");
  }
  frames_.back().key = name;
}

void JsonValueBuilder::null() { place(JsonValue::null()); }
void JsonValueBuilder::boolean(bool b) { place(JsonValue::boolean(b)); }
void JsonValueBuilder::unsigned_int(std::uint64_t u) { place(JsonValue::unsigned_int(u)); }
void JsonValueBuilder::signed_int(std::int64_t i) { place(JsonValue::signed_int(i)); }
void JsonValueBuilder::float_number(double d) { place(JsonValue::float_number(d)); }
void JsonValueBuilder::text(std::string_view s) { place(JsonValue::text(std::string(s))); }
void JsonValueBuilder::value(const JsonValue& v) { place(v); }

JsonValue JsonValueBuilder::take() {
  if (!frames_.empty()) abnormal_stop("JsonValueBuilder: value taken while still open");
  return std::exchange(root_, JsonValue());
}

}  // namespace quorvane
