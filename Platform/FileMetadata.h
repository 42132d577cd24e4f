#pragma once
// The system's metadata index of files (last-used dates). Linux keeps no such record: answers absent.
#include <chrono>
#include <optional>
#include <string>

namespace FileMetadata {
// When the item was last opened, as the metadata index records it.
[[nodiscard]] std::optional<std::chrono::system_clock::time_point> lastUsedDate(const std::string& path);
} // namespace FileMetadata
