// make-data-folder: writes a complete data folder from a description file
// (description-format.md), or a large generated one for benchmarks.
//
//   make-data-folder DESCRIPTION.json OUTPUT_FOLDER
//   make-data-folder --large OUTPUT_FOLDER
//
// The output folder must not exist yet or be empty. Exit status 0 on success,
// 1 when the description is refused or a file cannot be written, 2 on wrong
// usage.
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "make-data-folder/data_folder.h"
#include "platform/platform.h"

namespace {

int fail(const std::string& message) {
  std::fprintf(stderr, "make-data-folder: %s\n", message.c_str());
  return 1;
}

// The folder may be new or empty; anything else is refused so that no file of
// an existing folder is overwritten or mixed with the new ones.
std::expected<void, std::string> check_output_folder(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::file_status status = fs::symlink_status(path, error);
  if (status.type() == fs::file_type::not_found) return {};
  if (error) return std::unexpected("cannot inspect " + path + ": " + error.message());
  if (status.type() != fs::file_type::directory) {
    return std::unexpected(path + " exists and is not a folder");
  }
  if (!fs::is_empty(path, error) || error) return std::unexpected(path + " is not empty");
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  using namespace quorvane;
  if (argc != 3) {
    std::fprintf(stderr,
                 "usage: make-data-folder DESCRIPTION.json OUTPUT_FOLDER\n"
                 "       make-data-folder --large OUTPUT_FOLDER\n");
    return 2;
  }
  const std::string source = argv[1], output = argv[2];

  DataFolderDescription description;
  if (source == "--large") {
    description = large_data_folder_description();
  } else {
    const auto text = real_file_system().read_file(source, kStoredFileByteLimit);
    if (!text) return fail("cannot read " + source + ": " + text.error().text);
    auto read = read_data_folder_description(*text);
    if (!read) return fail(source + ": " + read.error());
    description = std::move(*read);
  }

  if (auto ok = check_output_folder(output); !ok) return fail(ok.error());
  const auto sealed = seal_data_folder(description);
  if (!sealed) return fail(sealed.error());
  if (auto written = write_data_folder(output, *sealed); !written) return fail(written.error());
  return 0;
}
