#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "json_reader/json_reader.h"
#include "platform/platform.h"

namespace quorvane {

namespace {

JsonValue number_value(const JsonNumber& number) {
  switch (number.kind) {
    case JsonNumber::Kind::Unsigned: return JsonValue::unsigned_int(number.unsigned_value);
    case JsonNumber::Kind::Negative: return JsonValue::signed_int(number.negative_value);
    case JsonNumber::Kind::Float: break;
  }
  return JsonValue::float_number(number.float_value);
}

// The least size of a block of decoded texts in a JsonDocument.
constexpr std::size_t kDecodedBlockSize = std::size_t{64} << 10;

// Makes the texts and keys of a tree that owns all of them.
struct OwnedTexts {
  static JsonValue text(std::string_view text, std::size_t) {
    return JsonValue::text(std::string(text));
  }
  static JsonKey key(std::string_view key) { return JsonKey(key); }
};

// Builds one value tree; `Texts` makes its texts and keys from the decoded
// views the reader gives (and, for a text, where its opening quote stands). The elements and
// members of the lists and objects being read wait on two stacks shared by all depths, so each
// finished list or object is moved into storage of its exact size once. The stacks grow by blocks,
// never moving what they hold, so a long list is held at most twice while it is read. Recursion is
// bounded by the nesting budget: every bracket takes a level.
template <class Texts>
class ValueTreeBuilder {
 public:
  ValueTreeBuilder(JsonReader& reader, Texts& texts) : reader_(reader), texts_(texts) {}

  JsonReadResult<JsonValue> read_value() {
    switch (const int c = reader_.peek_after_whitespace()) {
      case JsonReader::kEnd:
        return std::unexpected(reader_.look_ahead_error("EOF while parsing a value"));
      case 'n':
        if (auto literal = reader_.read_literal("null"); !literal) {
          return std::unexpected(literal.error());
        }
        return JsonValue::null();
      case 't':
      case 'f':
        if (auto literal = reader_.read_literal(c == 't' ? "true" : "false"); !literal) {
          return std::unexpected(literal.error());
        }
        return JsonValue::boolean(c == 't');
      case '"': {
        const std::size_t start = reader_.consumed();
        auto text = reader_.read_string_view();
        if (!text) return std::unexpected(std::move(text).error());
        return texts_.text(*text, start);
      }
      case '[':
      case '{': {
        if (auto level = reader_.enter_nesting(); !level) return std::unexpected(level.error());
        reader_.advance();
        auto value = c == '[' ? read_list() : read_object();
        reader_.leave_nesting();
        return value;
      }
      default: {
        if (c != '-' && (c < '0' || c > '9')) {
          return std::unexpected(reader_.look_ahead_error("expected value"));
        }
        auto number = reader_.read_number();
        if (!number) return std::unexpected(std::move(number).error());
        return number_value(*number);
      }
    }
  }

 private:
  JsonReadResult<JsonValue> read_list() {
    const std::size_t base = values_.size();
    for (bool first = true;; first = false) {
      auto more = next_json_list_element(reader_, first);
      if (!more) return std::unexpected(std::move(more).error());
      if (!*more) break;
      auto item = read_value();
      if (!item) return item;
      values_.push_back(std::move(*item));
    }
    reader_.advance();  // the ']' that ended the elements
    JsonList items(std::make_move_iterator(values_.begin() + static_cast<std::ptrdiff_t>(base)),
                   std::make_move_iterator(values_.end()));
    values_.resize(base);
    return JsonValue::list(std::move(items));
  }

  JsonReadResult<JsonValue> read_object() {
    const std::size_t base = members_.size();
    for (bool first = true;; first = false) {
      auto more = next_json_object_member(reader_, first);
      if (!more) return std::unexpected(std::move(more).error());
      if (!*more) break;
      auto key_text = reader_.read_string_view();
      if (!key_text) return std::unexpected(std::move(key_text).error());
      JsonKey key = texts_.key(*key_text);
      if (auto colon = read_json_colon(reader_); !colon) return std::unexpected(colon.error());
      auto value = read_value();
      if (!value) return value;
      members_.push_back(JsonMember{std::move(key), std::move(*value)});
    }
    reader_.advance();  // the '}' that ended the members
    std::vector<JsonMember> members(
        std::make_move_iterator(members_.begin() + static_cast<std::ptrdiff_t>(base)),
        std::make_move_iterator(members_.end()));
    members_.resize(base);
    return JsonValue::object(JsonObject::from_members(std::move(members)));
  }

