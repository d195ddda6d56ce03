// The buffer that qzlex's output formats write into.

#include "tools/Output.h"

#include <utility>

namespace Vastrel::Qzlex {

OutputBuffer::OutputBuffer(Drain drain) : drain(std::move(drain)) { pending.reserve(2 * flushThreshold); }

void OutputBuffer::Flush() {
    if (!pending.empty()) {
        drain(pending);
        pending.clear();
    }
}

}  // namespace Vastrel::Qzlex
