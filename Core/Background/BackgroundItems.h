#pragma once
// The system's list of items allowed to run in the background: the current user's application entries of
// `sfltool dumpbtm`, and clearing the whole list.
#include "Core/Performance/Admin.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct BackgroundApp {
    std::string id; // the entry's "UUID"
    std::string name;
    std::optional<std::string> developer;
    std::string url; // the entry's "URL" path, rewritten onto the home folder
    std::optional<std::string> bundleID;
    bool isAllowed = false;
    std::optional<std::chrono::system_clock::time_point> lastUse;

    // Nothing exists at `url` (asked afresh each time).
    [[nodiscard]] bool isOrphan() const;
    [[nodiscard]] bool isSystem() const { return url.rfind("/System/", 0) == 0; }
    bool operator==(const BackgroundApp&) const = default;
};

namespace BackgroundItems {

inline constexpr const char* sfltool = "/usr/bin/sfltool";

// The `dumpbtm` text -> the application entries of user `uid`'s section, by name.
[[nodiscard]] std::vector<BackgroundApp> parse(std::string_view output, unsigned uid,
                                               const std::string& home);
// "yyyy-MM-dd HH:mm:ssXXXXX" (the offset in the text decides the zone); absent when it does not match.
[[nodiscard]] std::optional<std::chrono::system_clock::time_point> parseDate(std::string_view text);
// "/Users/<uid>/..." -> `home` + "/..."; any other path unchanged.
[[nodiscard]] std::string homeFix(std::string_view path, unsigned uid, const std::string& home);

// Blocking (at most 15 s): the current user's entries; empty when the tool cannot run.
[[nodiscard]] std::vector<BackgroundApp> load(const std::string& tool = sfltool);
// Blocking: clears the list (30 s), else asks for administrator rights once; true when cleared.
[[nodiscard]] bool reset(const std::string& tool = sfltool,
                         const std::string& elevator = Admin::defaultElevator);

} // namespace BackgroundItems
