// What example_use prints and logs in every run, for the tests that run it.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace Vastrel::Testing {

inline const std::string exampleUseLogRecord =
    "[VL_Util::Log]: \"Example-Array\"\n"
    "{\n"
    "\t0    | 1\n"
    "\t1    | 2\n"
    "\t2    | 3\n"
    "\t3    | 4\n"
    "\t4    | 5\n"
    "}\n";

inline const std::string exampleUseOutput =
    "\033[96mHello, World!\n\033[0m"
    "Custom Log method called\n"
    "3\n"
    "PointerRecursion: 3\n"
    "Nullptr of type: [Pi]\n" +
    exampleUseLogRecord;

inline std::size_t EntriesIn(const std::filesystem::path& directory) {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(directory)) {
        ++count;
    }
    return count;
}

}  // namespace Vastrel::Testing
