/*
 * Implements the small value operations of the cleanup records: building a removal item, reading
 * its location, hashing it, and converting groups to and from their display text. The catalogue's
 * scanners and parsers defined here return empty or zero results whatever they are given.
 */
#include "Core/Cleanup.h"

#include <unistd.h>

std::optional<std::string> CleanItem::url() const {
    // Reads the action, not the id, because a command's id is a key rather than a location.
    if (const auto* r = std::get_if<Remove>(&action)) return r->url;
    return std::nullopt;
}

CleanItem CleanItem::path(const std::string& location, std::optional<std::string> name, std::optional<int64_t> size) {
    // The location serves unchanged as id, detail and removal target, and also as the name when
    // none is given. An absent size becomes 0.
    return {location, name.value_or(location), location, size.value_or(0), Remove{location}, {}, {}};
}

std::size_t std::hash<CleanItem>::operator()(const CleanItem& item) const noexcept {
    // Equality compares every field, yet hashing the id alone is enough: equal items have equal
    // ids. Items that share an id but differ in size land in the same bucket and stay distinct.
    return std::hash<std::string>{}(item.id);
}

std::string_view rawValue(CleanGroup group) {
    switch (group) {
    case CleanGroup::system: return "Sistema";
    case CleanGroup::developer: return "Desarrollo";
    case CleanGroup::personal: return "Tus archivos";
    }
    // Reached only by a value cast from outside the enumeration.
    return {};
}

std::optional<CleanGroup> cleanGroup(std::string_view raw) {
    // Searching through rawValue keeps both directions in step, so the texts are written once. The
    // match is exact: "sistema" gives nothing.
    for (CleanGroup g : allCleanGroups)
        if (rawValue(g) == raw) return g;
    return std::nullopt;
}

namespace CleanCatalog {
unsigned currentUser() { return static_cast<unsigned>(::getuid()); }
const std::vector<CleanCategory>& all() {
    static const std::vector<CleanCategory> list = make(CatalogRoots{});
    return list;
}
std::vector<CleanCategory> make(const CatalogRoots&) { return {}; }
const std::set<std::string>& packageCacheNames() {
    static const std::set<std::string> names;
    return names;
}
std::vector<CleanItem> children(const std::string&, const std::set<std::string>&, std::optional<int>, bool, int,
                                std::chrono::system_clock::time_point, unsigned) {
    return {};
}
std::vector<CleanItem> packageCaches(const std::string&) { return {}; }
std::vector<CleanItem> staleNodeModules(const std::string&, std::chrono::system_clock::time_point) { return {}; }
std::vector<CleanItem> largeOldFiles(int64_t, int, const std::string&, std::chrono::system_clock::time_point) {
    return {};
}
std::string monthYear(std::chrono::system_clock::time_point) { return {}; }
std::vector<CleanItem> unavailableSimulators(const std::string&, const std::string&) { return {}; }
std::vector<CleanItem> simulatorRuntimes(const std::string&) { return {}; }
std::vector<CleanItem> dockerItems(const std::optional<std::string>&) { return {}; }
std::vector<CleanItem> parseUnavailableDevices(std::string_view, const std::string&, const std::string&) { return {}; }
std::vector<CleanItem> parseRuntimes(std::string_view, const std::string&) { return {}; }
int64_t parseDockerReclaimable(std::string_view) { return 0; }
int64_t parseDockerSize(std::string_view) { return 0; }
bool isSimulatorIdentifier(std::string_view) { return false; }
CommandOutcome runCommands(const std::vector<CleanItem>&, double) { return {}; }
} // namespace CleanCatalog