  JsonReader& reader_;
  Texts& texts_;
  std::deque<JsonValue> values_;
  std::deque<JsonMember> members_;
};

}  // namespace

JsonReadResult<JsonValue> read_json_value(JsonReader& reader) {
  OwnedTexts texts;
  return ValueTreeBuilder(reader, texts).read_value();
}

JsonReadResult<JsonValue> read_json_document(std::string_view text) {
  return read_whole_json_text(text, read_json_value);
}

JsonReadResult<JsonDocument> JsonDocument::read(std::string bytes) {
  // Texts and keys that the reader gives as views into the bytes have no
  // escapes and are viewed where they stand. A decoded key, which the reader
  // gives from its scratch, is copied into the document's blocks, as objects
  // compare keys while they are read. A decoded text is never longer than its
  // escaped form: it is viewed where that form starts, and written there once
  // the whole text has been read, when no error position depends on the bytes.
  class DocumentTexts {
   public:
    explicit DocumentTexts(JsonDocument& document) : document_(document) {}

    JsonValue text(std::string_view text, std::size_t quote) {
      if (within_bytes(text)) return JsonValue::borrowed_text(text);
      // A text too long for a view in a value is held decoded already.
      if (text.size() > std::numeric_limits<std::uint32_t>::max()) {
        return JsonValue::text(std::string(text));
      }
      escaped_text_quotes_.push_back(quote);
      return JsonValue::borrowed_text(
          std::string_view(document_.bytes_->data() + quote, text.size()));
    }
    JsonKey key(std::string_view key) { return JsonKey::borrowed(kept(key)); }

    // Writes each decoded text over its escaped form.
    void write_escaped_texts() {
      std::string& bytes = *document_.bytes_;
      for (const std::size_t quote : escaped_text_quotes_) {
        JsonReader reader(std::string_view(bytes).substr(quote));
        const auto text = reader.read_string_view();
        if (!text) abnormal_stop("JsonDocument: a text that was read fails to decode again");
        std::copy(text->begin(), text->end(), bytes.begin() + static_cast<std::ptrdiff_t>(quote));
      }
    }

   private:
    bool within_bytes(std::string_view text) const {
      const std::string& bytes = *document_.bytes_;
      const std::less_equal<const char*> not_after;
      return not_after(bytes.data(), text.data()) &&
             not_after(text.data() + text.size(), bytes.data() + bytes.size());
    }

    std::string_view kept(std::string_view text) {
      if (within_bytes(text)) return text;
      if (text.size() > room_) {
        room_ = std::max(text.size(), kDecodedBlockSize);
        document_.decoded_.push_back(std::make_unique_for_overwrite<char[]>(room_));
        next_ = document_.decoded_.back().get();
      }
      char* const copy = next_;
      std::copy(text.begin(), text.end(), copy);
      next_ += text.size();
      room_ -= text.size();
      return std::string_view(copy, text.size());
    }

    JsonDocument& document_;
    char* next_ = nullptr;
    std::size_t room_ = 0;
    std::vector<std::size_t> escaped_text_quotes_;
  };
  JsonDocument document;
  document.bytes_ = std::make_unique<std::string>(std::move(bytes));
  DocumentTexts texts(document);
  auto root = read_whole_json_text(*document.bytes_, [&texts](JsonReader& reader) {
    return ValueTreeBuilder(reader, texts).read_value();
  });
  if (!root) return std::unexpected(std::move(root).error());
  texts.write_escaped_texts();
  document.root_ = std::move(*root);
  return document;
}

}  // namespace quorvane
