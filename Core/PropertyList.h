#pragma once
// Reading property lists (XML or binary) from untrusted files: bounded in size, nesting and expansion.
#include <plist/plist.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace PropertyList {

struct Free {
    void operator()(plist_t node) const { plist_free(node); }
};
using Node = std::unique_ptr<void, Free>;

// What the parsed tree may cost: a value referenced many times counts once per reference.
inline constexpr int64_t maxExpandedBytes = 32 * 1024 * 1024;

// The root of the property list in `data`; null when it is malformed, nests too deep or expands too far.
[[nodiscard]] Node parse(std::string_view data);
// The same for a regular file of 1 to `limit` bytes. A FIFO never makes it wait; a link is followed only
// when `followLinks`.
[[nodiscard]] Node read(const std::string& path, int64_t limit, bool followLinks);

// A string node's value, read with its length (a NUL inside stays); absent for other nodes.
[[nodiscard]] std::optional<std::string> string(plist_t node);
// The string value of a dictionary's key.
[[nodiscard]] std::optional<std::string> string(plist_t dict, const char* key);
// A Boolean node's value.
[[nodiscard]] std::optional<bool> boolean(plist_t dict, const char* key);

} // namespace PropertyList
