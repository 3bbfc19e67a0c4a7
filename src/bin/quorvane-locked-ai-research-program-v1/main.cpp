// quorvane-locked-ai-research-program-v1: answers one JSON request read from
// standard input with one JSON response envelope on standard output. Command-
// line arguments are ignored. Exit status 0 after any envelope; 101 when the
// envelope cannot be written or memory runs out.
#include "bin/quorvane-locked-ai-research-program-v1/cli.h"
#include "platform/platform.h"

int main() {
  quorvane::stop_abnormally_when_memory_runs_out();
  quorvane::run_cli_request();
  return 0;
}
