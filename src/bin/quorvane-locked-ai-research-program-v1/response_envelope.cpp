// The response envelope: its builders, the capabilities payload and the writer.
#include <system_error>

#include "bin/quorvane-locked-ai-research-program-v1/cli.h"
#include "platform/platform.h"
#include "unicode/unicode.h"

namespace quorvane {

namespace {

// The first `limit` Unicode scalar values of `text`.
std::string_view first_characters(std::string_view text, std::size_t limit) {
  // at is a byte offset that decode_utf8 moves past one scalar value per step, so the cut falls on
  // a character boundary. For example, "aé" with limit 1 stops at 1 and keeps "a"; a limit past
  // the end keeps the whole text.
  std::size_t at = 0;
  for (std::size_t count = 0; count < limit && at < text.size(); ++count) decode_utf8(text, at);
  return text.substr(0, at);
}

}  // namespace

// The stable snake_case text that envelopes carry as error.code.
std::string_view cli_error_code_text(CliErrorCode code) {
  switch (code) {
    case CliErrorCode::ReadFailed: return "read_failed";
    case CliErrorCode::InputTooLarge: return "input_too_large";
    case CliErrorCode::InvalidJson: return "invalid_json";
    case CliErrorCode::UnsupportedOperation: return "unsupported_operation";
    case CliErrorCode::InvalidRequest: return "invalid_request";
    case CliErrorCode::IdentityMismatch: return "identity_mismatch";
    case CliErrorCode::InvalidEnvironment: return "invalid_environment";
    case CliErrorCode::CompileFailedClosed: return "compile_failed_closed";
    case CliErrorCode::VerificationFailedClosed: return "verification_failed_closed";
    case CliErrorCode::ArchiveFailedClosed: return "archive_failed_closed";
  }
  // Reached only for a value outside the enumerators listed above.
  abnormal_stop("unknown CLI error code");
}

JsonValue side_effects_to_value(const LockedProgramSideEffects& flags) {
  return json_value_of([&flags](JsonWriter& writer) {
    writer.begin_object();
    write_locked_program_side_effects(writer, flags);
    writer.end_object();
  });
}

// The capabilities payload gives the engine name, the operations that act on the store, the design
// and branch limits, and fixed refusals of caller-supplied inputs; "capabilities" itself is not in
// the list.
JsonValue cli_capabilities_value() {
  return json_value_of([](JsonWriter& writer) {
    writer.begin_object();
    writer.key("engine").text(kLockedProgramCompilerEngine);
    writer.key("operations").begin_list();
    for (const char* operation : {"archive", "verify_archive", "compile", "verify"}) {
      writer.text(operation);
    }
    writer.end_list();
    writer.key("maxDesigns").unsigned_int(kProgramDesignMax);
    writer.key("maxBranches").unsigned_int(kProgramBranchMax);
    writer.key("programIdOnly").boolean(true);
    writer.key("callerSuppliedReturnsAllowed").boolean(false);
    writer.key("callerSuppliedBranchesAllowed").boolean(false);
    writer.key("callerSuppliedDatasetAllowed").boolean(false);
    writer.key("holdoutSelectionAllowed").boolean(false);
    writer.key("crossDesignPerformanceRankingAllowed").boolean(false);
    writer.end_object();
  });
}

// Every envelope carries the same fixed fields; only ok, operation, payload and readsInputFiles
// vary. Insertion order does not matter, since canonical_json writes the keys sorted.
JsonValue build_cli_response(std::string_view operation, bool ok, JsonValue payload,
                             bool reads_input_files) {
  JsonObject envelope;
  envelope.insert("schema", JsonValue::text(std::string(kCliResponseSchema)));
  envelope.insert("ok", JsonValue::boolean(ok));
  envelope.insert("operation", JsonValue::text(std::string(operation)));
  envelope.insert("standalone", JsonValue::boolean(true));
  envelope.insert("liveEvidenceBound", JsonValue::boolean(true));
  envelope.insert("trainingOnly", JsonValue::boolean(true));
  envelope.insert("payload", std::move(payload));
  // Only reads_input_files is set; every other side-effect flag keeps its default, which the
  // writer test shows as false.
  envelope.insert("sideEffects", side_effects_to_value({.reads_input_files = reads_input_files}));
  return JsonValue::object(std::move(envelope));
}

JsonValue build_cli_error_response(std::string_view operation, CliErrorCode code,
                                   std::string_view message) {
  JsonObject error;
  error.insert("code", JsonValue::text(std::string(cli_error_code_text(code))));
  error.insert("message",
               JsonValue::text(std::string(first_characters(message, kCliMessageCharacterLimit))));
  JsonObject payload;
  payload.insert("error", JsonValue::object(std::move(error)));
  // Compares the raw operation text, so only exactly "capabilities" reports no file reads;
  // "request" or "Capabilities" reports reads.
  return build_cli_response(operation, false, JsonValue::object(std::move(payload)),
                            operation != "capabilities");
}

std::expected<void, std::string> write_cli_response(int fd, const JsonValue& envelope) {
  // write_all returns 0 or an error number, turned here into its message text, e.g. for EPIPE when
  // the reader closed the pipe.
  if (const int error = write_all(fd, canonical_json(envelope)); error != 0) {
    return std::unexpected(std::error_code(error, std::generic_category()).message());
  }
  return {};
}

}  // namespace quorvane
