// The built program run as a child process on generated data folders: whole
// standard output bytes, standard error and the exit status.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ai_research_program_runtime/ai_research_program_runtime.h"
#include "ai_search_trace_runtime/data_folder_test_fixture.h"
#include "bin/quorvane-locked-ai-research-program-v1/testing/child_process.h"
#include "canonical_json/canonical_json.h"
#include "platform/testing/platform_testing.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;

// A preprocessor definition that names the built program under test.
const std::string kProgram = QUORVANE_CLI_PROGRAM;
const std::string kExpectedFolder = join_path(test::kGoldenDataFolder, "expected");
// The same value as kCliRequestByteLimit: 16,777,216 bytes.
constexpr std::size_t kSixteenMiB = 16 * 1024 * 1024;

std::string expected_file(const std::string& name) {
  return test::read_text_file(join_path(kExpectedFolder, name));
}

// The golden data folder as the data-folder builder writes it, generated once
// for all tests of this process.
const std::string& golden_folder() {
  // A function-local static is built once and lives until the process exits. Every test shares it,
  // so no run may change it; LeavesTheDataFolderUnchanged checks this.
  static const test::WrittenDataFolder folder(test::seal(test::golden_description()));
  return folder.path();
}

// A run of the program with `request` on standard input and the data folder
// variable set to `data_folder`, or left unset; the rest as `options` say.
test::ChildProcessRun run_program(std::string_view request,
                                  const std::optional<std::string>& data_folder,
                                  test::ChildProcessOptions options = {}) {
  // Holds the request file only for the span of the call; the child has finished before the folder
  // is removed.
  TemporaryFolder temporary;
  options.standard_input_path = join_path(temporary.path(), "request.json");
  write_test_file(options.standard_input_path, request);
  // An absent optional adds no assignment for the variable.
  if (data_folder) options.environment.push_back("QUORVANE_APP_LOCAL_DATA_DIR=" + *data_folder);
  return test::run_child_process(kProgram, options);
}

// Error envelopes are ordinary answers too: each one is expected with exit status 0 and nothing on
// standard error.
void expect_answer(const test::ChildProcessRun& run, const std::string& expected,
                   std::string_view name) {
  EXPECT_EQ(run.standard_output, expected) << name;
  EXPECT_EQ(run.exit_status, 0) << name;
  EXPECT_EQ(run.standard_error, "") << name;
}

// The error envelope as the program writes it; `operation` and `message` as
// they stand in the JSON text.
std::string error_envelope(std::string_view operation, std::string_view code,
                           std::string_view message) {
  // Keys appear in byte order at every level, with no trailing newline. readsInputFiles is fixed
  // true, so this helper is never used with the operation text "capabilities".
  return std::string(R"({"liveEvidenceBound":true,"ok":false,"operation":")") +
         std::string(operation) + R"(","payload":{"error":{"code":")" + std::string(code) +
         R"(","message":")" + std::string(message) +
         R"("}},"schema":"quorvane.locked_ai_research_program_compiler_cli_response.v1",)"
         R"("sideEffects":{"createsRun":false,"opensHoldout":false,"opensTradingView":false,)"
         R"("placesOrders":false,"publishesReport":false,"readsInputFiles":true,)"
         R"("usesNetwork":false,"writesClipboard":false,"writesFiles":false,)"
         R"("writesLedger":false},"standalone":true,"trainingOnly":true})";
}

// testdata/golden-data-folder/expected/cases.txt: capabilities, compile,
// verify of an unchanged and a changed receipt, archive with every Program
// verified, with one blocked and of a missing folder, and verify_archive of an
// unchanged and a changed archive.
TEST(ProgramRun, AnswersTheGoldenRequestsByteForByte) {
  std::size_t checked = 0;
  for (const test::GoldenCase& c : test::golden_cases()) {
    // Each case gets its own folder derived from the shared golden one, so cases that change or
    // remove it stay apart.
    const test::GoldenCaseFolder folder(c, golden_folder());
    expect_answer(run_program(expected_file(c.request_file), folder.path()),
                  expected_file(c.stdout_file), c.name);
    ++checked;
  }
  // Fixes the case count at 11, so a shortened case list fails.
  EXPECT_EQ(checked, 11u);
}

