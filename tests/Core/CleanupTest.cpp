/*
 * Checks the cleanup records and the catalogue of cleanup categories. The record tests cover how a
 * CleanItem is built from a path or a command, how items compare, and how groups map to their
 * Spanish raw values. The catalogue tests first pin the fixed table of CleanCatalog::all, then
 * call CleanCatalog::make with the roots of a FakeHome and run each category's scan. The largest
 * test fills such a home with entries just inside and just outside the rules, puts fake
 * command-line tools beside them, and compares the ids found with one expected list per category.
 */
#include "Core/Cleanup.h"

#include "support/FakeHome.h"
#include "support/FakeTool.h"

#include <gtest/gtest.h>

#include <map>
#include <unistd.h>

using namespace std::chrono_literals;
using Clock = std::chrono::system_clock;
using Ids = std::vector<std::string>;

namespace {

// Id, name and size are the same for each command built here, so two of these items can differ
// just in the program and its arguments.
CleanItem command(std::string exe, std::vector<std::string> args) {
    return {"c", "c", "", 1, CleanItem::Command{std::move(exe), std::move(args)}, std::nullopt, std::nullopt};
}

} // namespace

TEST(CleanupRecords, PathFactory) {
    SKIP_UNLESS_OWN_PROCESS();
    FakeHome home;
    const std::string file = home.file("Downloads/report.pdf", 8192);
    const CleanItem measured = CleanItem::path(file);
    // The name is the last path component, the detail shortens the home folder to "~", and the
    // size is measured from the file on disk.
    const CleanItem expected{
        file,         "report.pdf", "~/Downloads/report.pdf", 8192, CleanItem::Remove{file},
        std::nullopt, std::nullopt};
    EXPECT_EQ(measured, expected);
    EXPECT_EQ(measured.url(), file);
    // The file holds 8192 bytes, so a result of 0 shows that an explicit zero is not mistaken for
    // "no size given".
    EXPECT_EQ(CleanItem::path(file, "Informe", 0).size, 0); // a given size is taken as it is
    EXPECT_EQ(CleanItem::path(file, "Informe", 0).name, "Informe");
    // A path that does not exist yields an item of size 0 rather than an error.
    EXPECT_EQ(CleanItem::path(home.path("missing")).size, 0);
    // A path outside the home folder keeps its full form as the detail. The size is passed in, so
    // the result does not depend on measuring a file that is not there.
    EXPECT_EQ(CleanItem::path("/elsewhere/x", std::nullopt, 1).detail, "/elsewhere/x");
}

TEST(CleanupRecords, EqualityAndHashCoverEveryField) {
    const CleanItem base{"/a", "a", "~/a", 1, CleanItem::Remove{"/a"}, std::nullopt, std::nullopt};
    // Each copy differs from the base in one optional field, so an equality that skipped that
    // field would fail below.
    CleanItem withSubtitle = base, withApp = base;
    withSubtitle.subtitle = "x";
    withApp.appURL = "/Applications/X.app";
    EXPECT_NE(base, withSubtitle);
    EXPECT_NE(base, withApp);
    // The order of the arguments counts: the same two words swapped make a different command.
    EXPECT_NE(command("/t", {"a", "b"}), command("/t", {"b", "a"}));
    EXPECT_NE(command("/t", {"a"}), command("/u", {"a"}));
    EXPECT_EQ(command("/t", {"a", "b"}), command("/t", {"a", "b"}));
    // Equal items have to hash alike for use in unordered containers; unequal hashes for unequal
    // items are not demanded.
    EXPECT_EQ(std::hash<CleanItem>{}(command("/t", {"a"})), std::hash<CleanItem>{}(command("/t", {"a"})));
    EXPECT_EQ(command("/t", {}).url(), std::nullopt);
    EXPECT_TRUE(command("/t", {}).isCommand());
    EXPECT_FALSE(base.isCommand());
}

TEST(CleanupRecords, GroupsAndCategoryDefaults) {
    const std::pair<CleanGroup, const char*> groups[] = {{CleanGroup::system, "Sistema"},
                                                         {CleanGroup::developer, "Desarrollo"},
                                                         {CleanGroup::personal, "Tus archivos"}};
    // Checks three things per position: the order of allCleanGroups, the raw value, and the way
    // back from raw value to group.
    for (size_t i = 0; i < std::size(groups); ++i) {
        EXPECT_EQ(allCleanGroups[i], groups[i].first);
        EXPECT_EQ(rawValue(groups[i].first), groups[i].second);
        EXPECT_EQ(cleanGroup(groups[i].second), groups[i].first);
    }
    // The lookup wants an exact match: a different case, a trailing space or an empty string gives
    // nullopt instead of the nearest group.
    for (const char* other : {"sistema", "Sistema ", "", "Tus Archivos"})
        EXPECT_EQ(cleanGroup(other), std::nullopt);
    // The trailing members are left out on purpose of the two checks below, which read their
    // default values: selected, and without a caution.
    const CleanCategory plain{"x", CleanGroup::system, "t", "s", "y", NamedColor::red};
    EXPECT_TRUE(plain.selectedByDefault);
    EXPECT_EQ(plain.caution, std::nullopt);
}

