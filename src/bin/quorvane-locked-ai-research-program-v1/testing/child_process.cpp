#include "bin/quorvane-locked-ai-research-program-v1/testing/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace quorvane::test {

namespace {

void check(int result, const char* what) {
  // posix_spawn functions give the error number; others set errno.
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

}  // namespace

ChildProcessRun run_child_process(const std::string& program, const ChildProcessOptions& options) {
  Pipe out, err;
  if (options.standard_output_closed) {
    ::close(out.read_end);
    out.read_end = -1;
  }

  posix_spawn_file_actions_t actions;
  check(posix_spawn_file_actions_init(&actions), "file actions");
  check(posix_spawn_file_actions_addopen(&actions, STDIN_FILENO,
                                         options.standard_input_path.c_str(), O_RDONLY, 0),
        "standard input");
  check(posix_spawn_file_actions_adddup2(&actions, out.write_end, STDOUT_FILENO), "stdout");
  check(posix_spawn_file_actions_adddup2(&actions, err.write_end, STDERR_FILENO), "stderr");

  // A test process may ignore SIGPIPE, and ignored signals survive exec: the
  // child gets the default action, so that only the program can ignore it.
  posix_spawnattr_t attributes;
  check(posix_spawnattr_init(&attributes), "attributes");
  sigset_t defaults, mask;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigemptyset(&mask);
  check(posix_spawnattr_setsigdefault(&attributes, &defaults), "signal defaults");
  check(posix_spawnattr_setsigmask(&attributes, &mask), "signal mask");
  check(posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK),
        "flags");

  std::vector<char*> argv = {const_cast<char*>(program.c_str()), nullptr};
  std::vector<char*> envp;
  for (const std::string& entry : options.environment)
    envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);

  pid_t pid = 0;
  check(posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), envp.data()),
        program.c_str());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(out.write_end);
  ::close(err.write_end);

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
