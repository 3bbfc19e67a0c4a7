/*
 * Checks list_store_json_files and count_orphan_snapshots on real temporary folders and on a
 * FileSystem whose listing fails on purpose. A listing keeps only regular files whose extension is
 * exactly "json", in the byte order of their names. Any other entry, a missing folder or a
 * platform read error fails the listing with a message the tests compare in full. FailingFolder
 * puts a failing entry before or after a subfolder, showing that entries are checked in listed
 * order and that the first fault wins. The orphan test shows that stems which are not UTF-8 are
 * skipped and that references match exact bytes.
 */
#include <unistd.h>

#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

#include <gtest/gtest.h>

#include "platform/testing/platform_testing.h"
#include "research_evidence_store/research_evidence_store.h"

namespace quorvane {
namespace {

// "" when the listing succeeds, else the failure's message.
std::string list_message(const std::string& folder, const FileSystem& fs = real_file_system()) {
  const auto listed = list_store_json_files(folder, fs);
  return listed ? std::string() : listed.error().text;
}

TEST(StoreListing, KeepsJsonFilesInByteOrderOfTheirNames) {
  TemporaryFolder root;
  const std::string folder = join_path(root.path(), "commits");
  // Byte order puts "..json" first, since '.' sorts below the digits. Next come the zero-padded
  // ordinals, with 2 before 10, then "B" before "a", and "a.b.json" before "b.json". "..json" is
  // kept because its extension is "json".
  for (const char* name :
       {"b.json", "000000000010-x.json", "..json", "000000000002-x.json", "B.json", "a.b.json"}) {
    write_test_file(join_path(folder, name), "{}");
  }
  const auto listed = list_store_json_files(folder);
  ASSERT_TRUE(listed) << listed.error().text;
  std::vector<std::string> expected;
  for (const char* name :
       {"..json", "000000000002-x.json", "000000000010-x.json", "B.json", "a.b.json", "b.json"}) {
    expected.push_back(join_path(folder, name));
  }
  EXPECT_EQ(*listed, expected);

  // A link to a folder serves as the folder; an empty folder lists nothing.
  make_test_symbolic_link(folder, join_path(root.path(), "linked"));
  // Listing through the link still finds all six files, joined to the link's path.
  EXPECT_EQ(list_store_json_files(join_path(root.path(), "linked"))->size(), 6u);
  make_test_folder(join_path(root.path(), "empty"));
  EXPECT_EQ(list_store_json_files(join_path(root.path(), "empty"))->size(), 0u);
}

TEST(StoreListing, RefusesAMissingFolderAndEveryOtherEntry) {
  struct Case {
    const char* name;
    std::function<void(const std::string& folder)> add;  // adds one entry to a valid folder
    const char* message;
  };
  constexpr const char* kNonFile = "Research evidence directory contains a non-file entry.";
  constexpr const char* kUnexpected = "Research evidence directory contains an unexpected file.";
  // Each case starts from a folder holding one valid a.json, so the refusal comes from the single
  // entry the case adds. A link to a.json is refused even though its target is a regular file, so
  // entry kinds do not follow links the way the folder test does. Extensions compare byte for
  // byte, so "JSON" fails, "x.json.txt" ends in "txt", and ".json" is refused where "..json" above
  // was kept.
  const Case cases[] = {
      {"subfolder", [](const std::string& f) { make_test_folder(join_path(f, "0-x.json")); },
       kNonFile},
      {"link to a file",
       [](const std::string& f) {
         make_test_symbolic_link(join_path(f, "a.json"), join_path(f, "link.json"));
       },
       kNonFile},
      {"link to a folder",
       [](const std::string& f) { make_test_symbolic_link(f, join_path(f, "link.json")); },
       kNonFile},
      {"named pipe", [](const std::string& f) { make_test_named_pipe(join_path(f, "p.json")); },
       kNonFile},
      {"upper-case extension",
       [](const std::string& f) { write_test_file(join_path(f, "x.JSON"), "{}"); }, kUnexpected},
      {"other extension",
       [](const std::string& f) { write_test_file(join_path(f, "x.json.txt"), ""); }, kUnexpected},
      {"no extension", [](const std::string& f) { write_test_file(join_path(f, "x"), ""); },
       kUnexpected},
      {"dot file", [](const std::string& f) { write_test_file(join_path(f, ".json"), ""); },
       kUnexpected},
  };
  for (const Case& c : cases) {
    TemporaryFolder root;
    const std::string folder = join_path(root.path(), "commits");
    write_test_file(join_path(folder, "a.json"), "{}");
    c.add(folder);
    EXPECT_EQ(list_message(folder), c.message) << c.name;
  }

  TemporaryFolder root;
  write_test_file(join_path(root.path(), "file"), "");
  make_test_symbolic_link(join_path(root.path(), "gone"), join_path(root.path(), "dangling"));
  // A regular file, and a link to a path that does not exist, fail the same way as an absent path,
  // because inspect follows links and only a folder passes.
  for (const char* name : {"missing", "file", "dangling"}) {
    EXPECT_EQ(list_message(join_path(root.path(), name)),
              "Research evidence store directory is missing.")
        << name;
  }
}

FileError io_error() { return FileError{5, "Input/output error"}; }

// A folder whose listing fails as `mode` says. Entries are checked in the
// order the platform lists them, so a failing entry after a subfolder
// reports the subfolder, one before it the failure.
enum class Mode { OpenFails, FailureFirst, FailureLast };
// inspect always reports a folder, so any path such as "/store" reaches list_folder. read_file
// always fails, but the listing never calls it.
class FailingFolder final : public FileSystem {
 public:
  explicit FailingFolder(Mode mode) : mode_(mode) {}
  FileResult<FileStatus> inspect(const std::string&) const override {
    return FileStatus{FileKind::Folder, 0};
  }
  FileResult<std::string> read_file(const std::string&, std::uint64_t) const override {
    return std::unexpected(io_error());
  }
  FileResult<std::vector<FolderEntry>> list_folder(const std::string&) const override {
    const FolderEntry folder{"a.json", FileKind::Folder, std::nullopt};
    const FolderEntry failed{{}, FileKind::Other, io_error()};
    switch (mode_) {
      case Mode::OpenFails: return std::unexpected(io_error());
      case Mode::FailureFirst: return std::vector<FolderEntry>{failed, folder};
      case Mode::FailureLast: break;
    }
    // FailureLast falls out of the switch, so the subfolder comes first and its non-file error is
    // returned before the failed entry is looked at.
    return std::vector<FolderEntry>{folder, failed};
  }

