// The performance pane's and its pages' texts and menus, as tables of model values.
#include "Views/Performance/PerformanceTexts.h"

#include "support/PerformanceFakes.h"
#include "support/TempTree.h"

#include <gtest/gtest.h>

using namespace PerformanceTexts;
using Clock = std::chrono::system_clock;

namespace {
// The expected texts hold accents and «» quotes, so they are decoded explicitly as UTF-8.
QString q(const char* s) {
    return QString::fromUtf8(s);
}
// Takes any list whose entries have a text field, so the background and the privacy menus share
// it. An entry with empty text is a divider and becomes "—", which keeps its position visible in
// the comparisons.
std::vector<QString> texts(const auto& entries) {
    std::vector<QString> out;
    for (const auto& e : entries)
        out.push_back(e.text.isEmpty() ? QStringLiteral("—") : e.text);
    return out;
}
} // namespace

// Checks the launch items' subtitle, lines, tooltips and menus. The daemon's name and label differ
// on purpose, so each check shows which of the two a text uses: the scope line takes the label,
// the delete title the name.
TEST(PerformanceTexts, PaneTexts) {
    // The subtitle has no singular.
    const std::pair<std::vector<LaunchItem>, const char*> subtitles[] = {
        {{}, "0 ítems de inicio activos"},
        {{launchItem("/a", "a", false)}, "0 ítems de inicio activos"},
        {{launchItem("/a", "a", true, false)}, "1 ítems de inicio activos"},
        {{launchItem("/a", "a"), launchItem("/b", "b"), launchItem("/c", "c", false)},
         "2 ítems de inicio activos"},
    };
    // The count follows the enabled flag alone: the third case is enabled but not loaded and still
    // counts as 1, and in the fourth the disabled "/c" is left out, giving 2 of 3.
    for (const auto& [items, expected] : subtitles)
        EXPECT_EQ(subtitle(items), q(expected));

    LaunchItem daemon =
        launchItem("/Library/LaunchDaemons/com.x.plist", "com.x", true, true, LaunchItem::Scope::daemon);
    daemon.name = "X Helper";
    EXPECT_EQ(scopeLine(daemon), q("Sistema · com.x"));
    EXPECT_EQ(scopeLine(launchItem("/a", "com.a")), q("Tu usuario · com.a"));
    EXPECT_EQ(deleteTitle(daemon), q("¿Eliminar «X Helper»?"));
    EXPECT_EQ(launchTooltip(daemon), q("/usr/bin/com.x"));
    // Without a program the tooltip falls back to the property list's path. The daemon stays like
    // this for the menu check below, where the copy entry must be absent.
    daemon.program.clear();
    EXPECT_EQ(launchTooltip(daemon), q("/Library/LaunchDaemons/com.x.plist"));

    // Whole entries are compared, so a changed action or icon fails the test as well as a changed
    // text.
    const LaunchEntry reveal{LaunchAction::reveal, q("Mostrar en Finder"), q("folder")};
    const LaunchEntry copy{LaunchAction::copyProgram, q("Copiar ruta del programa"), q("doc.on.doc")};
    const LaunchEntry divider{LaunchAction::divider, {}, {}};
    const LaunchEntry remove{LaunchAction::remove, q("Eliminar…"), q("trash")};
    EXPECT_EQ(launchMenu(launchItem("/a", "a")), (std::vector<LaunchEntry>{reveal, copy, divider, remove}));
    EXPECT_EQ(launchMenu(daemon), (std::vector<LaunchEntry>{reveal, divider, remove})); // no program
}