TEST(ProgramRun, AnswersEachFailureWithItsCode) {
  const std::string& golden = golden_folder();
  // A data folder whose Program store is a folder.
  TemporaryFolder broken;
  // A folder in place of the store file makes every store read fail.
  make_test_folder(join_path(broken.path(), kProgramAuthorityStoreFileName));

  const std::string capabilities = R"({"operation":"capabilities"})";
  // 28 bytes of request plus 16,777,188 spaces is exactly 16 MiB. Trailing whitespace is allowed,
  // so this size is still answered, and one more byte crosses the limit.
  const std::string sixteen_mib =
      capabilities + std::string(kSixteenMiB - capabilities.size(), ' ');
  const std::string compile = expected_file("compile-p1.request.json");
  const std::string verify = expected_file("verify-p1.request.json");
  const std::string archive = expected_file("archive.request.json");
  const std::string verify_archive = expected_file("verify-archive.request.json");
  const std::string verify_prefix =
      R"({"operation":"verify","researchProgramId":"ARP-D18C54FB2BCCA415")";
  // Guards the substr below, which assumes the file begins with exactly this prefix.
  ASSERT_TRUE(verify.starts_with(verify_prefix));
  // The lowercase ID differs from the one in expectedReceipt. With no data folder given, this row
  // proves the cross-check comes before the environment check.
  const std::string verify_lower_case_id =
      R"({"operation":"verify","researchProgramId":"arp-d18c54fb2bcca415")" +
      verify.substr(verify_prefix.size());

  const std::string unknown_key =
      "unknown field `verbose`, expected one of `operation`, `researchProgramId`, "
      "`expectedReceipt`, `expectedArchive` at line 1 column 37";
  const std::string unsupported =
      "operation must be capabilities, archive, verify_archive, compile or verify.";
  const std::string required = "QUORVANE_APP_LOCAL_DATA_DIR is required.";
  const std::string absolute = "QUORVANE_APP_LOCAL_DATA_DIR must be absolute.";
  const std::string store_refused =
      "AI research Program authority store is missing or exceeds its bound.";

  struct Case {
    const char* name;
    std::string request;
    std::optional<std::string> data_folder;
    std::string expected;
  };
  // Rows follow the answer order: input read, size, syntax, operation, required fields, identity,
  // environment, then the runtime call. A row with no data folder proves that its failure comes
  // earlier than the environment check.
  const Case cases[] = {
      {"empty input", "", golden,
       error_envelope("request", "invalid_json", "EOF while parsing a value at line 1 column 0")},
      {"exactly 16 MiB", sixteen_mib, std::nullopt, expected_file("capabilities.stdout")},
      {"capabilities beside other fields", R"(["capabilities","ARP-1",null,null])", std::nullopt,
       expected_file("capabilities.stdout")},
      {"one byte more", sixteen_mib + " ", std::nullopt,
       error_envelope("request", "input_too_large", "JSON request exceeds 16 MiB.")},
      {"bad JSON", R"({"operation":"archive",})", golden,
       error_envelope("request", "invalid_json", "trailing comma at line 1 column 24")},
      {"trailing characters", capabilities + "\n x", golden,
       error_envelope("request", "invalid_json", "trailing characters at line 2 column 2")},
      {"an operation in another case", R"({"operation":"Compile"})", golden,
       error_envelope("Compile", "unsupported_operation", unsupported)},
      {"an operation with escapes", R"({"operation":" compile\n\u00e9\""})", golden,
       error_envelope(" compile\\n\xC3\xA9\\\"", "unsupported_operation", unsupported)},
      {"an unknown key beside capabilities", R"({"operation":"capabilities","verbose":true})",
       std::nullopt, error_envelope("request", "invalid_json", unknown_key)},
      {"a duplicate key", R"({"operation":"archive","operation":"archive"})", golden,
       error_envelope("request", "invalid_json",
                      "duplicate field `operation` at line 1 column 34")},
      {"a list form of three values", R"(["compile","ARP-D18C54FB2BCCA415",null])", golden,
       error_envelope("request", "invalid_json",
                      "invalid length 3, expected struct CliRequest with 4 elements at line 1 "
                      "column 39")},
      // A missing field is reported before the data folder is looked at.
      {"compile without an ID", R"({"operation":"compile","researchProgramId":null})",
       std::nullopt,
       error_envelope("compile", "invalid_request", "researchProgramId is required.")},
      {"verify without a receipt", R"({"operation":"verify","researchProgramId":"ARP-1"})",
       std::nullopt,
       error_envelope("verify", "invalid_request", "expectedReceipt is required.")},
      {"verify_archive without an archive", R"(["verify_archive",null,null,null])", std::nullopt,
       error_envelope("verify_archive", "invalid_request", "expectedArchive is required.")},
      {"a receipt ID mismatch, before the environment", verify_lower_case_id, std::nullopt,
       error_envelope("verify", "identity_mismatch",
                      "researchProgramId differs from expectedReceipt.")},
      {"the environment unset", compile, std::nullopt,
       error_envelope("compile", "invalid_environment", required)},
      {"the environment not UTF-8", archive, "/data\xFF",
       error_envelope("archive", "invalid_environment", required)},
      {"the environment empty", archive, "",
       error_envelope("archive", "invalid_environment", absolute)},
      {"a relative path", compile, "data",
       error_envelope("compile", "invalid_environment", absolute)},
      {"a drive path", verify, "C:\\data",
       error_envelope("verify", "invalid_environment", absolute)},
      {"a share path", verify_archive, "\\\\server\\share\\data",
       error_envelope("verify_archive", "invalid_environment", absolute)},
      {"an empty Program ID", R"({"operation":"compile","researchProgramId":""})", golden,
       error_envelope("compile", "compile_failed_closed", "AI research Program ID is invalid.")},
      {"verify on a broken store", verify, broken.path(),
       error_envelope("verify", "verification_failed_closed", store_refused)},
      {"archive on a broken store", archive, broken.path(),
       error_envelope("archive", "archive_failed_closed", store_refused)},
      {"verify_archive on a broken store", verify_archive, broken.path(),
       error_envelope("verify_archive", "verification_failed_closed", store_refused)},
  };
  for (const Case& c : cases) {
    expect_answer(run_program(c.request, c.data_folder), c.expected, c.name);
  }
}

