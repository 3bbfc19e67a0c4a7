// Runs a program as a child process with a given standard input and
// environment and captures what it writes, for the end-to-end tests and
// benchmarks of the command-line program.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorvane::test {

struct ChildProcessOptions {
  // The file opened as the child's standard input.
  std::string standard_input_path = "/dev/null";
  // The child's whole environment, "NAME=value" entries.
  std::vector<std::string> environment;
  // When set, standard output is a pipe whose reading end is closed before the
  // child starts, so every write to it fails.
  bool standard_output_closed = false;
  // When set, the child's address space is limited to this many bytes
  // (RLIMIT_AS) from its start, so that its allocations fail beyond it.
  std::optional<std::uint64_t> address_space_limit_bytes;
};

// How a child ended and what it wrote.
struct ChildProcessRun {
  std::string standard_output;
  std::string standard_error;
  int exit_status = -1;  // the status it exited with, or -1 when a signal ended it
  int signal = 0;        // the signal that ended it, or 0
};

// Starts `program` with no arguments, SIGPIPE at its default action and no
// signal blocked, reads both output streams to their end and waits for it.
// Stops the process when the child cannot be started.
ChildProcessRun run_child_process(const std::string& program, const ChildProcessOptions& options);

}  // namespace quorvane::test
