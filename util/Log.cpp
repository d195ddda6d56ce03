#include "util/Log.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <fstream>
#include <iostream>
#include <string>

namespace Vastrel::Util::Internal {

namespace {

// Opened before main by logInitInstance, which is defined directly after it; only WriteToLog writes.
std::ofstream log;

// The executable's absolute path, or "LOG" when /proc/self/exe cannot be read.
std::string GetProcessName() {
    std::array<char, 4096> buffer{};
    const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length == -1) {
        return "LOG";
    }
    return {buffer.data(), static_cast<std::size_t>(length)};
}

bool IsOpen(int descriptor) { return fcntl(descriptor, F_GETFD) != -1 || errno != EBADF; }

// A program started with descriptor 0, 1 or 2 closed would get that number for its log file, and
// console output would land in the log. /dev/null takes each closed one first.
bool OpenStandardDescriptors() {
    for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor) {
        if (IsOpen(descriptor)) {
            continue;
        }
        // Every lower descriptor is open by now, so open() returns exactly this one.
        if (open("/dev/null", O_RDWR) != descriptor) {
            return false;
        }
    }
    return true;
}

class LogInitalizer {
public:
    LogInitalizer() {
        // Without standard descriptors in place the log stays closed rather than catch console output.
        if (OpenStandardDescriptors()) {
            log.open(GetProcessName() + ".log", std::ios::out);
        }
    }
};

const LogInitalizer logInitInstance;

}  // namespace

void WriteToConsole(const char* text) { std::cout << text << std::flush; }

void WriteToLog(const char* text) { log << text << std::flush; }

}  // namespace Vastrel::Util::Internal
