#pragma once
// Readable names for leftover folders and bundle identifiers, after the applications that own them.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Naming {

struct Resolved {
    std::string name;
    std::optional<std::string> subtitle;
    std::optional<std::string> appURL; // the owning application bundle
    bool operator==(const Resolved&) const = default;
};

// An application found directly in an application folder.
struct InstalledBundle {
    std::string id;  // bundle identifier, lower case
    std::string url; // bundle location
    bool operator==(const InstalledBundle&) const = default;
};

// Folder name or bundle identifier -> display name, subtitle and owning application. Never fails.
// The application registry and the installed list are answered from `installed()`.
[[nodiscard]] Resolved resolve(const std::string& folder);
// The same over a given installed list (tests).
[[nodiscard]] Resolved resolve(const std::string& folder, const std::vector<InstalledBundle>& installed);

// Build-product folder name -> project name: drops a last "-" followed by at least 20 letters.
[[nodiscard]] std::string derivedDataName(const std::string& name);

// The applications directly in "/Applications" and ~/Applications, built once.
[[nodiscard]] const std::vector<InstalledBundle>& installed();
// The same walk over other roots: entries ending in ".app" with a bundle identifier, in listing order.
[[nodiscard]] std::vector<InstalledBundle> listInstalled(const std::vector<std::string>& roots);

// Spaces between camel-case words, first letter upper case ("iCloudDrive" -> "I Cloud Drive").
[[nodiscard]] std::string prettify(std::string_view text);

// Unicode-aware text helpers (full case mappings, locale-independent).
// User-perceived characters (extended grapheme clusters).
[[nodiscard]] size_t characterCount(std::string_view text);
[[nodiscard]] std::string lowercased(std::string_view text);
[[nodiscard]] std::string uppercased(std::string_view text);
// First letter of each word upper case, its other letters lower case ("aCME corp" -> "Acme Corp").
[[nodiscard]] std::string capitalized(std::string_view text);

// An application bundle's display name: its file name with every ".app" removed (the file manager's
// display name stands in as the file name).
[[nodiscard]] std::string applicationName(const std::string& url);

// Positions of `names` in the user's language order, case ignored (ICU collation); equal names keep their
// order.
[[nodiscard]] std::vector<size_t> nameOrder(const std::vector<std::string>& names);
// Sorts `items` stably in that order of `name(item)`.
template <class T, class Name> void sortByName(std::vector<T>& items, Name name) {
    std::vector<std::string> names;
    names.reserve(items.size());
    for (const auto& item : items)
        names.emplace_back(name(item));
    std::vector<T> sorted;
    sorted.reserve(items.size());
    for (size_t at : nameOrder(names))
        sorted.push_back(std::move(items[at]));
    items = std::move(sorted);
}

} // namespace Naming
