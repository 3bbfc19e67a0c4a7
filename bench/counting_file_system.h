// A file system for benchmarks that reads the real one and counts, by path,
// the reads and the bytes read through it and the folder listings, so that a
// benchmark can report what one call reads beside its time.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace quorvane {

class CountingFileSystem final : public FileSystem {
 public:
  // What was read of one path, or of many summed.
  struct Reads {
    std::uint64_t files = 0;  // successful reads
    std::uint64_t bytes = 0;

    Reads& operator+=(const Reads& other) {
      files += other.files;
      bytes += other.bytes;
      return *this;
    }
  };

  FileResult<FileStatus> inspect(const std::string& path) const override {
    return real_file_system().inspect(path);
  }
  FileResult<std::string> read_file(const std::string& path,
                                    std::uint64_t max_bytes) const override {
    auto bytes = real_file_system().read_file(path, max_bytes);
    if (bytes) reads_[path] += {1, bytes->size()};
    return bytes;
  }
  // Forwarded so that readers that reuse one buffer keep doing so here.
  FileResult<void> read_file_into(const std::string& path, std::uint64_t max_bytes,
                                  std::string& content) const override {
    auto read = real_file_system().read_file_into(path, max_bytes, content);
    if (read) reads_[path] += {1, content.size()};
    return read;
  }
  FileResult<std::vector<FolderEntry>> list_folder(const std::string& path) const override {
    listings_[path] += 1;
    return real_file_system().list_folder(path);
  }

  const std::map<std::string, Reads, std::less<>>& reads_by_path() const { return reads_; }
  const std::map<std::string, std::uint64_t, std::less<>>& listings_by_path() const {
    return listings_;
  }

  // Every read so far.
  Reads total_reads() const {
    Reads total;
    for (const auto& [path, reads] : reads_) total += reads;
    return total;
  }

 private:
  mutable std::map<std::string, Reads, std::less<>> reads_;
  mutable std::map<std::string, std::uint64_t, std::less<>> listings_;
};

}  // namespace quorvane