TEST(ProgramRun, ReportsAStandardInputThatCannotBeRead) {
  TemporaryFolder folder;
  test::ChildProcessOptions options;
  // read() on a directory fails with EISDIR, and the envelope carries the platform's text for that
  // error.
  options.standard_input_path = folder.path();  // reading a folder fails
  expect_answer(test::run_child_process(kProgram, options),
                error_envelope("request", "read_failed", "Is a directory"), "folder");
}

// An undeclared key inside the receipt's effective-trial report is skipped,
// however deep its value nests, without running out of stack.
TEST(ProgramRun, SkipsAnUndeclaredValueNestedMillionsDeep) {
  std::string request = expected_file("verify-p1.request.json");
  const std::string report = R"("measuredMacroEffectiveTrials":{)";
  const std::size_t at = request.find(report);
  ASSERT_NE(at, std::string::npos);
  // The insertion adds 4 bytes for "x":, 2 × depth brackets and 1 comma, which is 5 + 2·depth
  // bytes. The request therefore stays within 16 MiB, nesting several million levels deep.
  const std::size_t depth = (kSixteenMiB - request.size() - 5) / 2;
  request.insert(at + report.size(),
                 "\"x\":" + std::string(depth, '[') + std::string(depth, ']') + ",");
  ASSERT_LE(request.size(), kSixteenMiB);
  // The answer must equal the unmodified request's output byte for byte, so the skipped value
  // changes nothing.
  expect_answer(run_program(request, golden_folder()), expected_file("verify-p1.stdout"), "deep");
}

// Everything below `folder`, each entry's path, kind and permissions, size,
// modification time and content, as one digest.
std::string tree_digest(const std::string& folder) {
  const auto describe = [](const fs::path& path, const std::string& name) {
    struct stat status {};
    // lstat describes a symbolic link itself rather than its target.
    if (::lstat(path.c_str(), &status) != 0) abnormal_stop("cannot inspect " + path.string());
    std::string line =
        name + " " + std::to_string(status.st_mode) + " " + std::to_string(status.st_size) + " " +
        std::to_string(status.st_mtim.tv_sec) + "." + std::to_string(status.st_mtim.tv_nsec);
    // Only regular files are hashed by content; for other entries, the mode, size and time stand
    // for them.
    if (S_ISREG(status.st_mode)) line += " " + sha256_hex(test::read_text_file(path.string()));
    return line;
  };
  // The root itself is included as "." so that changes to its own mode or time are caught.
  std::vector<std::string> lines = {describe(folder, ".")};
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
    lines.push_back(describe(entry.path(), fs::relative(entry.path(), folder).string()));
  }
  // Sorted, so the iterator's order does not affect the digest.
  std::ranges::sort(lines);
  std::string all;
  for (const std::string& line : lines) all += line + "\n";
  return sha256_hex(all);
}