TEST(CleanCatalog, EighteenCategoriesAsTheTableGivesThem) {
    using G = CleanGroup;
    using C = NamedColor;
    const std::optional<std::string> none;
    struct Row {
        const char* id;
        G group;
        const char* title;
        const char* subtitle;
        const char* symbol;
        C color;
        bool selected;
        std::optional<std::string> caution;
    };
    // The order of the rows matters, because the catalogue is compared with them index by index.
    const Row rows[] = {
        {"caches", G::system, "Cachés de apps", "Datos temporales que las apps vuelven a generar",
         "internaldrive.fill", C::teal, true, none},
        {"logs", G::system, "Registros e informes", "Logs y reportes de fallos antiguos",
         "doc.text.magnifyingglass", C::gray, true, none},
        {"temp", G::system, "Archivos temporales", "Restos de más de 3 días en carpetas temporales",
         "clock.arrow.circlepath", C::orange, true, none},
        {"trash", G::system, "Papelera", "Lo que ya tiraste pero sigue ocupando sitio", "trash.fill", C::red,
         true, none},
        {"mail", G::system, "Adjuntos de Mail", "Copias descargadas de adjuntos abiertos", "paperclip",
         C::blue, true, none},
        {"deriveddata", G::developer, "Xcode DerivedData", "Compilaciones intermedias e índices",
         "hammer.fill", C::blue, true, none},
        {"devicesupport", G::developer, "Soporte de dispositivos",
         "Símbolos de iOS/watchOS de cada versión que conectaste", "iphone.gen3", C::indigo, true, none},
        {"simulators", G::developer, "Simuladores", "Cachés y simuladores que ya no están disponibles",
         "ipad.and.iphone", C::purple, true, none},
        {"runtimes", G::developer, "Runtimes de simulador",
         "Versiones completas de iOS para el simulador (varios GB cada una)", "cpu.fill", C::purple, false,
         "Xcode volverá a descargarlas si las necesitas."},
        {"packages", G::developer, "Cachés de paquetes",
         "Homebrew, npm, pnpm, Yarn, pip, CocoaPods, SwiftPM, Gradle…", "shippingbox.fill", C::brown, true,
         none},
        {"archives", G::developer, "Archivos de Xcode", "Builds archivados para subir a la App Store",
         "archivebox.fill", C::cyan, false,
         "Contienen los dSYM para leer informes de fallos de versiones publicadas."},
        {"node_modules", G::developer, "node_modules inactivos", "Proyectos sin tocar en 30 días",
         "cube.box.fill", C::green, false, "Se recuperan con npm install."},
        {"docker", G::developer, "Docker", "Imágenes, contenedores parados y caché de build",
         "shippingbox.and.arrow.backward.fill", C::blue, false,
         "Ejecuta docker system prune -a: borra imágenes no usadas por contenedores activos."},
        {"installers", G::personal, "Instaladores descargados", ".dmg, .pkg y .xip en Descargas",
         "arrow.down.app.fill", C::mint, false, none},
        {"olddownloads", G::personal, "Descargas antiguas", "Sin abrir ni modificar en 90 días",
         "tray.and.arrow.down.fill", C::yellow, false, "Revisa la lista: son tus archivos."},
        {"largeold", G::personal, "Archivos grandes y antiguos", "Más de 500 MB y sin abrir en 6 meses",
         "doc.badge.clock.fill", C::indigo, false, "Son tus archivos: revisa uno por uno."},
        {"backups", G::personal, "Copias de iPhone/iPad", "Backups locales hechos desde Finder",
         "iphone.and.arrow.forward", C::pink, false,
         "Si borras una copia no podrás restaurar ese dispositivo desde ella."},
        {"orphans", G::personal, "Restos de apps borradas", "Datos de apps que ya no están instaladas",
         "puzzlepiece.extension.fill", C::orange, false, "Detectado por nombre: revisa antes de borrar."},
    };
    const auto& all = CleanCatalog::all();
    // Has to stop the test on a mismatch, since the loop below indexes rows by the catalogue's
    // size.
    ASSERT_EQ(all.size(), std::size(rows));
    for (size_t i = 0; i < all.size(); ++i) {
        const auto& c = all[i];
        const auto& r = rows[i];
        EXPECT_EQ(c.id, r.id);
        EXPECT_EQ(c.group, r.group) << r.id;
        EXPECT_EQ(c.title, r.title) << r.id;
        EXPECT_EQ(c.subtitle, r.subtitle) << r.id;
        EXPECT_EQ(c.symbol, r.symbol) << r.id;
        EXPECT_EQ(c.color, r.color) << r.id;
        EXPECT_EQ(c.selectedByDefault, r.selected) << r.id;
        EXPECT_EQ(c.caution, r.caution) << r.id;
        // Asks whether a scan function is set without calling it, so the real home is not scanned
        // here.
        EXPECT_TRUE(c.scan) << r.id;
    }
    EXPECT_EQ(&CleanCatalog::all(), &all); // built once
}

