/*
 * Reads a log line by line against one fixed pattern and returns up to five matching lines in a
 * single string.
 */
#include "Sanitizer.h"

#include <fstream>
#include <regex>

namespace xdriver {

std::optional<std::string> SanitizerReport(const std::string& stderrFile)
{
    static const std::regex report(
        "Sanitizer|runtime error:|Assertion .* failed|The futex facility returned");
    std::ifstream log(stderrFile);
    std::string line, found;
    int lines = 0;
    // Lines that do not match are counted too, so each number is the line's place in the log.
    for (int number = 1; std::getline(log, line) && lines < 5; ++number)
        if (std::regex_search(line, report)) {
            found += std::to_string(number) + ": " + line + "\n";
            ++lines;
        }
    if (found.empty())
        return std::nullopt;
    return found;
}

} // namespace xdriver
