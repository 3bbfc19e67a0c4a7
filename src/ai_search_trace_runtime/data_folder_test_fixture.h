// Data folders for the tests of the lineage, the trace binding and the Design
// compilation: the golden description sealed by the data-folder builder, and
// the means to write it, whole or changed, into a fresh temporary folder.
#pragma once

#include <fstream>
#include <functional>
#include <iterator>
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

}  // namespace quorvane::test
