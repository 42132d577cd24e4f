#pragma once
// The eight maintenance commands of the performance pane and the count of local snapshots.
#include "Core/Colors.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct MaintenanceTask {
    std::string id;     // stable key of the entry's running state and outcome
    std::string title;  // shown in the list
    std::string detail; // what the command is for
    std::string symbol; // system symbol of the icon tile
    NamedColor color = NamedColor::gray;
    bool needsAdmin = false; // run through Admin::run, else as the user with /bin/sh -c
    std::optional<std::string> caution;
    std::string command; // shell text; several commands joined with "; "
    bool operator==(const MaintenanceTask&) const = default;
};

namespace MaintenanceCatalog {

inline constexpr const char* lsregister = "/System/Library/Frameworks/CoreServices.framework/Frameworks/"
                                          "LaunchServices.framework/Support/lsregister";

// The eight entries in their order, built once.
[[nodiscard]] const std::vector<MaintenanceTask>& all();

// Lines of `tmutil listlocalsnapshots` output that name a snapshot.
[[nodiscard]] int countSnapshots(std::string_view output);
// Blocking (at most 10 s): the local snapshots of the start-up volume; 0 when the tool fails.
[[nodiscard]] int localSnapshotCount(const std::string& tmutil = "/usr/bin/tmutil");

} // namespace MaintenanceCatalog
