/*
 * Answers nullopt for any path, without touching the file.
 */
#include "Platform/FileMetadata.h"

namespace FileMetadata {
std::optional<std::chrono::system_clock::time_point> lastUsedDate(const std::string&) {
    return std::nullopt;
}
} // namespace FileMetadata
