/*
 * Exercises the real POSIX file system against files created in a temporary folder. The tests
 * cover how inspect follows links and reports kinds and sizes, how missing paths fail, and that
 * read_file and read_file_into return exact bytes within an inclusive cap. They also check that
 * the reused buffer, files that report size 0, refusal of non-regular files, and listings that do
 * not follow links all behave as expected. The last test covers the pure path helpers:
 * split_file_name, join_path and path_file_name.
 */
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "platform/testing/platform_testing.h"

namespace quorvane {
namespace {

const FileSystem& fs = real_file_system();

TEST(FileSystemInspect, FollowsLinksAndReportsKindAndSize) {
  TemporaryFolder root;
  const std::string file = join_path(root.path(), "file.json");
  const std::string folder = join_path(root.path(), "folder");
  write_test_file(file, "12345");
  make_test_folder(folder);
  make_test_symbolic_link(file, join_path(root.path(), "file-link"));
  make_test_symbolic_link(folder, join_path(root.path(), "folder-link"));
  make_test_named_pipe(join_path(root.path(), "pipe"));

  struct Case {
    std::string name;
    FileKind kind;
  };
  // inspect follows links, so each link reports its target's kind, while the named pipe reports
  // Other.
  for (const Case& c : {Case{"file.json", FileKind::RegularFile},
                        Case{"file-link", FileKind::RegularFile}, Case{"folder", FileKind::Folder},
                        Case{"folder-link", FileKind::Folder}, Case{"pipe", FileKind::Other}}) {
    const auto status = fs.inspect(join_path(root.path(), c.name));
    ASSERT_TRUE(status) << c.name;
    EXPECT_EQ(status->kind, c.kind) << c.name;
  }
  EXPECT_EQ(fs.inspect(file)->size, 5u);
}

TEST(FileSystemInspect, MissingPathsFailAsNotFoundWithTheSystemText) {
  TemporaryFolder root;
  const std::string file = join_path(root.path(), "file");
  write_test_file(file, "x");
  // The link's target is never created, so the link dangles and following it fails.
  make_test_symbolic_link(join_path(root.path(), "gone"), join_path(root.path(), "dangling"));
  // A path below a regular file fails with ENOTDIR, which not_found also accepts.
  for (const std::string& path : {join_path(root.path(), "missing"), join_path(file, "below"),
                                  join_path(root.path(), "dangling")}) {
    const auto status = fs.inspect(path);
    ASSERT_FALSE(status) << path;
    EXPECT_TRUE(status.error().not_found()) << path;
    EXPECT_FALSE(status.error().text.empty());
  }
  // The text is the system's own message for ENOENT.
  EXPECT_EQ(fs.inspect(join_path(root.path(), "missing")).error().text,
            "No such file or directory");
}

TEST(FileSystemRead, ReadsRegularFilesWholeThroughLinks) {
  TemporaryFolder root;
  // The NUL and 0xff bytes show that reading is byte-exact. The length is passed explicitly
  // because the literal contains a NUL.
  const std::string bytes("a\0b\xff\n", 5);
  const std::string file = join_path(root.path(), "file");
  write_test_file(file, bytes);
  write_test_file(join_path(root.path(), "empty"), "");
  make_test_symbolic_link(file, join_path(root.path(), "link"));
  EXPECT_EQ(fs.read_file(file, 100), bytes);
  EXPECT_EQ(fs.read_file(join_path(root.path(), "link"), 100), bytes);
  EXPECT_EQ(fs.read_file(join_path(root.path(), "empty"), 100), "");
}

TEST(FileSystemRead, RefusesFilesOverTheCap) {
  TemporaryFolder root;
  const std::string file = join_path(root.path(), "file");
  write_test_file(file, "0123456789");
  // The cap is inclusive. The 10-byte file passes at cap 10 and is refused at cap 9 from its stat
  // size, before any read.
  EXPECT_EQ(fs.read_file(file, 10), "0123456789");
  const auto refused = fs.read_file(file, 9);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text, "file exceeds 9 bytes");
  // The cap error has code 0, so it is not reported as not found.
  EXPECT_FALSE(refused.error().not_found());
}

// One buffer read into again and again holds exactly each file's bytes as it
// shrinks and grows. A file whose size is unknown when it is opened (those of
// /proc report 0) is read as the buffer grows, up to its end or the cap.
TEST(FileSystemRead, ReadsIntoAReusedBuffer) {
  TemporaryFolder root;
  // The order big, small, empty, bigger makes the same buffer shrink and then grow again.
  const std::pair<std::string, std::string> files[] = {{"big", std::string(100'000, 'b')},
                                                       {"small", "abc"},
                                                       {"empty", ""},
                                                       {"bigger", std::string(300'000, 'c')}};
  for (const auto& [name, bytes] : files) write_test_file(join_path(root.path(), name), bytes);
  std::string buffer;
  for (const auto& [name, bytes] : files) {
    ASSERT_TRUE(fs.read_file_into(join_path(root.path(), name), 1'000'000, buffer)) << name;
    EXPECT_EQ(buffer, bytes) << name;
  }

  // With a size hint of 0, reading starts with one byte of room and doubles it. At cap 10 the
  // internal limit is 11, so the room goes 1, 2, 4, 8, 11. Filling 11 bytes then refuses the file.
  ASSERT_EQ(fs.inspect("/proc/self/status")->size, 0u);
  ASSERT_TRUE(fs.read_file_into("/proc/self/status", 1'000'000, buffer));
  // rfind with position 0 checks that the buffer starts with "Name:". The trailing newline shows
  // the whole file was read.
  EXPECT_EQ(buffer.rfind("Name:", 0), 0u);
  EXPECT_EQ(buffer.back(), '\n');
  const auto refused = fs.read_file_into("/proc/self/status", 10, buffer);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text, "file exceeds 10 bytes");
}

TEST(FileSystemRead, RefusesWhatIsNotARegularFileWithoutBlocking) {
  TemporaryFolder root;
  const std::string pipe = join_path(root.path(), "pipe");
  make_test_named_pipe(pipe);
  make_test_symbolic_link(pipe, join_path(root.path(), "pipe-link"));
  make_test_folder(join_path(root.path(), "folder"));
  // A named pipe with no writer would block a plain read forever.
  for (const std::string& path : {pipe, join_path(root.path(), "pipe-link"),
                                  join_path(root.path(), "folder"), std::string("/dev/null")}) {
    const auto read = fs.read_file(path, 100);
    ASSERT_FALSE(read) << path;
    EXPECT_EQ(read.error().text, "not a regular file") << path;
  }
  const auto missing = fs.read_file(join_path(root.path(), "missing"), 100);
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().not_found());
  EXPECT_EQ(missing.error().text, "No such file or directory");
}

// A listing reads entry kinds without following links. So even a link to a folder reports
// SymbolicLink.
TEST(FileSystemList, ReportsEveryEntryWithItsKindWithoutFollowingLinks) {
  TemporaryFolder root;
  const std::string folder = join_path(root.path(), "listed");
  write_test_file(join_path(folder, "b.json"), "{}");
  make_test_folder(join_path(folder, "a.json"));
  make_test_symbolic_link(join_path(folder, "b.json"), join_path(folder, "file-link"));
  make_test_symbolic_link(root.path(), join_path(folder, "folder-link"));
  make_test_named_pipe(join_path(folder, "pipe"));

  const auto listed = fs.list_folder(folder);
  ASSERT_TRUE(listed);
  std::vector<std::pair<std::string, FileKind>> entries;
  for (const FolderEntry& entry : *listed) {
    EXPECT_FALSE(entry.error);
    entries.emplace_back(entry.name, entry.kind);
  }
  // The order of a directory listing is not fixed, so entries are sorted before comparison.
  std::sort(entries.begin(), entries.end());
  const std::vector<std::pair<std::string, FileKind>> expected = {
      {"a.json", FileKind::Folder},
      {"b.json", FileKind::RegularFile},
      {"file-link", FileKind::SymbolicLink},
      {"folder-link", FileKind::SymbolicLink},
      {"pipe", FileKind::Other},
  };
  EXPECT_EQ(entries, expected);

  make_test_folder(join_path(root.path(), "empty"));
  // The "." and ".." entries are skipped, so an empty folder lists nothing.
  EXPECT_EQ(fs.list_folder(join_path(root.path(), "empty"))->size(), 0u);
}

TEST(FileSystemList, FailsOnAMissingFolderOrAFile) {
  TemporaryFolder root;
  write_test_file(join_path(root.path(), "file"), "x");
  const auto missing = fs.list_folder(join_path(root.path(), "missing"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().text, "No such file or directory");
  const auto file = fs.list_folder(join_path(root.path(), "file"));
  ASSERT_FALSE(file);
  // Opening a regular file as a folder fails with the system's ENOTDIR message.
  EXPECT_EQ(file.error().text, "Not a directory");
}

TEST(FileNames, SplitJoinAndLastComponent) {
  struct Case {
    std::string_view name;
    std::string_view stem;
    std::optional<std::string_view> extension;
  };
  // A dot at index 0 does not start an extension. In "..json" the last dot is at index 1, which
  // leaves a stem of ".". A trailing dot gives an empty extension rather than none, and letter
  // case is kept.
  const Case cases[] = {
      {"notes.json", "notes", "json"},  {"a.b.json", "a.b", "json"},
      {".json", ".json", std::nullopt}, {"notes", "notes", std::nullopt},
      {"..json", ".", "json"},          {"a.", "a", ""},
      {"x.JSON", "x", "JSON"},          {"", "", std::nullopt},
  };
  for (const Case& c : cases) {
    const FileNameParts parts = split_file_name(c.name);
    EXPECT_EQ(parts.stem, c.stem) << c.name;
    EXPECT_EQ(parts.extension, c.extension) << c.name;
  }
  EXPECT_EQ(join_path("/data", "commits"), "/data/commits");
  EXPECT_EQ(join_path("/data/", "commits"), "/data/commits");
  // An empty folder adds no slash, so the name is returned unchanged.
  EXPECT_EQ(join_path("", "commits"), "commits");
  EXPECT_EQ(path_file_name("/data/commits/0-a.json"), "0-a.json");
  EXPECT_EQ(path_file_name("name"), "name");
}

}  // namespace
}  // namespace quorvane
