#include <algorithm>
#include <string>
#include <vector>

#include "research_evidence_store/research_evidence_store.h"
#include "unicode/unicode.h"

namespace quorvane {

EngineResult<std::vector<std::string>> list_store_json_files(const std::string& folder,
                                                             const FileSystem& fs) {
  // The folder test follows links: a link to a folder serves as the folder, and
  // a path whose kind cannot be read counts as missing.
  const auto status = fs.inspect(folder);
  if (!status || status->kind != FileKind::Folder) {
    return engine_failure("Research evidence store directory is missing.");
  }
  auto entries = fs.list_folder(folder);
  if (!entries) {
    return engine_failure("Research evidence directory read failed: " + entries.error().text);
  }

  std::vector<std::string> paths;
  for (const FolderEntry& entry : *entries) {
    if (entry.error) return engine_failure("Research evidence entry failed: " + entry.error->text);
    if (entry.kind != FileKind::RegularFile) {
      return engine_failure("Research evidence directory contains a non-file entry.");
    }
    // "json" is valid UTF-8, so comparing the bytes settles both conditions.
    if (split_file_name(entry.name).extension != std::string_view("json")) {
      return engine_failure("Research evidence directory contains an unexpected file.");
    }
    paths.push_back(join_path(folder, entry.name));
  }
  // All paths share the folder, so their byte order is that of the file names.
  std::sort(paths.begin(), paths.end());
  return paths;
}

std::uint64_t count_orphan_snapshots(const std::vector<std::string>& snapshot_paths,
                                     const std::unordered_set<std::string>& referenced) {
  std::uint64_t orphans = 0;
  for (const std::string& path : snapshot_paths) {
    const std::string_view stem = split_file_name(path_file_name(path)).stem;
    if (find_utf8_error(stem)) continue;
    if (!referenced.contains(std::string(stem))) ++orphans;
  }
  return orphans;
}

}  // namespace quorvane
