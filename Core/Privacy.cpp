#include "Core/Privacy.h"

#include "Core/Deleter.h"
#include "Core/Format.h"

#include <array>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr std::array<std::string_view, 23> gatedSuffixes{
    "/Desktop",
    "/Documents",
    "/Downloads",
    "/Music",
    "/.Trash",
    "/Library/Containers",
    "/Library/Group Containers",
    "/Library/Mail",
    "/Library/Messages",
    "/Library/Safari",
    "/Library/Calendars",
    "/Library/Reminders",
    "/Library/HomeKit",
    "/Library/Mobile Documents",
    "/Library/CloudStorage",
    "/Library/Suggestions",
    "/Library/Application Support/AddressBook",
    "/Library/Application Support/MobileSync",
    "/Library/Application Support/CallHistoryDB",
    "/Library/Application Support/com.apple.TCC",
    "/Library/Application Support/Knowledge",
    "/Library/Biome",
    "/Library/Metadata/CoreSpotlight",
};

std::mutex& lock() {
    static std::mutex m;
    return m;
}

std::optional<bool>& cached() {
    static std::optional<bool> flag;
    return flag;
}

const std::vector<std::string>& gated() {
    static const std::vector<std::string> folders = [] {
        std::vector<std::string> out;
        out.reserve(gatedSuffixes.size());
        for (auto suffix : gatedSuffixes)
            out.push_back(Home::url() + std::string(suffix));
        return out;
    }();
    return folders;
}

} // namespace

namespace Privacy {

bool hasFullDiskAccess() {
    {
        std::lock_guard guard(lock());
        if (cached()) return *cached();
    }
    // The probe runs outside the lock; the first answer stored wins.
    const bool probed = Permissions::hasFullDiskAccess();
    std::lock_guard guard(lock());
    if (!cached()) cached() = probed;
    return *cached();
}

bool refresh() {
    const bool probed = Permissions::hasFullDiskAccess();
    std::lock_guard guard(lock());
    cached() = probed;
    return probed;
}

bool isGated(std::string_view path) {
    if (hasFullDiskAccess()) return false;
    if (path.find(".photoslibrary") != std::string_view::npos) return true;
    for (const auto& folder : gated()) {
        if (path == folder) return true;
        if (path.size() > folder.size() && path.substr(0, folder.size()) == folder &&
            path[folder.size()] == '/')
            return true;
    }
    return false;
}

void setCachedForTesting(bool granted) {
    std::lock_guard guard(lock());
    cached() = granted;
}

} // namespace Privacy
