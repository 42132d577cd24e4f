#include "Core/Privacy.h"

#include "Core/Format.h"

#include <array>
#include <atomic>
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

// -1 until the first probe, then 0 or 1. Read by every scanning thread at every folder, so never locked.
std::atomic<int>& cached() {
    static std::atomic<int> flag{-1};
    return flag;
}

const std::vector<std::string>& gated() {
    // Never destroyed, like every table of the engines: scans still running as the process ends read it.
    static const std::vector<std::string>& folders = *new std::vector<std::string>([] {
        std::vector<std::string> out;
        out.reserve(gatedSuffixes.size());
        for (auto suffix : gatedSuffixes)
            out.push_back(Home::url() + std::string(suffix));
        return out;
    }());
    return folders;
}

} // namespace

namespace Privacy {

bool hasFullDiskAccess() {
    if (const int known = cached().load(); known >= 0) return known == 1;
    // Threads that race here may all probe; the first answer stored wins.
    const int probed = FullDiskAccess::granted() ? 1 : 0;
    int expected = -1;
    return cached().compare_exchange_strong(expected, probed) ? probed == 1 : expected == 1;
}

bool refresh(Probe probe) {
    const bool probed = probe();
    cached().store(probed ? 1 : 0);
    return probed;
}

bool isGated(std::string_view path) {
    if (hasFullDiskAccess()) return false;
    if (path.find(".photoslibrary") != std::string_view::npos) return true;
    for (const auto& folder : gated())
        if (Path::isInside(path, folder)) return true;
    return false;
}

void setCachedForTesting(bool granted) {
    cached().store(granted ? 1 : 0);
}

} // namespace Privacy
