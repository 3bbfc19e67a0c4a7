// Test support for code that reads files: fresh temporary folders and small
// writers that build file trees in them. Tests only; the system never writes.
#pragma once

#include <string>
#include <string_view>

namespace quorvane {

// A fresh, empty folder below the system's temporary folder, removed with
// everything in it when the object is destroyed.
class TemporaryFolder {
 public:
  TemporaryFolder();
  ~TemporaryFolder();
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Writes `bytes` to the file at `path`, replacing it, after creating the
// folders on the way. Stops the process when that fails.
void write_test_file(const std::string& path, std::string_view bytes);

// Creates the folder at `path` and the folders on the way; stops the process
// on failure.
void make_test_folder(const std::string& path);

// Creates a symbolic link at `path` pointing to `target`; stops the process on
// failure.
void make_test_symbolic_link(const std::string& target, const std::string& path);

// Creates a named pipe at `path`; stops the process on failure.
void make_test_named_pipe(const std::string& path);

}  // namespace quorvane
