// One request from its bytes to its envelope, and the life of the process.
#include <unistd.h>

#include <csignal>

#include "bin/quorvane-locked-ai-research-program-v1/cli.h"
#include "platform/platform.h"

namespace quorvane {

namespace {

// The operation name placed in envelopes for failures found before the request's own operation
// text is known: a failed read, an oversized input or unparseable JSON.
constexpr std::string_view kRequestOperation = "request";

// The envelope of one store operation's outcome: its record's value form under
// `payload_key`, or its failure text under `failure`.
template <class Record>
JsonValue operation_response(std::string_view operation, const RuntimeResult<Record>& result,
                             JsonValue (*to_value)(const Record&), const char* payload_key,
                             CliErrorCode failure) {
  // A failed result yields an error envelope with the caller's code and the runtime's error text,
  // which build_cli_error_response cuts to the message limit.
  if (!result) return build_cli_error_response(operation, failure, result.error());
  JsonObject payload;
  payload.insert(payload_key, to_value(*result));
  // Success envelopes built here always report readsInputFiles as true. A compile success, for
  // example, carries its record under payload.receipt.
  return build_cli_response(operation, true, JsonValue::object(std::move(payload)), true);
}

// For example, field "expectedArchive" gives an invalid_request envelope with the message
// "expectedArchive is required."
JsonValue missing_field_response(std::string_view operation, std::string_view field) {
  return build_cli_error_response(operation, CliErrorCode::InvalidRequest,
                                  std::string(field) + " is required.");
}

// The checks of the operation's row, in order, then the data folder and the
// one call into the runtime.
JsonValue dispatch(CliOperation operation, const CliRequest& request) {
  // The request's own operation text, echoed in every envelope from here; match_cli_operation has
  // already accepted it as one of the five names.
  const std::string_view name = request.operation;
  // The data folder is read only when the call runs, after the field checks. So a request missing
  // a field gets invalid_request even when the folder variable is unset or relative.
  const auto with_data_folder = [name](auto call) -> JsonValue {
    const auto folder = resolve_app_local_data_dir();
    if (!folder) {
      return build_cli_error_response(name, CliErrorCode::InvalidEnvironment, folder.error());
    }
    return call(*folder);
  };
  switch (operation) {
    case CliOperation::Capabilities:
      // Needs no fields and no folder, and its envelope says it reads no input files.
      return build_cli_response(name, true, cli_capabilities_value(), false);
    case CliOperation::Compile:
      if (!request.research_program_id) return missing_field_response(name, "researchProgramId");
      return with_data_folder([&](const std::string& folder) {
        return operation_response(
            name, compile_locked_ai_research_program(folder, *request.research_program_id),
            locked_program_register_receipt_to_value, "receipt", CliErrorCode::CompileFailedClosed);
      });
    case CliOperation::Verify:
      // Verify needs the receipt; researchProgramId is optional, but when given it must name the
      // same program as the receipt.
      if (!request.expected_receipt) return missing_field_response(name, "expectedReceipt");
      // Compared before the environment is read, so a mismatch is reported
      // even without a data folder.
      if (request.research_program_id &&
          *request.research_program_id != request.expected_receipt->research_program_id) {
        return build_cli_error_response(name, CliErrorCode::IdentityMismatch,
                                        "researchProgramId differs from expectedReceipt.");
      }
      return with_data_folder([&](const std::string& folder) {
        return operation_response(
            name, verify_locked_ai_research_program(folder, *request.expected_receipt),
            locked_program_verification_receipt_to_value, "verification",
            CliErrorCode::VerificationFailedClosed);
      });
    // Archive uses no request fields; any sent anyway were still parsed strictly but are ignored
    // here.
    case CliOperation::Archive:
      return with_data_folder([&](const std::string& folder) {
        return operation_response(name, archive_locked_ai_research_programs(folder),
                                  locked_program_archive_to_value, "archive",
                                  CliErrorCode::ArchiveFailedClosed);
      });
    case CliOperation::VerifyArchive:
      if (!request.expected_archive) return missing_field_response(name, "expectedArchive");
      return with_data_folder([&](const std::string& folder) {
        return operation_response(
            name, verify_locked_ai_research_program_archive(folder, *request.expected_archive),
            locked_program_archive_verification_to_value, "verification",
            CliErrorCode::VerificationFailedClosed);
      });
  }
  // Reached only for a value outside the enumerators handled above, each of which returns.
  abnormal_stop("unknown CLI operation");
}

}  // namespace

// The checks run in this order, and the first that fails decides the envelope: the read, the size,
// the JSON, the operation name, then the operation's own checks.
JsonValue answer_cli_request(const CliInput& input) {
  if (!input) {
    return build_cli_error_response(kRequestOperation, CliErrorCode::ReadFailed, input.error());
  }
  // read_cli_input stops one byte past the bound. Any longer input therefore arrives here as
  // exactly the bound plus one byte and is refused before parsing.
  if (input->size() > kCliRequestByteLimit) {
    return build_cli_error_response(kRequestOperation, CliErrorCode::InputTooLarge,
                                    "JSON request exceeds 16 MiB.");
  }
  const auto request = read_cli_request(*input);
  if (!request) {
    return build_cli_error_response(kRequestOperation, CliErrorCode::InvalidJson,
                                    request.error().text());
  }
  // Matching is exact and case-sensitive: "Compile" or " compile" is unsupported, and that
  // envelope echoes the text as sent.
  const std::optional<CliOperation> operation = match_cli_operation(request->operation);
  if (!operation) {
    return build_cli_error_response(
        request->operation, CliErrorCode::UnsupportedOperation,
        "operation must be capabilities, archive, verify_archive, compile or verify.");
  }
  return dispatch(*operation, *request);
}

void run_cli_request() {
  // A reader that closed the pipe makes the write fail with EPIPE, reported
  // below, instead of ending the process by a signal.
  std::signal(SIGPIPE, SIG_IGN);
  // A read failure does not stop the process; it becomes a read_failed envelope like any other
  // refusal, so only a failed write ends abnormally.
  const JsonValue envelope = answer_cli_request(read_cli_input(STDIN_FILENO));
  if (auto written = write_cli_response(STDOUT_FILENO, envelope); !written) {
    abnormal_stop("write CLI response: " + written.error());
  }
}

}  // namespace quorvane
