#include <unistd.h>

#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "bin/quorvane-locked-ai-research-program-v1/cli.h"

namespace quorvane {
namespace {

// The fields of a request that was read, or the reader's error text.
std::string read_text(std::string_view bytes) {
  const auto request = read_cli_request(bytes);
  if (!request) return request.error().text();
  return request->operation + "|" + request->research_program_id.value_or("-") + "|" +
         (request->expected_receipt ? "receipt" : "-") + "|" +
         (request->expected_archive ? "archive" : "-");
}

TEST(ReadCliRequest, ReadsBothFormsAndNamesEachFault) {
  const std::string unknown =
      "unknown field `Operation`, expected one of `operation`, `researchProgramId`, "
      "`expectedReceipt`, `expectedArchive`";
  const std::pair<std::string, std::string> cases[] = {
      {R"({"operation":"compile","researchProgramId":"ARP-1"})", "compile|ARP-1|-|-"},
      {R"({"researchProgramId":"","operation":" x "})", " x ||-|-"},
      {R"({"operation":"verify","expectedReceipt":null,"expectedArchive":null})", "verify|-|-|-"},
      {"[\"compile\",\"ARP-1\",null,null]\n  \r\t", "compile|ARP-1|-|-"},
      {"[\"compile\",null,null,null] x", "trailing characters at line 1 column 28"},
      {R"(["compile","ARP-1",null])",
       "invalid length 3, expected struct CliRequest with 4 elements at line 1 column 24"},
      {R"(["compile","ARP-1",null,null,null])", "trailing characters at line 1 column 30"},
      {"", "EOF while parsing a value at line 1 column 0"},
      {"null", "invalid type: null, expected struct CliRequest at line 1 column 4"},
      {"\"compile\"",
       "invalid type: string \"compile\", expected struct CliRequest at line 1 column 9"},
      {"{}", "missing field `operation` at line 1 column 2"},
      {R"({"operation":7})", "invalid type: integer `7`, expected a string at line 1 column 14"},
      {R"([null,"ARP-1",null,null])", "invalid type: null, expected a string at line 1 column 5"},
      {R"({"operation":"a","researchProgramId":false})",
       "invalid type: boolean `false`, expected a string at line 1 column 42"},
      // Refused before the value is read, so a malformed value does not matter.
      {R"({"operation":"capabilities","Operation":})", unknown + " at line 1 column 39"},
      {R"({"operation":"a","researchProgramId":null,"researchProgramId":null})",
       "duplicate field `researchProgramId` at line 1 column 61"},
      // The nested records are read strictly, whatever the operation.
      {R"({"operation":"capabilities","expectedReceipt":{}})",
       "missing field `schema` at line 1 column 48"},
      {R"({"operation":"capabilities","expectedArchive":[]})",
       "invalid length 0, expected struct LockedAiResearchProgramArchive with 23 elements at line "
       "1 column 48"},
  };
  for (const auto& [bytes, expected] : cases) EXPECT_EQ(read_text(bytes), expected) << bytes;
}

// A writer that sends a little more than the bound in small pieces: exactly
// one byte past the bound is read, and the rest stays in the pipe.
TEST(ReadCliInput, StopsOneBytePastTheBound) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  std::thread writer([fd = ends[1]] {
    const std::string piece(1000, ' ');
    for (std::size_t sent = 0; sent < kCliRequestByteLimit + 5000; sent += piece.size()) {
      if (::write(fd, piece.data(), piece.size()) != static_cast<ssize_t>(piece.size())) break;
    }
    ::close(fd);
  });
  const CliInput input = read_cli_input(ends[0]);
  writer.join();  // what is left fits in the pipe
  ::close(ends[0]);
  ASSERT_TRUE(input) << input.error();
  EXPECT_EQ(input->size(), kCliRequestByteLimit + 1);
}

}  // namespace
}  // namespace quorvane
