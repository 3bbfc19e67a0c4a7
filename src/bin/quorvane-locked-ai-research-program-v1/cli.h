// The command-line front end: one process answers one request. It reads one
// JSON request from standard input, checks it, resolves the data folder, makes
// at most one call into the locked research program runtime, and writes one
// response envelope to standard output.
//
// The envelope is compact JSON with the keys of every object in byte order and
// no newline after it. Every failure before or inside the operation becomes an
// error envelope with a failure code; only a failed write of the envelope
// stops the process abnormally (status 101).
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "ai_research_program_runtime/ai_research_program_runtime.h"
#include "canonical_json/canonical_json.h"
#include "json_reader/json_reader.h"

namespace quorvane {

inline constexpr std::string_view kCliResponseSchema =
    "quorvane.locked_ai_research_program_compiler_cli_response.v1";

// The largest request accepted: 16 MiB. One byte more is read to tell a
// request of exactly this size from a larger one.
inline constexpr std::size_t kCliRequestByteLimit = 16'777'216;

// The environment variable that names the data folder.
inline constexpr std::string_view kDataFolderVariable = "QUORVANE_APP_LOCAL_DATA_DIR";

// Error messages in an envelope are cut to this many Unicode scalar values.
inline constexpr std::size_t kCliMessageCharacterLimit = 500;

// ---------------------------------------------------------------------------
// The request

// The five operations, in the order the capabilities list them after
// "capabilities" itself.
enum class CliOperation : std::uint8_t { Capabilities, Archive, VerifyArchive, Compile, Verify };

// The operation whose text is exactly `text` (case and spaces count), or
// nothing.
std::optional<CliOperation> match_cli_operation(std::string_view text);

// The request as read; for the three optional fields, absent and null are the
// same.
struct CliRequest {
  std::string operation;  // any JSON string, the empty one included
  std::optional<std::string> research_program_id;
  std::optional<LockedAiResearchProgramRegisterReceipt> expected_receipt;
  std::optional<LockedAiResearchProgramArchive> expected_archive;
};

// What was read from standard input: at most kCliRequestByteLimit + 1 bytes,
// or the platform's text of the read error.
using CliInput = std::expected<std::string, std::string>;

// Reads `fd` to its end, but never more than kCliRequestByteLimit + 1 bytes;
// what follows is left unread. Interrupted reads are retried.
CliInput read_cli_input(int fd);

// Reads the whole text `bytes` as one request: an object of the keys
// `operation` (required), `researchProgramId`, `expectedReceipt` and
// `expectedArchive`, in any order, each at most once, or a list of exactly
// those four values in that order. The nested receipt and archive are read by
// their strict readers; undeclared keys fail before their values are read.
// Only whitespace may follow the request.
JsonReadResult<CliRequest> read_cli_request(std::string_view bytes);

// The data folder: the value of QUORVANE_APP_LOCAL_DATA_DIR, unchanged, or a
// message. Unset or not valid UTF-8 gives "... is required."; a value that
// does not start with "/" (the empty one, relative paths and Windows forms
// included) gives "... must be absolute.". The folder need not exist.
std::expected<std::string, std::string> resolve_app_local_data_dir();

// ---------------------------------------------------------------------------
// The response envelope

enum class CliErrorCode : std::uint8_t {
  ReadFailed,
  InputTooLarge,
  InvalidJson,
  UnsupportedOperation,
  InvalidRequest,
  IdentityMismatch,
  InvalidEnvironment,
  CompileFailedClosed,
  VerificationFailedClosed,
  ArchiveFailedClosed,
};

// "read_failed", "input_too_large", ...
std::string_view cli_error_code_text(CliErrorCode code);

// The ten side-effect flags as one object, `opensTradingView` spelled with a
// capital V.
JsonValue side_effects_to_value(const LockedProgramSideEffects& flags);

// The fixed answer to "capabilities": the engine, the four store operations
// and the compiler's limits and policies.
JsonValue cli_capabilities_value();

// The envelope: schema, `ok`, `operation` (whole), the three fixed flags
// `standalone`, `liveEvidenceBound` and `trainingOnly`, the payload, and the
// side-effect flags, all false but `readsInputFiles`.
JsonValue build_cli_response(std::string_view operation, bool ok, JsonValue payload,
                             bool reads_input_files);

// The error envelope: `ok` false and the payload {"error":{"code","message"}},
// the message cut to its first kCliMessageCharacterLimit scalar values (a
// multi-byte character is never split). `readsInputFiles` is false only for
// the operation text "capabilities".
JsonValue build_cli_error_response(std::string_view operation, CliErrorCode code,
                                   std::string_view message);

// ---------------------------------------------------------------------------
// One run

// The envelope that answers `input`, in this order: a read error, the size
// bound, the request's syntax and records, the operation, the operation's
// required fields (and for verify the researchProgramId cross-check), the data
// folder, and the one call into the runtime. The first failure gives the error
// envelope; "request" is its operation for the first three.
JsonValue answer_cli_request(const CliInput& input);

// Writes `envelope` to `fd` as compact JSON in sorted key order, without a
// trailing newline. Gives the platform's text of a failed write.
std::expected<void, std::string> write_cli_response(int fd, const JsonValue& envelope);

// The whole life of the process: ignores SIGPIPE, reads standard input,
// answers, and writes the envelope to standard output. A failed write stops
// the process abnormally ("write CLI response: ...", status 101).
void run_cli_request();

}  // namespace quorvane
