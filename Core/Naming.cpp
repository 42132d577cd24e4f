#include "Core/Naming.h"

namespace Naming {
Resolved resolve(const std::string& folder) { return resolve(folder, installed()); }
Resolved resolve(const std::string& folder, const std::vector<InstalledBundle>&) { return {folder, {}, {}}; }
std::string derivedDataName(const std::string& name) { return name; }
const std::vector<InstalledBundle>& installed() {
    static const std::vector<InstalledBundle> list;
    return list;
}
std::vector<InstalledBundle> listInstalled(const std::vector<std::string>&) { return {}; }
std::string prettify(std::string_view text) { return std::string(text); }
std::string lowercased(std::string_view text) { return std::string(text); }
std::string uppercased(std::string_view text) { return std::string(text); }
std::string capitalized(std::string_view text) { return std::string(text); }
} // namespace Naming