 private:
  Mode mode_;
};

TEST(StoreListing, PassesOnThePlatformsReadErrors) {
  if (::geteuid() != 0) {  // the superuser may read any folder
    TemporaryFolder root;
    const std::string folder = join_path(root.path(), "locked");
    make_test_folder(folder);
    ASSERT_EQ(::chmod(folder.c_str(), 0), 0);
    // A folder with mode 0 cannot be opened, so the platform's own error text follows the
    // read-failure prefix.
    EXPECT_EQ(list_message(folder), "Research evidence directory read failed: Permission denied");
    ::chmod(folder.c_str(), 0700);
  }

  EXPECT_EQ(list_message("/store", FailingFolder(Mode::OpenFails)),
            "Research evidence directory read failed: Input/output error");
  EXPECT_EQ(list_message("/store", FailingFolder(Mode::FailureFirst)),
            "Research evidence entry failed: Input/output error");
  EXPECT_EQ(list_message("/store", FailingFolder(Mode::FailureLast)),
            "Research evidence directory contains a non-file entry.");
}

TEST(StoreListing, CountsUnreferencedSnapshotsWithUtf8Stems) {
  const std::string referenced = std::string(64, 'a');
  const std::vector<std::string> paths = {
      "/s/" + referenced + ".json",  // referenced
      "/s/" + std::string(64, 'b') + ".json",
      "/s/notes.json",
      "/s/caf\xC3\xA9.json",
      "/s/bad\xFF.json",                       // not UTF-8: never counted
      "/s/" + std::string(64, 'A') + ".json",  // references are exact bytes
  };
  // Of the six stems, only the 64-'a' one is referenced, and "bad\xFF" is skipped as not UTF-8.
  // That leaves four orphans: the 'b' stem, "notes", "café" and the upper-case 'A' stem.
  EXPECT_EQ(count_orphan_snapshots(paths, {referenced}), 4u);
  EXPECT_EQ(count_orphan_snapshots({}, {referenced}), 0u);
}

}  // namespace
}  // namespace quorvane
