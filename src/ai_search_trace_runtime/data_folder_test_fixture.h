// Data folders for the tests of the lineage, the trace binding and the Design
// compilation: the golden description sealed by the data-folder builder, and
// the means to write it, whole or changed, into a fresh temporary folder.
#pragma once

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "ai_search_trace_runtime/ai_search_trace_runtime.h"
#include "make-data-folder/data_folder.h"
#include "platform/testing/platform_testing.h"

namespace quorvane::test {

inline constexpr const char* kGoldenDataFolder = QUORVANE_GOLDEN_DATA_FOLDER;

// Golden Designs: one measured and one pruned branch ("alpha", then
// "alpha.vol-filter", its child), and two measured branches of one mission.
inline constexpr std::string_view kP1DesignId = "ANR-F8F99FED2B2C65F7";
inline constexpr std::string_view kP2BreakoutDesignId = "ANR-D2459E245E5D93B8";

inline std::string read_text_file(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

inline DataFolderDescription golden_description() {
  auto description = read_data_folder_description(
      read_text_file(join_path(kGoldenDataFolder, "description.json")));
  if (!description) abnormal_stop("golden description: " + description.error());
  return std::move(*description);
}

inline SealedDataFolder seal(const DataFolderDescription& description) {
  auto sealed = seal_data_folder(description);
  if (!sealed) abnormal_stop("sealing a test data folder: " + sealed.error());
  return std::move(*sealed);
}

// A temporary data folder holding `folder`.
class WrittenDataFolder {
 public:
  explicit WrittenDataFolder(const SealedDataFolder& folder) {
    if (auto written = write_data_folder(temporary_.path(), folder); !written) {
      abnormal_stop("writing a test data folder: " + written.error());
    }
  }
  const std::string& path() const { return temporary_.path(); }

 private:
  TemporaryFolder temporary_;
};

// The path of the lineage record of `design_id` in a lineage store.
inline std::vector<JsonPathStep> lineage_record_path(const JsonValue& lineage_store,
                                                     std::string_view design_id) {
  const JsonList& records = *lineage_store.if_object()->find("records")->if_list();
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (*records[i].if_object()->find("designId")->if_text() == design_id) {
      return {std::string_view("records"), i};
    }
  }
  abnormal_stop("no lineage record of " + std::string(design_id));
}

// One row of the golden responses' case list (expected/cases.txt).
struct GoldenCase {
  std::string name;
  std::string request_file;
  // The data folder it runs on: "golden", "missing", "golden-without:{path}"
  // (the golden folder less one file) or "none" (the variable left unset).
  std::string folder;
  std::string stdout_file;
};

inline std::vector<GoldenCase> golden_cases() {
  std::istringstream lines(
      read_text_file(join_path(join_path(kGoldenDataFolder, "expected"), "cases.txt")));
  std::vector<GoldenCase> cases;
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line.starts_with('#')) continue;
    std::istringstream fields(line);
    GoldenCase& c = cases.emplace_back();
    fields >> c.name >> c.request_file >> c.folder >> c.stdout_file;
  }
  return cases;
}

// A copy of the folder at `folder` without the file `relative` below it.
class FolderCopyWithout {
 public:
  FolderCopyWithout(const std::string& folder, const std::string& relative) {
    std::filesystem::copy(folder, temporary_.path(), std::filesystem::copy_options::recursive);
    if (!std::filesystem::remove(join_path(temporary_.path(), relative))) {
      abnormal_stop("no file " + relative + " to leave out of " + folder);
    }
  }
  const std::string& path() const { return temporary_.path(); }

 private:
  TemporaryFolder temporary_;
};

// The data folder of a golden case, made from the golden folder at `golden`;
// no path for "none".
class GoldenCaseFolder {
 public:
  GoldenCaseFolder(const GoldenCase& c, const std::string& golden) {
    constexpr std::string_view kWithout = "golden-without:";
    if (c.folder == "golden") {
      path_ = golden;
    } else if (c.folder == "missing") {
      path_ = join_path(missing_.path(), "absent");
    } else if (c.folder.starts_with(kWithout)) {
      path_ = without_.emplace(golden, c.folder.substr(kWithout.size())).path();
    } else if (c.folder != "none") {
      abnormal_stop("golden case " + c.name + ": unknown data folder " + c.folder);
    }
  }
  const std::optional<std::string>& path() const { return path_; }

 private:
  TemporaryFolder missing_;  // a folder in which the data folder is absent
  std::optional<FolderCopyWithout> without_;
  std::optional<std::string> path_;
};

}  // namespace quorvane::test