TEST(ProgramRun, LeavesTheDataFolderUnchanged) {
  const std::string before = tree_digest(golden_folder());
  // The four operations that read the Program store, each run against the shared golden folder.
  for (const char* request : {"compile-p2.request.json", "verify-p1.request.json",
                              "archive.request.json", "verify-archive.request.json"}) {
    const auto run = run_program(expected_file(request), golden_folder());
    EXPECT_EQ(run.exit_status, 0) << request;
    EXPECT_FALSE(run.standard_output.empty()) << request;
  }
  EXPECT_EQ(tree_digest(golden_folder()), before);
}

// With SIGPIPE at its default action the write would end the process by the
// signal; the program ignores it and stops with status 101 instead.
TEST(ProgramRun, StopsWithStatus101WhenStandardOutputIsClosed) {
  test::ChildProcessOptions options;
  // The child starts with its standard output already closed, so the first write fails with EPIPE.
  options.standard_output_closed = true;
  const auto run = run_program(expected_file("compile-p1.request.json"), golden_folder(), options);
  // Signal 0 means the process exited rather than being killed by SIGPIPE.
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.exit_status, 101);
  EXPECT_EQ(run.standard_error, "write CLI response: Broken pipe\n");
}

// A Program store inside every bound whose value tree needs more memory than
// the process may have: 4 MiB of empty arrays nested 120 deep take about
// 140 MB as a tree, against an address space of 64 MiB. The process stops
// with status 101 instead of being killed by an uncaught std::bad_alloc.
TEST(ProgramRun, StopsWithStatus101WhenMemoryRunsOut) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space for its shadow memory "
                  "at start, so a sanitized program cannot start under an address-space "
                  "limit; the release build runs this test";
#endif
  // Each element is 240 bytes of brackets. The loop below appends until the text reaches 4 MiB.
  const std::string nested = std::string(120, '[') + std::string(120, ']');
  std::string store = "[" + nested;
  while (store.size() < 4 * 1024 * 1024) store += "," + nested;
  store += "]";
  TemporaryFolder data_folder;
  write_test_file(join_path(data_folder.path(), kProgramAuthorityStoreFileName), store);

  test::ChildProcessOptions options;
  // 64 MiB of address space cannot hold the tree, so an allocation fails while the store is being
  // read.
  options.address_space_limit_bytes = 64 * 1024 * 1024;
  const auto run =
      run_program(expected_file("compile-p1.request.json"), data_folder.path(), options);
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.exit_status, 101);
  EXPECT_EQ(run.standard_error, "out of memory: a memory allocation failed\n");
  // No envelope is written after the memory failure.
  EXPECT_EQ(run.standard_output, "");
}

// libcrypto reads no configuration: a system configuration that asks for a
// provider which is not installed changes nothing.
TEST(ProgramRun, IgnoresTheOpenSslConfiguration) {
  TemporaryFolder folder;
  // This configuration asks every algorithm fetch for fips=yes properties.
  const std::string fips_properties =
      "openssl_conf = openssl_init\n"
      "[openssl_init]\n"
      "alg_section = evp_properties\n"
      "[evp_properties]\n"
      "default_properties = fips=yes\n";
  // This configuration asks to activate a provider module that does not exist.
  const std::string missing_provider =
      "openssl_conf = openssl_init\n"
      "[openssl_init]\n"
      "providers = provider_section\n"
      "[provider_section]\n"
      "absent = absent_section\n"
      "[absent_section]\n"
      "module = absent-provider.so\n"
      "activate = 1\n";
  for (const auto& [name, configuration] : {std::pair{"fips-properties.cnf", fips_properties},
                                            std::pair{"missing-provider.cnf", missing_provider}}) {
    const std::string path = join_path(folder.path(), name);
    write_test_file(path, configuration);
    test::ChildProcessOptions options;
    // Replaces the options' environment. run_program then adds the data-folder variable after this
    // assignment.
    options.environment = {"OPENSSL_CONF=" + path};
    expect_answer(run_program(expected_file("compile-p1.request.json"), golden_folder(), options),
                  expected_file("compile-p1.stdout"), name);
  }
}

}  // namespace
}  // namespace quorvane
