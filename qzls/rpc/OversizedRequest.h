#pragma once

// The answer to a message whose body was too large to read: from the first bytes of the body, which a
// client writes as `{"jsonrpc":"2.0","id":...,"method":...,"params":...}`, the request's id, so that
// the client hears that its request failed instead of waiting for an answer that cannot come.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Vastrel::Qzls {

// The error body that answers an oversized message of `size` bytes whose body starts with `head`:
// -32600 with the request's id when the head shows it, with a null id when it cannot be read there;
// nothing for a notification, a head with a top-level "method" and no "id" before "params".
std::optional<std::string> OversizedAnswer(std::string_view head, std::uint64_t size, std::uint64_t limit);

}  // namespace Vastrel::Qzls
