// The POSIX implementation of the read-only file system.
#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>
#include <system_error>
#include <utility>

#include "platform/platform.h"

namespace quorvane {

namespace {

FileError os_error(int code) {
  return FileError{code, std::error_code(code, std::generic_category()).message()};
}

FileKind kind_of_mode(mode_t mode) {
  if (S_ISREG(mode)) return FileKind::RegularFile;
  if (S_ISDIR(mode)) return FileKind::Folder;
  if (S_ISLNK(mode)) return FileKind::SymbolicLink;
  return FileKind::Other;
}

FileError not_regular_error() { return FileError{0, "not a regular file"}; }

FileError too_large_error(std::uint64_t max_bytes) {
  return FileError{0, "file exceeds " + std::to_string(max_bytes) + " bytes"};
}

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() { ::close(fd_); }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

class FolderHandle {
 public:
  explicit FolderHandle(DIR* dir) : dir_(dir) {}
  ~FolderHandle() { ::closedir(dir_); }
  FolderHandle(const FolderHandle&) = delete;
  FolderHandle& operator=(const FolderHandle&) = delete;
  DIR* get() const { return dir_; }

 private:
  DIR* dir_;
};

// Asks for huge pages over the whole 2 MiB spans of a large buffer about to be
// filled, so that filling it takes a few page faults rather than one per
// 4 KiB; only a hint.
void advise_huge_pages(char* data, std::size_t size) {
  constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
  const auto begin = (reinterpret_cast<std::uintptr_t>(data) + kHugePage - 1) & ~(kHugePage - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(kHugePage - 1);
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

// Reads the open regular file `fd` to its end into `bytes`, failing once more
// than `max_bytes` arrive; `size_hint` is its size when it was opened. The
// buffer keeps its memory and is not cleared before the file's bytes are read
// into it.
FileResult<void> read_to_end(int fd, std::uint64_t size_hint, std::uint64_t max_bytes,
                             std::string& bytes) {
  // The room starts one byte larger than the size seen at open (within the
  // cap), so a file that did not change reaches its end in one read; filling
  // `cap` bytes proves the file too large.
  const std::uint64_t cap = max_bytes == UINT64_MAX ? max_bytes : max_bytes + 1;
  std::size_t room = static_cast<std::size_t>(std::min(size_hint, max_bytes) + 1);
  std::size_t filled = 0;
  int error = 0;
  bool at_end = false;
  bytes.clear();
  for (;;) {
    bytes.resize_and_overwrite(room, [&](char* data, std::size_t size) {
      advise_huge_pages(data + filled, size - filled);
      while (filled < size) {
        const ssize_t got = ::read(fd, data + filled, size - filled);
        if (got < 0) {
          if (errno == EINTR) continue;
          error = errno;
          break;
        }
        if (got == 0) {
          at_end = true;
          break;
        }
        filled += static_cast<std::size_t>(got);
      }
      return filled;
    });
    if (error != 0) return std::unexpected(os_error(error));
    if (at_end) return {};
    if (filled >= cap) return std::unexpected(too_large_error(max_bytes));
    room = static_cast<std::size_t>(std::min<std::uint64_t>(cap, room * 2));
  }
}

class PosixFileSystem final : public FileSystem {
 public:
  FileResult<FileStatus> inspect(const std::string& path) const override {
    struct stat status;
    if (::stat(path.c_str(), &status) != 0) return std::unexpected(os_error(errno));
    return FileStatus{kind_of_mode(status.st_mode), static_cast<std::uint64_t>(status.st_size)};
  }

  FileResult<std::string> read_file(const std::string& path,
                                    std::uint64_t max_bytes) const override {
    std::string bytes;
    if (auto read = read_file_into(path, max_bytes, bytes); !read) {
      return std::unexpected(std::move(read.error()));
    }
    return bytes;
  }

  FileResult<void> read_file_into(const std::string& path, std::uint64_t max_bytes,
                                  std::string& content) const override {
    // Inspecting first keeps devices and named pipes from ever being opened;
    // the check on the opened descriptor below closes the gap in which the
    // path could be replaced. O_NONBLOCK makes even that open return at once.
    struct stat status;
    if (::stat(path.c_str(), &status) != 0) return std::unexpected(os_error(errno));
    if (!S_ISREG(status.st_mode)) return std::unexpected(not_regular_error());

    int fd;
    do {
      fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return std::unexpected(os_error(errno));
    const FileDescriptor file(fd);

    if (::fstat(file.get(), &status) != 0) return std::unexpected(os_error(errno));
    if (!S_ISREG(status.st_mode)) return std::unexpected(not_regular_error());
    const auto size = static_cast<std::uint64_t>(status.st_size);
    if (size > max_bytes) return std::unexpected(too_large_error(max_bytes));
    return read_to_end(file.get(), size, max_bytes, content);
  }

  FileResult<std::vector<FolderEntry>> list_folder(const std::string& path) const override {
    DIR* dir = ::opendir(path.c_str());
    if (dir == nullptr) return std::unexpected(os_error(errno));
    const FolderHandle folder(dir);

    std::vector<FolderEntry> entries;
    for (;;) {
      errno = 0;
      const dirent* entry = ::readdir(folder.get());
      if (entry == nullptr) {
        if (errno != 0) entries.push_back(FolderEntry{{}, FileKind::Other, os_error(errno)});
        break;
      }
      const std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      FolderEntry item{std::string(name), FileKind::Other, std::nullopt};
      switch (entry->d_type) {
        case DT_REG: item.kind = FileKind::RegularFile; break;
        case DT_DIR: item.kind = FileKind::Folder; break;
        case DT_LNK: item.kind = FileKind::SymbolicLink; break;
        case DT_UNKNOWN: {
          // Some file systems do not report the kind in the listing.
          struct stat status;
          if (::fstatat(::dirfd(folder.get()), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
            entries.push_back(FolderEntry{std::move(item.name), FileKind::Other, os_error(errno)});
            return entries;
          }
          item.kind = kind_of_mode(status.st_mode);
          break;
        }
        default: break;
      }
      entries.push_back(std::move(item));
    }
    return entries;
  }
};

}  // namespace

bool FileError::not_found() const { return code == ENOENT || code == ENOTDIR; }

FileResult<void> FileSystem::read_file_into(const std::string& path, std::uint64_t max_bytes,
                                            std::string& content) const {
  auto bytes = read_file(path, max_bytes);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  content = std::move(*bytes);
  return {};
}

const FileSystem& real_file_system() {
  static const PosixFileSystem file_system;
  return file_system;
}

std::string join_path(std::string_view folder, std::string_view name) {
  std::string path(folder);
  if (!path.empty() && path.back() != '/') path += '/';
  path += name;
  return path;
}

std::string_view path_file_name(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

FileNameParts split_file_name(std::string_view file_name) {
  const std::size_t dot = file_name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return FileNameParts{file_name, std::nullopt};
  return FileNameParts{file_name.substr(0, dot), file_name.substr(dot + 1)};
}

}  // namespace quorvane
