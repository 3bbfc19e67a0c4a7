#include "bin/quorvane-locked-ai-research-program-v1/testing/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace quorvane::test {

namespace {

void check(int result, const char* what) {
  // A positive result is an error number; -1 leaves it in errno.
  if (result != 0) {
    abnormal_stop(std::string("child process: ") + what + ": " +
                  std::strerror(result > 0 ? result : errno));
  }
}

struct Pipe {
  int read_end = -1;
  int write_end = -1;
  Pipe() {
    int ends[2];
    check(::pipe2(ends, O_CLOEXEC), "pipe");
    read_end = ends[0];
    write_end = ends[1];
  }
};

// Reads both pipes to their end, whichever has data first, and closes them.
void drain(int out_fd, std::string& out, int err_fd, std::string& err) {
  pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  std::string* sinks[2] = {&out, &err};
  char buffer[65536];
  int open_count = (out_fd >= 0) + (err_fd >= 0);
  while (open_count > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      check(-1, "poll");
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open_count;
        continue;
      }
      sinks[i]->append(buffer, static_cast<std::size_t>(got));
    }
  }
}

// The child's side between fork and exec, which makes system calls only:
// sets up the standard streams, the signals and the address-space limit and
// runs `program`. On failure it writes the error number to `report` and ends.
[[noreturn]] void become_child(const char* program, char* const argv[], char* const envp[],
                               int input, int output, int error, int report,
                               const std::optional<std::uint64_t>& address_space_limit) {
  // A test process may ignore SIGPIPE, and ignored signals survive exec: the
  // child gets the default action, so that only the program can ignore it.
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigset_t no_signals;
  sigemptyset(&no_signals);
  const rlim_t limit_bytes = address_space_limit.value_or(RLIM_INFINITY);
  const rlimit limit = {limit_bytes, limit_bytes};

  const bool ready = ::dup2(input, STDIN_FILENO) >= 0 && ::dup2(output, STDOUT_FILENO) >= 0 &&
                     ::dup2(error, STDERR_FILENO) >= 0 &&
                     ::sigaction(SIGPIPE, &default_action, nullptr) == 0 &&
                     ::sigprocmask(SIG_SETMASK, &no_signals, nullptr) == 0 &&
                     (!address_space_limit || ::setrlimit(RLIMIT_AS, &limit) == 0);
  if (ready) ::execve(program, argv, envp);
  const int failure = errno;
  [[maybe_unused]] const ssize_t reported = ::write(report, &failure, sizeof failure);
  ::_exit(127);
}

}  // namespace

ChildProcessRun run_child_process(const std::string& program, const ChildProcessOptions& options) {
  Pipe out, err, report;
  if (options.standard_output_closed) {
    ::close(out.read_end);
    out.read_end = -1;
  }
  const int input = ::open(options.standard_input_path.c_str(), O_RDONLY | O_CLOEXEC);
  check(input < 0 ? -1 : 0, "standard input");

  std::vector<char*> argv = {const_cast<char*>(program.c_str()), nullptr};
  std::vector<char*> envp;
  for (const std::string& entry : options.environment)
    envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);

  const pid_t pid = ::fork();
  check(pid < 0 ? -1 : 0, "fork");
  if (pid == 0) {
    become_child(program.c_str(), argv.data(), envp.data(), input, out.write_end, err.write_end,
                 report.write_end, options.address_space_limit_bytes);
  }
  ::close(input);
  ::close(out.write_end);
  ::close(err.write_end);
  ::close(report.write_end);

  // The report pipe closes unread when exec succeeds; otherwise it carries the
  // child's error number.
  int failure = 0;
  ssize_t got = 0;
  do {
    got = ::read(report.read_end, &failure, sizeof failure);
  } while (got < 0 && errno == EINTR);
  ::close(report.read_end);
  if (got > 0) {
    ::waitpid(pid, nullptr, 0);
    check(failure, program.c_str());
  }

  ChildProcessRun run;
  drain(out.read_end, run.standard_output, err.read_end, run.standard_error);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) check(-1, "waitpid");
  }
  if (WIFEXITED(status)) run.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
  return run;
}

}  // namespace quorvane::test
