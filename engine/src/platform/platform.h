// The operating-system services the system uses. Everything that touches the
// process, the processor count or the file system goes through this module so
// that the rest of the code stays portable and testable.
#pragma once

#include <cstddef>
#include <string_view>

namespace quorvane {

// Ends the process after a broken invariant or a failed write of the response:
// writes `diagnostic` and a newline to standard error and exits with status 101.
[[noreturn]] void abnormal_stop(std::string_view diagnostic);

// The number of logical processors the platform reports; 1 when it cannot tell.
std::size_t logical_processor_count();

}  // namespace quorvane