TEST(CleanCatalog, EmptyHomeGivesEmptyLists) {
    SKIP_UNLESS_OWN_PROCESS();
    FakeHome home;
    // Uses make with the fixture's roots rather than all(), so each scan looks into the empty fake
    // home.
    for (const auto& category : CleanCatalog::make(home.roots()))
        EXPECT_TRUE(category.scan().empty()) << category.id;
}

TEST(CleanCatalog, EveryCategoryScansAFixtureHome) {
    SKIP_UNLESS_OWN_PROCESS();
    FakeHome home;
    const auto now = Clock::now();
    const auto old = now - 200 * 86'400s;
    // A minute beyond, or a minute short of, a category's age in days.
    const auto beyond = [now](int days) { return now - days * 86'400s - 60s; };
    // With 3 days the limit is 259,200 s: beyond(3) lies 259,260 s back and within(3) 259,140 s,
    // so the pair straddles the limit by a minute on each side.
    const auto within = [now](int days) { return now - days * 86'400s + 60s; };
    auto roots = home.roots();
    roots.temporary = home.path("tmp-own");
    roots.toolFolders = {home.path("tools")};
    // Freezes the scanners' clock at the moment the file dates are computed from. With a running
    // clock, a test slower than a minute would push the "within" files over their limits.
    roots.now = [now] { return now; };

    const std::string udid = "0A1B2C3D-4E5F-6789-ABCD-EF0123456789";
    const std::string runtime = "11111111-2222-3333-4444-555555555555";
    home.tree().write("tools/runtimes.json", "{\"" + runtime + "\": {\"sizeBytes\": 5}}");
    // Answers two requests: when the second argument is "runtime" it prints the JSON file and
    // exits, otherwise it prints the device list. The two ids come back in the expected lists as
    // "sim-" and "rt-" items.
    FakeTool xcrun(home.path("bin"), "xcrun", "{\"devices\": {\"r\": [{\"udid\": \"" + udid + "\"}]}}", 0,
                   "if [ \"$2\" = runtime ]; then cat '" + home.path("tools/runtimes.json") +
                       "'; exit 0; fi");
    // Lies in the folder named in roots.toolFolders, and its one line of output is enough for the
    // single "docker-prune" item.
    FakeTool docker(home.path("tools"), "docker", "Images\t1GB\n");

    auto p = [&](const std::string& relative) { return home.path(relative); };
    auto file = [&](const std::string& relative, int64_t size = 4096) { return home.file(relative, size); };
    file("Library/Caches/com.acme.thing/db");
    file("Library/Caches/Homebrew/bottle", 8192);
    // Every cache the package category measures stays out of the app caches; pnpm's lives elsewhere.
    for (const char* name : {"pip", "Yarn", "CocoaPods", "org.swift.swiftpm", "go-build", "pnpm"})
        file(std::string("Library/Caches/") + name + "/blob");
    // Expected in no list at all: com.acme.thing is the one entry the app caches may show.
    file("Library/Caches/app.quon.Quon/own");
    file("Library/Logs/zz.acme.tool/log");
    setDates(file("tmp-own/old"), beyond(3));
    ASSERT_EQ(::lchown(p("tmp-own/old").c_str(), 65534, 65534), 0); // the own folder is taken whoever owns it
    setDates(file("tmp-own/new"), within(3));
    setDates(file("tmp-shared/mine", 8192), beyond(3)); // larger, yet after the own folder's list
    // Old enough, but handed to another owner on the next line; in the shared folder that keeps it
    // out of the list, unlike the foreign file in tmp-own.
    setDates(file("tmp-shared/theirs"), old);
    ASSERT_EQ(::lchown(p("tmp-shared/theirs").c_str(), 65534, 65534), 0);
    setDates(file("tmp-shared/recent"), within(3));
    file(".Trash/thrown");
    file("Library/Containers/com.apple.mail/Data/Library/Mail Downloads/att.pdf");
    file("Library/Developer/Xcode/DerivedData/MyApp-abcdefghijklmnopqrstuvwxyzab/Index");
    // Five lists one after another, each largest first, never sorted as a whole.
    file("Library/Developer/Xcode/iOS DeviceSupport/17.0/Symbols");
    // Twice the size of 17.0, so it comes first in the iOS list although it is written second. The
    // later platforms grow from 12,288 to 24,576 bytes, so one sort over everything would put
    // macOS at the top.
    file("Library/Developer/Xcode/iOS DeviceSupport/16.0/Symbols", 8192);
    file("Library/Developer/Xcode/watchOS DeviceSupport/10.0/Symbols", 12288);
    file("Library/Developer/Xcode/tvOS DeviceSupport/17.0/Symbols", 16384);
    file("Library/Developer/Xcode/visionOS DeviceSupport/1.0/Symbols", 20480);
    file("Library/Developer/Xcode/macOS DeviceSupport/14.0/Symbols", 24576);
    file("Library/Developer/CoreSimulator/Caches/dyld/cache");
    // The item is the .xcarchive itself, not the date folder around it.
    file("Library/Developer/Xcode/Archives/2024-01-01/App.xcarchive/Info.plist");
    file("proj/node_modules/lib/index.js");
    // The date of package.json decides whether a project is idle: the file inside node_modules is
    // fresh, yet proj is expected and young, two minutes newer, is not.
    setDates(file("proj/package.json"), beyond(30));
    file("young/node_modules/lib/index.js");
    setDates(file("young/package.json"), within(30));
    // Expected in two lists, as an installer and as an old download. The upper-case extension
    // shows that the match ignores case.
    setDates(file("Downloads/setup.DMG"), beyond(90));
    setDates(file("Downloads/archive.zip"), within(90));
    // Freshly written, so it counts as an installer, which has no age limit, but not as an old
    // download.
    file("Downloads/tool.pkg");
    // Exactly 500 * 1024 * 1024 bytes, so a file right at the size limit has to be included.
    setDates(file("Movies2/film.mov", 524'288'000), beyond(180));
    file("Library/Application Support/MobileSync/Backup/device1/Manifest.db");
    file("Library/Application Support/zz.gone.app/data");

    // Ids are compared as ordered lists, so a right set in the wrong order fails too. Yarn stands
    // before pip although both have 4096 bytes and pip was written first.
    const std::map<std::string, Ids> expected = {
        {"caches", {p("Library/Caches/com.acme.thing")}},
        {"logs", {p("Library/Logs/zz.acme.tool")}},
        {"temp", {p("tmp-own/old"), p("tmp-shared/mine")}},
        {"trash", {p(".Trash/thrown")}},
        {"mail", {p("Library/Containers/com.apple.mail/Data/Library/Mail Downloads/att.pdf")}},
        {"deriveddata", {p("Library/Developer/Xcode/DerivedData/MyApp-abcdefghijklmnopqrstuvwxyzab")}},
        {"devicesupport",
         {p("Library/Developer/Xcode/iOS DeviceSupport/16.0"),
          p("Library/Developer/Xcode/iOS DeviceSupport/17.0"),
          p("Library/Developer/Xcode/watchOS DeviceSupport/10.0"),
          p("Library/Developer/Xcode/tvOS DeviceSupport/17.0"),
          p("Library/Developer/Xcode/visionOS DeviceSupport/1.0"),
          p("Library/Developer/Xcode/macOS DeviceSupport/14.0")}},
        {"simulators", {p("Library/Developer/CoreSimulator/Caches/dyld"), "sim-" + udid}},
        {"runtimes", {"rt-" + runtime}},
        {"packages",
         {p("Library/Caches/Homebrew"), p("Library/Caches/Yarn"), p("Library/Caches/pip"),
          p("Library/Caches/CocoaPods"), p("Library/Caches/org.swift.swiftpm"),
          p("Library/Caches/go-build")}},
        {"archives", {p("Library/Developer/Xcode/Archives/2024-01-01/App.xcarchive")}},
        {"node_modules", {p("proj/node_modules")}},
        {"docker", {"docker-prune"}},
        {"installers", {p("Downloads/setup.DMG"), p("Downloads/tool.pkg")}},
        {"olddownloads", {p("Downloads/setup.DMG")}},
        {"largeold", {p("Movies2/film.mov")}},
        {"backups", {p("Library/Application Support/MobileSync/Backup/device1")}},
        {"orphans", {p("Library/Application Support/zz.gone.app")}},
    };
    for (const auto& category : CleanCatalog::make(roots)) {
        Ids found;
        for (const auto& item : category.scan())
            found.push_back(item.id);
        // Both installers have 4096 bytes, so size gives them no order; sorted by id, setup.DMG
        // comes before tool.pkg.
        if (category.id == "installers") std::sort(found.begin(), found.end());
        // at() throws for an id the map lacks, so a category added to the catalogue fails here
        // until it gets a fixture and an entry above.
        EXPECT_EQ(found, expected.at(category.id)) << category.id;
    }
}
