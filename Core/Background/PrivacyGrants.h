#pragma once
// Privacy permissions: the two privacy databases read-only, grouped by client, and removing permissions
// with tccutil (through a temporary stub application when the client's application is gone).
#include "Core/Cleanup.h"
#include "Core/Format.h"
#include "Core/Naming.h"
#include "Core/Performance/Admin.h"
#include "Core/Performance/Maintenance.h"
#include "Platform/Workspace.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct PrivacyService {
    std::string key;                 // as the database stores it ("kTCCServiceCamera")
    std::string name;                // Spanish display name
    std::optional<std::string> pane; // settings anchor; absent outside the catalogue
    bool operator==(const PrivacyService&) const = default;

    // The catalogue row of `key`; any other key is named by itself less "kTCCService", without anchor.
    [[nodiscard]] static PrivacyService named(const std::string& key);
};

struct PrivacyClient {
    struct Grant {
        PrivacyService service;
        bool allowed = false;
        bool operator==(const Grant&) const = default;
    };

    std::string client; // bundle identifier, or a program's absolute path
    bool isPath = false;
    std::vector<Grant> grants; // in the order first read, without equal duplicates
    std::optional<std::string> appURL;

    [[nodiscard]] const std::string& id() const { return client; }
    // The application's name without ".app", else a path's last component, else the identifier.
    [[nodiscard]] std::string name() const;
    // No application, and a bundle identifier or a path where nothing exists (asked afresh each time).
    [[nodiscard]] bool isOrphan() const;
    [[nodiscard]] std::vector<Grant> denied() const;
    [[nodiscard]] bool canReset() const { return !isPath; }
    bool operator==(const PrivacyClient&) const = default;
};

namespace PrivacyGrants {

// Texts longer than this in a database row are not a service or a client; the row is skipped.
inline constexpr size_t maxTextBytes = 4096;

struct Locations {
    // The user's database, then the system's.
    std::vector<std::string> databases = {Home::path("Library/Application Support/com.apple.TCC/TCC.db"),
                                          "/Library/Application Support/com.apple.TCC/TCC.db"};
    // The program never lists its own permissions.
    std::optional<std::string> ownIdentifier = std::string(CleanCatalog::ownBundleIdentifier);
    // The application registry for bundle identifiers; absent: Naming::installed().
    std::optional<std::vector<Naming::InstalledBundle>> registry;
};

// Blocking: every client of both databases, by name. A database that cannot be read gives nothing; rows
// with a missing or mistyped column, a NUL or an oversized text are skipped.
[[nodiscard]] std::vector<PrivacyClient> load(const Locations& where = {});
// The application bundle a program path lies in (or is), when something exists there.
[[nodiscard]] std::optional<std::string> appContaining(const std::string& path);

// A bundle identifier's shape: letters, digits, ".", "-" and "_", beginning with a letter or digit, no "..".
// Only such a client becomes a folder name, a tool argument or a property-list value.
[[nodiscard]] bool isBundleIdentifier(std::string_view text);

struct ResetTools {
    std::string tccutil = "/usr/bin/tccutil";
    std::string codesign = "/usr/bin/codesign";
    std::string lsregister = MaintenanceCatalog::lsregister;
    std::string elevator = Admin::defaultElevator;
    // Holds the stub application while a reset runs; nothing else lives there.
    std::string stubFolder =
        Home::path("Library/Caches/" + std::string(CleanCatalog::ownBundleIdentifier) + "/tcc-stub");
    // Whether the system resolves an identifier to an application; asked up to `waitRounds` times, 0.1 s
    // apart, after the stub is registered.
    std::function<bool(const std::string&)> resolves;
    int waitRounds = 30;
};

// Blocking: removes the client's permissions for `services` with tccutil, the failed ones in one
// administrator request; true when every removal succeeded. A path client, or a client or service of the
// wrong shape, gives false (the malformed ones never reach a command). Resets that need a stub take turns.
[[nodiscard]] bool reset(const PrivacyClient& client, const std::vector<PrivacyService>& services,
                         const ResetTools& tools = {});

// Opens the privacy settings, at `pane` when given (an anchor of letters, digits, "_", "-", "."; any
// other text opens nothing). The outcome is ignored.
void openSettings(const std::optional<std::string>& pane,
                  const std::string& handler = Workspace::defaultHandler);

} // namespace PrivacyGrants
