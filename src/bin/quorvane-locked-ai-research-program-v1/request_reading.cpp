// Reading the request: standard input within its bound, the strict request
// record, the operation text and the data folder.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <utility>

#include "bin/quorvane-locked-ai-research-program-v1/cli.h"
#include "unicode/unicode.h"

namespace quorvane {

CliInput read_cli_input(int fd) {
  constexpr std::size_t cap = kCliRequestByteLimit + 1;
  // The buffer grows as bytes arrive, so a small request costs a small buffer.
  std::string bytes(std::min<std::size_t>(cap, 64 * 1024), '\0');
  std::size_t filled = 0;
  while (filled < cap) {
    if (filled == bytes.size()) bytes.resize(std::min(cap, bytes.size() * 2));
    const ssize_t got = ::read(fd, bytes.data() + filled, bytes.size() - filled);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(std::error_code(errno, std::generic_category()).message());
    }
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  bytes.resize(filled);
  return bytes;
}

std::optional<CliOperation> match_cli_operation(std::string_view text) {
  static constexpr std::pair<std::string_view, CliOperation> kOperations[] = {
      {"capabilities", CliOperation::Capabilities},
      {"archive", CliOperation::Archive},
      {"verify_archive", CliOperation::VerifyArchive},
      {"compile", CliOperation::Compile},
      {"verify", CliOperation::Verify},
  };
  for (const auto& [name, operation] : kOperations) {
    if (text == name) return operation;
  }
  return std::nullopt;
}

JsonReadResult<CliRequest> read_cli_request(std::string_view bytes) {
  static const RecordDescriptor<CliRequest> descriptor(
      "CliRequest", UndeclaredKeys::Reject,
      {{"operation", FieldPresence::Required, read_into<&CliRequest::operation, read_json_text>},
       {"researchProgramId", FieldPresence::Optional,
        read_into<&CliRequest::research_program_id, read_json_optional<read_json_text>>},
       {"expectedReceipt", FieldPresence::Optional,
        read_into<&CliRequest::expected_receipt, read_optional_locked_program_register_receipt>},
       {"expectedArchive", FieldPresence::Optional,
        read_into<&CliRequest::expected_archive, read_optional_locked_program_archive>}});
  return read_whole_json_text(bytes, [](JsonReader& reader) { return descriptor.read(reader); });
}

std::expected<std::string, std::string> resolve_app_local_data_dir() {
  const char* value = std::getenv(std::string(kDataFolderVariable).c_str());
  if (value == nullptr || find_utf8_error(value)) {
    return std::unexpected(std::string(kDataFolderVariable) + " is required.");
  }
  // On this platform a path is absolute exactly when it starts with "/";
  // Windows forms such as "C:\data" would name a folder below the working one.
  if (value[0] != '/') {
    return std::unexpected(std::string(kDataFolderVariable) + " must be absolute.");
  }
  return std::string(value);
}

}  // namespace quorvane
