/*
 * Builds the table of cleanup categories, pairing each one's display data with a function that
 * finds its items. Building the table runs no scan; the work happens when a category's scan is
 * called, through the shared folder lister, the tool-backed scanners or the leftover search. Each
 * scan owns copies of the locations and clock it needs, so it stays usable after the roots passed
 * in are gone. The shared list is built on first use from the default locations, which are not
 * read again afterwards.
 */
#include "Core/Cleanup.h"

#include "Core/Apps.h"
#include "Core/Deleter.h"
#include "Core/Format.h"
#include "Core/Naming.h"

namespace CleanCatalog {
namespace {

using Items = std::vector<CleanItem>;

constexpr int64_t largeFileMinimum = 524'288'000; // 500 MiB
// Matches the "6 meses" shown in the category's subtitle; change both together.
constexpr int largeFileDays = 180;

// Appends without sorting again, so in a combined list the largest-first order holds only within
// each appended part.
void append(Items& to, Items more) {
    to.insert(to.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

} // namespace

const std::vector<CleanCategory>& all() {
    // Never destroyed, like every table of the engines: scans still running as the process ends read it.
    static const std::vector<CleanCategory>& list = *new std::vector<CleanCategory>(make(CatalogRoots{}));
    return list;
}

std::vector<CleanCategory> make(const CatalogRoots& roots) {
    // Holds its own copy of the home folder because the device support scan captures this helper
    // and runs after make has returned.
    const auto home = [h = roots.home](std::string_view relative) { return Path::join(h, relative); };
    // A plain listing of one home folder with the default filters.
    const auto listing = [home, now = roots.now](std::string relative) {
        // The path is fixed when the table is built, but the clock is called on each run. The
        // shared table lives as long as the process, so a time stored here would make later age
        // checks stale.
        return [path = home(relative), now] { return children(path, {}, std::nullopt, false, 0, now()); };
    };
    using G = CleanGroup;
    using C = NamedColor;
    // Only a shorthand for the captures below, which copy out of it; capturing the reference
    // itself would leave the scans pointing at roots that may be gone.
    const auto& r = roots;

    // Each row follows the field order of CleanCategory: the flag after the colour is the default
    // selection, then comes the optional caution. Rows with a caution start unselected, as does
    // every personal row. The docker row looks for its tool inside the scan, so a later
    // installation is found without rebuilding the table.
    std::vector<CleanCategory> list = {
        {"caches", G::system, "Cachés de apps", "Datos temporales que las apps vuelven a generar",
         "internaldrive.fill", C::teal, true, std::nullopt,
         [path = home("Library/Caches"), own = r.ownBundleIdentifier, now = r.now] {
             // Works on a copy, since the shared set of names is constant. Leaving those names out
             // keeps the same folders from being offered here and again under the packages
             // category.
             std::set<std::string> excluded = packageCacheNames();
             excluded.insert(own);
             return children(path, excluded, std::nullopt, false, 0, now());
         }},
        {"logs", G::system, "Registros e informes", "Logs y reportes de fallos antiguos",
         "doc.text.magnifyingglass", C::gray, true, std::nullopt, listing("Library/Logs")},
        {"temp", G::system, "Archivos temporales", "Restos de más de 3 días en carpetas temporales",
         "clock.arrow.circlepath", C::orange, true, std::nullopt,
         [own = r.temporary, shared = r.sharedTemporary, now = r.now] {
             Items items;
             // The per-user folder may be absent, and then only the shared one is listed. Both use
             // a limit of 3 days, but the shared folder also asks for the user's own entries,
             // because other accounts write there too.
             if (own) items = children(*own, {}, 3, false, 0, now());
             append(items, children(shared, {}, 3, true, 0, now()));
             return items;
         }},
        {"trash", G::system, "Papelera", "Lo que ya tiraste pero sigue ocupando sitio", "trash.fill", C::red,
         true, std::nullopt, listing(".Trash")},
        {"mail", G::system, "Adjuntos de Mail", "Copias descargadas de adjuntos abiertos", "paperclip",
         C::blue, true, std::nullopt,
         listing("Library/Containers/com.apple.mail/Data/Library/Mail Downloads")},
        {"deriveddata", G::developer, "Xcode DerivedData", "Compilaciones intermedias e índices",
         "hammer.fill", C::blue, true, std::nullopt, listing("Library/Developer/Xcode/DerivedData")},
        {"devicesupport", G::developer, "Soporte de dispositivos",
         "Símbolos de iOS/watchOS de cada versión que conectaste", "iphone.gen3", C::indigo, true,
         std::nullopt,
         [home, now = r.now] {
             Items items;
             // Each name completes a folder name: "iOS" gives "Library/Developer/Xcode/iOS
             // DeviceSupport". Results stay grouped in this platform order.
             for (const char* platform : {"iOS", "watchOS", "tvOS", "visionOS", "macOS"})
                 append(items,
                        children(home(std::string("Library/Developer/Xcode/") + platform + " DeviceSupport"),
                                 {}, std::nullopt, false, 0, now()));
             return items;
         }},
        {"simulators", G::developer, "Simuladores", "Cachés y simuladores que ya no están disponibles",
         "ipad.and.iphone", C::purple, true, std::nullopt,
         [caches = home("Library/Developer/CoreSimulator/Caches"), xcrun = r.xcrun, h = r.home, now = r.now] {
             // Two kinds of result share this row: cache entries listed from disk, then whatever
             // the simulator tool reports as unavailable. The home folder is passed along so that
             // device folders can be measured.
             Items items = children(caches, {}, std::nullopt, false, 0, now());
             append(items, unavailableSimulators(xcrun, h));
             return items;
         }},
        {"runtimes", G::developer, "Runtimes de simulador",
         "Versiones completas de iOS para el simulador (varios GB cada una)", "cpu.fill", C::purple, false,
         "Xcode volverá a descargarlas si las necesitas.",
         [xcrun = r.xcrun] { return simulatorRuntimes(xcrun); }},
        {"packages", G::developer, "Cachés de paquetes",
         "Homebrew, npm, pnpm, Yarn, pip, CocoaPods, SwiftPM, Gradle…", "shippingbox.fill", C::brown, true,
         std::nullopt, [h = r.home] { return packageCaches(h); }},
        {"archives", G::developer, "Archivos de Xcode", "Builds archivados para subir a la App Store",
         "archivebox.fill", C::cyan, false,
         "Contienen los dSYM para leer informes de fallos de versiones publicadas.",
         [path = home("Library/Developer/Xcode/Archives"), now = r.now] {
             // The flatten depth is 1 here and 0 in the other listings, because Xcode groups its
             // archives in folders by date.
             return children(path, {}, std::nullopt, false, 1, now());
         }},
        {"node_modules", G::developer, "node_modules inactivos", "Proyectos sin tocar en 30 días",
         "cube.box.fill", C::green, false, "Se recuperan con npm install.",
         [h = r.home, now = r.now] { return staleNodeModules(h, now()); }},
        {"docker", G::developer, "Docker", "Imágenes, contenedores parados y caché de build",
         "shippingbox.and.arrow.backward.fill", C::blue, false,
         "Ejecuta docker system prune -a: borra imágenes no usadas por contenedores activos.",
         [folders = r.toolFolders] { return dockerItems(Shell::which("docker", folders)); }},
        {"installers", G::personal, "Instaladores descargados", ".dmg, .pkg y .xip en Descargas",
         "arrow.down.app.fill", C::mint, false, std::nullopt,
         [path = home("Downloads"), now = r.now] {
             Items kept;
             // Filters the plain listing of the downloads folder, moving matches across in their
             // existing order, so the list stays largest first.
             for (auto& item : children(path, {}, std::nullopt, false, 0, now())) {
                 // The id of a removal item is its path, so the extension comes from there rather
                 // than from the display name. Lowercasing lets "Setup.DMG" match "dmg".
                 const std::string ext = Naming::lowercased(Path::extension(item.id));
                 if (ext == "dmg" || ext == "pkg" || ext == "xip" || ext == "mpkg")
                     kept.push_back(std::move(item));
             }
             return kept;
         }},
        {"olddownloads", G::personal, "Descargas antiguas", "Sin abrir ni modificar en 90 días",
         "tray.and.arrow.down.fill", C::yellow, false, "Revisa la lista: son tus archivos.",
         [path = home("Downloads"), now = r.now] { return children(path, {}, 90, false, 0, now()); }},
        {"largeold", G::personal, "Archivos grandes y antiguos", "Más de 500 MB y sin abrir en 6 meses",
         "doc.badge.clock.fill", C::indigo, false, "Son tus archivos: revisa uno por uno.",
         [h = r.home, now = r.now] { return largeOldFiles(largeFileMinimum, largeFileDays, h, now()); }},
        {"backups", G::personal, "Copias de iPhone/iPad", "Backups locales hechos desde Finder",
         "iphone.and.arrow.forward", C::pink, false,
         "Si borras una copia no podrás restaurar ese dispositivo desde ella.",
         listing("Library/Application Support/MobileSync/Backup")},
        {"orphans", G::personal, "Restos de apps borradas", "Datos de apps que ya no están instaladas",
         "puzzlepiece.extension.fill", C::orange, false, "Detectado por nombre: revisa antes de borrar.",
         [library = home("Library"), apps = r.applicationRoots, system = r.systemApplicationRoots] {
             AppCatalog::OrphanRoots where;
             where.library = library;
             where.applicationRoots = apps;
             where.applicationRoots.insert(where.applicationRoots.end(), system.begin(), system.end());
             return AppCatalog::orphanedLeftovers(where);
         }},
    };
    return list;
}

} // namespace CleanCatalog
