#include "Core/Apps.h"

std::size_t std::hash<InstalledApp>::operator()(const InstalledApp& app) const noexcept {
    return std::hash<std::string>{}(app.url);
}

namespace AppCatalog {
std::optional<BundleInfo> readBundle(const std::string&) { return std::nullopt; }
std::optional<std::string> bundleIdentifier(const std::string&) { return std::nullopt; }
const std::vector<std::string>& searchRoots() {
    static const std::vector<std::string> roots = {"/Applications", Home::path("Applications")};
    return roots;
}
std::vector<InstalledApp> load() { return load(searchRoots()); }
std::vector<InstalledApp> load(const std::vector<std::string>&) { return {}; }
std::optional<InstalledApp> describe(const std::string& bundle) { return InstalledApp{bundle, bundle}; }
std::set<std::string> installedIdentifiers(const std::vector<std::string>&) { return {}; }
bool isInstalled(const std::string&, const std::set<std::string>&) { return false; }
std::vector<CleanItem> orphanedLeftovers() { return orphanedLeftovers(OrphanRoots{}); }
std::vector<CleanItem> orphanedLeftovers(const OrphanRoots&) { return {}; }
} // namespace AppCatalog
