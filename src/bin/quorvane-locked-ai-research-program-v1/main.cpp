// quorvane-locked-ai-research-program-v1: answers one JSON request read from
// standard input with one JSON response envelope on standard output. Command-
// line arguments are ignored. Exit status 0 after any envelope; 101 when the
// envelope cannot be written.
#include "bin/quorvane-locked-ai-research-program-v1/cli.h"

int main() {
  quorvane::run_cli_request();
  return 0;
}
