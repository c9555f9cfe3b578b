#pragma once

#include <optional>
#include <string>

namespace xdriver {

// The first lines of what a sanitizer or a failed assertion wrote into a
// program's stderr log, or nullopt when there is none.
std::optional<std::string> SanitizerReport(const std::string& stderrFile);

} // namespace xdriver
