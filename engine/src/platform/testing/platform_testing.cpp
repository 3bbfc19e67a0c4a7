/*
 * Builds file trees for tests in a fresh folder under the system's temporary folder, and stops the
 * process through abnormal_stop as soon as any step fails, so a test never goes on with a tree
 * that is only half built. TemporaryFolder creates its folder with mkdtemp and removes it,
 * contents included, when it is destroyed. write_test_file creates any missing parent folders
 * first; the link and pipe makers expect their folder to exist already.
 */
#include "platform/testing/platform_testing.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/platform.h"

namespace quorvane {

namespace {

// The diagnostic reads as the action, the path, a colon and the error's message, for example
// "cannot create link <path>: <message>".
[[noreturn]] void stop(std::string_view what, const std::string& path, std::error_code error) {
  abnormal_stop(std::string(what) + " " + path + ": " + error.message());
}

}  // namespace

TemporaryFolder::TemporaryFolder() {
  std::error_code error;
  std::string pattern = std::filesystem::temp_directory_path(error).string();
  if (error) stop("cannot find the temporary folder", pattern, error);
  // mkdtemp requires the name to end in six X characters, which it replaces in place with a unique
  // suffix while creating the folder; that is why it gets pattern.data() and why pattern is kept
  // afterwards as the path.
  pattern = join_path(pattern, "quorvane-test-XXXXXX");
  if (::mkdtemp(pattern.data()) == nullptr) {
    stop("cannot create", pattern, std::error_code(errno, std::generic_category()));
  }
  path_ = std::move(pattern);
}

TemporaryFolder::~TemporaryFolder() {
  // Removal errors are dropped because a destructor has no way to report them.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void make_test_folder(const std::string& path) {
  std::error_code error;
  std::filesystem::create_directories(path, error);
  if (error) stop("cannot create folder", path, error);
}

void write_test_file(const std::string& path, std::string_view bytes) {
  const std::filesystem::path file(path);
  if (file.has_parent_path()) make_test_folder(file.parent_path().string());
  // trunc replaces an existing file, and binary writes the bytes unchanged.
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  // The check comes after close so that it also catches a failed flush of buffered bytes. The
  // stream carries no error number, so io_error is reported instead.
  if (!out) stop("cannot write", path, std::make_error_code(std::errc::io_error));
}

void make_test_symbolic_link(const std::string& target, const std::string& path) {
  std::error_code error;
  std::filesystem::create_symlink(target, path, error);
  if (error) stop("cannot create link", path, error);
}

void make_test_named_pipe(const std::string& path) {
  // 0600 gives the owner read and write access and gives others none, before the umask applies.
  if (::mkfifo(path.c_str(), 0600) != 0) {
    stop("cannot create named pipe", path, std::error_code(errno, std::generic_category()));
  }
}

}  // namespace quorvane
