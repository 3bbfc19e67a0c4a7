// The bounded reader of stored JSON documents.
#include <string>
#include <utility>

#include "ai_search_trace_runtime/ai_search_trace_runtime.h"
#include "json_reader/json_reader.h"

namespace quorvane {

RuntimeResult<JsonDocument> read_bounded_json_file(const std::string& path, std::string_view label,
                                                   const FileSystem& fs) {
  const auto size_bound_failure = [label] {
    return runtime_failure(std::string(label) + " is missing or exceeds its size bound.");
  };

  // Links are followed, so a link to a regular file is read through. Only a
  // regular file is ever opened: a folder, a named pipe or a device gets the
  // size-bound text instead of a read that could block or never end.
  const auto status = fs.inspect(path);
  if (!status) {
    return runtime_failure("Unable to inspect " + std::string(label) + ": " + status.error().text);
  }
  if (status->kind != FileKind::RegularFile || status->size > kStoredFileByteLimit) {
    return size_bound_failure();
  }

  // The read is capped as well: a file that was replaced or grew after the
  // inspection is refused by the file layer itself (error code 0).
  auto bytes = fs.read_file(path, kStoredFileByteLimit);
  if (!bytes) {
    if (bytes.error().code == 0) return size_bound_failure();
    return runtime_failure("Unable to read " + std::string(label) + ": " + bytes.error().text);
  }

  auto document = JsonDocument::read(std::move(*bytes));
  if (!document) {
    return runtime_failure(std::string(label) +
                           " contains invalid JSON: " + document.error().text());
  }
  return std::move(*document);
}

}  // namespace quorvane