// Checks the summary lines of the two page links, each as a table from model values to the
// expected text.
TEST(PerformanceTexts, Summaries) {
    TempTree tree;
    const std::string here = tree.folder("A.app");
    // Builds the apps in three runs: allowed, denied, then gone. Only the gone ones point at a
    // missing path, and they are marked allowed. For apps(2, 2, 1), items 0 and 1 are allowed, 2
    // and 3 denied and 4 is gone but allowed, so 3 of 5 count as allowed.
    auto apps = [&](int allowed, int denied, int gone) {
        std::vector<BackgroundApp> out;
        for (int i = 0; i < allowed + denied + gone; ++i)
            out.push_back(backgroundApp(std::to_string(i), "x",
                                        i < allowed + denied ? here : tree.path("gone"),
                                        i < allowed || i >= allowed + denied));
        return out;
    };
    // The loaded value has three states. Both unset and false give the neutral description, even
    // when apps are passed along with false.
    struct Background {
        bool pending;
        std::optional<bool> loaded;
        std::vector<BackgroundApp> apps;
        const char* expected;
    };
    // A pending reset outranks the rest: the last two rows give the same text with and without a
    // loaded list.
    const Background backgrounds[] = {
        {false, std::nullopt, {}, "Apps que macOS deja trabajar en segundo plano"},
        {false, false, apps(1, 0, 0), "Apps que macOS deja trabajar en segundo plano"},
        {false, true, {}, "0 de 0 permitidas"},
        {false, true, apps(2, 2, 1), "3 de 5 permitidas · 1 ya no instalada"}, // the gone one is allowed
        {false, true, apps(1, 2, 2), "3 de 5 permitidas · 2 ya no instaladas"},
        {true, true, apps(2, 2, 1), "Lista vaciada: macOS la rehace al reiniciar"},
        {true, false, {}, "Lista vaciada: macOS la rehace al reiniciar"},
    };
    for (const auto& b : backgrounds) {
        // The summary receives the number of orphans as an argument and is not asked to work it
        // out from the paths, so the test counts them here.
        int orphans = 0;
        for (const auto& a : b.apps)
            orphans += a.isOrphan();
        EXPECT_EQ(backgroundSummary(b.pending, b.loaded, b.apps, orphans), q(b.expected)) << b.expected;
    }

    // Twelve clients: three with a denied grant, two of them gone.
    std::vector<PrivacyClient> twelve;
    // Clients 0 to 2 get a denied grant, and clients 10 and 11 get no app. The two groups do not
    // overlap, so swapped counts would show up as 2 and 3 in the wrong places.
    for (int i = 0; i < 12; ++i)
        twelve.push_back(privacyClient("com.c" + std::to_string(i), {{"kTCCServiceCamera", i >= 3}},
                                       i < 10 ? std::optional<std::string>(here) : std::nullopt));
    // The same client is denied and has no app, so it must be counted in both parts of the line.
    const std::vector<PrivacyClient> one = {privacyClient("com.x", {{"kTCCServiceCamera", false}})};
    struct Privacy {
        bool access;
        std::vector<PrivacyClient> clients;
        const char* expected;
    };
    // The request for access appears only when the list is empty too. With clients present the
    // counts are shown, even if access is false.
    const Privacy privacies[] = {
        {false, {}, "Necesita Acceso total al disco"},
        {true, {}, "0 apps con permisos"},
        {true, twelve, "12 apps con permisos · 3 con permisos denegados · 2 sin app"},
        {false, one, "1 apps con permisos · 1 con permisos denegados · 1 sin app"},
    };
    for (const auto& p : privacies)
        EXPECT_EQ(privacySummary(p.access, p.clients), q(p.expected)) << p.expected;
}

// Checks how the number of snapshots changes a task's description: unknown leaves it alone, 0
// replaces it, and 1 or more puts a sentence in front, with its own singular.
TEST(PerformanceTexts, MaintenanceDetail) {
    MaintenanceTask snapshots;
    snapshots.id = "snapshots";
    snapshots.detail = "Copias.";
    // The copy differs in its id alone, so the last case proves that the id decides whether the
    // count is used.
    MaintenanceTask other = snapshots;
    other.id = "dock";
    const std::tuple<MaintenanceTask, std::optional<int>, const char*> cases[] = {
        {snapshots, std::nullopt, "Copias."},
        {snapshots, 0, "No hay instantáneas locales ahora mismo."},
        {snapshots, 1, "1 instantánea en el disco. Copias."},
        {snapshots, 4, "4 instantáneas en el disco. Copias."},
        {other, 4, "Copias."},
    };
    for (const auto& [task, count, expected] : cases)
        EXPECT_EQ(maintenanceDetail(task, count), q(expected));
}

