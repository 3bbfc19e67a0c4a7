// The operating-system services the system uses. Everything that touches the
// process, the processor count or the file system goes through this module so
// that the rest of the code stays portable and testable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane {

// Ends the process after a broken invariant or a failed write of the response:
// writes `diagnostic` and a newline to standard error and exits with status 101.
// It allocates no memory, so it can report running out of it; when several
// threads stop at once, only the first one's diagnostic is written.
[[noreturn]] void abnormal_stop(std::string_view diagnostic);

// Makes a failed allocation through operator new, on any thread, an abnormal
// stop with the diagnostic "out of memory: a memory allocation failed" instead
// of a thrown std::bad_alloc. Called once at process entry.
void stop_abnormally_when_memory_runs_out();

// Writes all of `bytes` to the open file descriptor `fd`, retrying after
// interruptions and partial writes. Gives 0, or the error number of the write
// that failed. Allocates no memory.
int write_all(int fd, std::string_view bytes);

// The number of logical processors the platform reports; 1 when it cannot tell.
std::size_t logical_processor_count();

// ---------------------------------------------------------------------------
// Read-only file system. The system never writes, creates, renames or deletes
// a file; this layer offers no way to. Paths are byte strings; names are
// joined with "/".

// The largest stored file the system reads: 64 MiB.
inline constexpr std::uint64_t kStoredFileByteLimit = 67'108'864;

// What a path or a folder entry names.
enum class FileKind : std::uint8_t {
  RegularFile,
  Folder,
  SymbolicLink,  // only reported by a folder listing, which does not follow links
  Other,         // a named pipe, socket or device
};

// A failed file-system operation: the operating system's error number and its
// text, or error number 0 and a short text of this layer's own when it refused
// the file itself ("not a regular file", "file exceeds {} bytes").
struct FileError {
  int code = 0;
  std::string text;

  // True when the path, or a folder on the way to it, does not exist.
  bool not_found() const;
};

template <class T>
using FileResult = std::expected<T, FileError>;

// The metadata of the object that a path finally names.
struct FileStatus {
  FileKind kind = FileKind::Other;
  std::uint64_t size = 0;  // in bytes
};

// One entry of a folder listing.
struct FolderEntry {
  std::string name;  // the file name, without the folder
  FileKind kind = FileKind::Other;
  // Set when reading this entry failed; `name` and `kind` are then not
  // meaningful and the listing ends with this entry.
  std::optional<FileError> error;
};

// The file-system operations the system needs; one implementation reads the
// real file system, and a test may substitute its own.
class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // The metadata of `path` with links followed; a dangling link fails like a
  // missing file.
  virtual FileResult<FileStatus> inspect(const std::string& path) const = 0;

  // The whole content of the file at `path` (links followed) as bytes. The
  // file must be a regular file, checked on the opened file itself so that a
  // named pipe or device is never read from, and at most `max_bytes` long.
  virtual FileResult<std::string> read_file(const std::string& path,
                                            std::uint64_t max_bytes) const = 0;

  // The same, read into `content`, whose memory is reused: a caller that
  // reads many files into one buffer allocates it only as it grows. On
  // failure `content` holds no meaningful bytes. The default implementation
  // calls read_file.
  virtual FileResult<void> read_file_into(const std::string& path, std::uint64_t max_bytes,
                                          std::string& content) const;

  // The entries of the folder at `path` in the order the platform lists them,
  // without "." and "..". Each entry's kind is taken without following links.
  // Fails only when the folder cannot be opened; a failure while reading the
  // entries becomes a last entry that carries the error.
  virtual FileResult<std::vector<FolderEntry>> list_folder(const std::string& path) const = 0;
};

// The real file system of this process.
const FileSystem& real_file_system();

// `folder` and `name` joined with one "/"; `name` alone when `folder` is empty.
std::string join_path(std::string_view folder, std::string_view name);

// The last component of `path`: everything after its last "/".
std::string_view path_file_name(std::string_view path);

// A file name split at its last ".", unless that "." is the name's first
// character: "a.b.json" is "a.b" and "json", ".json" and "notes" have no
// extension, "..json" is "." and "json", "a." has the empty extension.
struct FileNameParts {
  std::string_view stem;
  std::optional<std::string_view> extension;
};
FileNameParts split_file_name(std::string_view file_name);

}  // namespace quorvane