// Checks the background rows' second line and menus. The second line has an order of precedence:
// gone first, then developer with any last use, then the path.
TEST(PerformanceTexts, BackgroundRowsAndMenus) {
    TempTree tree;
    const std::string here = tree.folder("Apps/Here.app");
    // The time is read once and handed to each call, so the last use stays exactly three days back
    // however long the test takes.
    const auto now = Clock::now();
    BackgroundApp plain = backgroundApp("1", "Here", here);
    BackgroundApp both = plain;
    both.developer = "Acme";
    both.lastUse = now - std::chrono::hours(24 * 3);
    BackgroundApp dev = plain;
    dev.developer = "Acme";
    BackgroundApp gone = backgroundApp("2", "Gone", tree.path("Apps/Gone.app"));
    gone.developer = "Acme";
    // This app has a developer too, but being gone wins over it.
    EXPECT_EQ(backgroundSubtitle(gone, now, "es_ES"), q("Ya no está instalada"));
    EXPECT_EQ(backgroundSubtitle(dev, now, "es_ES"), q("Acme"));
    EXPECT_EQ(backgroundSubtitle(both, now, "es_ES"), q("Acme · usada hace 3 días"));
    // The expected value goes through the same shortening, because the temporary folder may or may
    // not lie inside the home folder.
    EXPECT_EQ(backgroundSubtitle(plain, now, "es_ES"), QString::fromStdString(tildePath(here)));
    {
        // The home folder itself shortens to a bare "~", with no slash after it.
        const std::string home = Home::url();
        BackgroundApp inHome = backgroundApp("3", "H", home);
        EXPECT_EQ(backgroundSubtitle(inHome, now, "es_ES"), q("~"));
    }
    // The wording stays the same for 1 and for 3; only the number changes.
    EXPECT_EQ(backgroundOrphanLine(1), q("1 de una app que ya no está instalada"));
    EXPECT_EQ(backgroundOrphanLine(3), q("3 de una app que ya no está instalada"));

    // With no bundle on disk there is nothing to reveal or uninstall, so clearing the list takes
    // the place of both.
    EXPECT_EQ(texts(backgroundMenu(gone)),
              (std::vector<QString>{q("Quitar de la lista…"), q("Cambiar en Ajustes…")}));
    EXPECT_EQ(
        texts(backgroundMenu(plain)),
        (std::vector<QString>{q("Cambiar en Ajustes…"), q("Mostrar en Finder"), q("—"), q("Desinstalar…")}));
    // An installed entry under "/System/" offers no uninstalling; only where "/System" exists can it be
    // anything but gone.
    BackgroundApp system = backgroundApp("4", "S", "/System/Applications/S.app");
    if (!system.isOrphan()) {
        EXPECT_EQ(texts(backgroundMenu(system)),
                  (std::vector<QString>{q("Cambiar en Ajustes…"), q("Mostrar en Finder")}));
    }
}

// Checks which clients the filter keeps and the texts of the privacy rows, including those for
// clients that are bare paths.
TEST(PerformanceTexts, PrivacyFilterAndLines) {
    EXPECT_EQ(rawValue(Filter::all), q("Todos"));
    EXPECT_EQ(rawValue(Filter::unused), q("Denegados o sin app"));
    EXPECT_EQ(filterFromRawValue(q("Denegados o sin app")), Filter::unused);
    // The lookup is exact, so a lower-case first letter already gives no filter.
    EXPECT_EQ(filterFromRawValue(q("todos")), std::nullopt);

    // "/" serves as the app's location because it exists on the machine running the test, so these
    // clients count as having their app.
    const std::vector<PrivacyClient> clients = {
        privacyClient("com.allowed", {{"kTCCServiceCamera", true}}, "/"),
        privacyClient("com.mixed", {{"kTCCServiceCamera", true}, {"kTCCServiceMicrophone", false}}, "/"),
        privacyClient("com.orphan", {{"kTCCServiceCamera", true}}),
        privacyClient("/nonexistent/tool", {{"kTCCServiceCamera", true}}), // gone, but a path: not removable
    };
    std::vector<std::string> ids;
    for (const auto& c : visible(clients, Filter::unused))
        ids.push_back(c.client);
    // A client stays if any of its grants is denied or its app is gone. com.mixed passes by its
    // one denied grant, the last two by their missing app, and the order of the list is kept.
    EXPECT_EQ(ids, (std::vector<std::string>{"com.mixed", "com.orphan", "/nonexistent/tool"}));
    EXPECT_EQ(visible(clients, Filter::all), clients);
    // Two clients are gone, but the path client is left out, so the count is 1.
    EXPECT_EQ(removableOrphans(clients), 1);

    const std::pair<int, const char*> orphanLines[] = {{1, "1 entrada de apps que ya no están instaladas"},
                                                       {2, "2 entradas de apps que ya no están instaladas"}};
    for (const auto& [n, expected] : orphanLines)
        EXPECT_EQ(privacyOrphanLine(n), q(expected));
    EXPECT_EQ(privacyEmpty(true), q("Nada que revisar."));
    EXPECT_EQ(privacyEmpty(false), q("Quon necesita Acceso total al disco para leer los permisos."));

    // One service may appear twice in a client. The grant line lists both, while the settings
    // services hold it once.
    const auto twice =
        privacyClient("com.t", {{"kTCCServiceCamera", true}, {"kTCCServiceCamera", false}}, "/");
    EXPECT_EQ(grantLine(twice), q("Cámara · Cámara (denegado)"));
    EXPECT_EQ(settingsServices(twice).size(), 1u);
    EXPECT_EQ(privacyAlertTitle(privacyClient("com.m", {}, "/Applications/Mixed.app")),
              q("¿Quitar los permisos de «Mixed»?"));

    // The longer hint needs every grant to be denied. The second client has one allowed grant
    // beside the denied one, so it gets the short hint.
    const auto denied = privacyClient("/bin/x", {{"kTCCServiceCamera", false}});
    const auto allowed =
        privacyClient("/bin/x", {{"kTCCServiceCamera", false}, {"kTCCServiceMicrophone", true}});
    EXPECT_EQ(pathHint(allowed), q("Programa suelto: sólo se quita con − en Ajustes."));
    EXPECT_EQ(
        pathHint(denied),
        q("Programa suelto: sólo se quita con − en Ajustes. Está denegado, así que no tiene acceso a nada."));
    // A client known by its bundle identifier gets no hint at all.
    EXPECT_EQ(pathHint(clients[0]), QString());
    EXPECT_EQ(privacyTooltip(clients[0]), q("Quitar permisos"));
    EXPECT_EQ(privacyTooltip(denied), q("macOS sólo deja quitar esta entrada con el botón − de Ajustes"));
}

// Checks the order and contents of the menu for a client with an app, one without, and one that is
// a path.
TEST(PerformanceTexts, PrivacyMenus) {
    // Camera, Contacts, Calendars: sorted by code points, so the accented "Cámara" comes last.
    const auto three = privacyClient(
        "com.three",
        {{"kTCCServiceCamera", true}, {"kTCCServiceAddressBook", false}, {"kTCCServiceCalendar", true}},
        "/Applications/Three.app");
    EXPECT_EQ(texts(privacyMenu(three, false)),
              (std::vector<QString>{q("Quitar todos los permisos…"), q("Quitar sólo los denegados"),
                                    q("Cámara"), q("Contactos"), q("Calendarios"), q("—"),
                                    q("Abrir «Calendarios» en Ajustes"), q("Abrir «Contactos» en Ajustes"),
                                    q("Abrir «Cámara» en Ajustes"), q("Mostrar en Finder")}));
    // The menu runs: 0 remove all, 1 remove denied, 2 to 4 single permissions in grant order, 5
    // divider, 6 to 8 settings sorted by name, 9 reveal. Entry 1 must carry just the denied
    // service, and entry 6 is Calendars, not the first grant.
    const auto entries = privacyMenu(three, false);
    EXPECT_EQ(entries[1].services,
              (std::vector<PrivacyService>{PrivacyService::named("kTCCServiceAddressBook")}));
    EXPECT_EQ(entries[2].action, PrivacyAction::removeOne);
    EXPECT_EQ(entries[6].services[0].pane, std::optional<std::string>("Privacy_Calendars"));

    // All denied: no "sólo los denegados"; a single grant: no single-permission entries.
    const auto allDenied = privacyClient("com.d", {{"kTCCServiceCamera", false}});
    // This client has no app either, so the entry that shows it in Finder is missing.
    EXPECT_EQ(
        texts(privacyMenu(allDenied, false)),
        (std::vector<QString>{q("Quitar todos los permisos…"), q("—"), q("Abrir «Cámara» en Ajustes")}));

    // A path client: no removals and no divider; settings entries say where to remove; copy; reveal the
    // program only when it exists, then the bundle it lies in.
    const auto path = privacyClient("/Applications/T.app/Contents/MacOS/t", {{"kTCCServiceCamera", true}},
                                    "/Applications/T.app");
    // The second argument says whether the program exists; the menu takes it as given. The two
    // reveal entries read the same, so the checks after this one tell them apart by their action.
    EXPECT_EQ(texts(privacyMenu(path, true)),
              (std::vector<QString>{q("Quitar en Ajustes («Cámara»)…"), q("Copiar ruta"),
                                    q("Mostrar en Finder"), q("Mostrar en Finder")}));
    EXPECT_EQ(privacyMenu(path, true)[2].action, PrivacyAction::revealProgram);
    EXPECT_EQ(privacyMenu(path, true)[3].action, PrivacyAction::revealApp);
    // With neither a program nor a bundle, both reveal entries go, and copying the path remains.
    auto loose = path;
    loose.appURL.reset();
    EXPECT_EQ(texts(privacyMenu(loose, false)),
              (std::vector<QString>{q("Quitar en Ajustes («Cámara»)…"), q("Copiar ruta")}));
}
