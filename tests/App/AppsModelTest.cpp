// The installed-apps model against a fake catalogue and size measurement.
#include "App/Models/AppsModel.h"
#include "App/Models/AppState.h"
#include "App/Models/Services.h"
#include "support/AppBundle.h"
#include "support/CleanFakes.h"
#include "support/FakeHome.h"
#include "support/QtWait.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <atomic>
#include <climits>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <mutex>
#include <set>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::system_clock;
using Names = std::vector<std::string>;

// The name is the last path component with its extension, so "/Applications/A.app" gives "A.app".
// A url without a slash is used whole, because npos + 1 wraps to 0. The size and bundle identifier
// keep their defaults.
InstalledApp app(const std::string& url, std::optional<Clock::time_point> lastUsed = std::nullopt) {
    InstalledApp a;
    a.url = url;
    a.name = url.substr(url.find_last_of('/') + 1);
    a.lastUsed = lastUsed;
    return a;
}

// Keeps the order of the list, so comparing two results also compares the order of the
// applications.
std::vector<std::string> urls(const std::vector<InstalledApp>& apps) {
    std::vector<std::string> result;
    for (const auto& a : apps)
        result.push_back(a.url);
    return result;
}

// State shared by the test and the fake engines. The test opens gates that the engines are blocked
// on, so the engine calls run off the test's thread and take the mutex for every access.
struct Catalogue {
    std::mutex mutex;
    std::vector<InstalledApp> apps;
    int loads = 0;
    std::shared_ptr<Gate> loadGate;
    std::vector<std::string> measured;        // in call order
    // A null entry, or an index past the end, lets that measurement answer without being held.
    std::vector<std::shared_ptr<Gate>> gates; // gate of the n-th measurement
    std::vector<int64_t> sizes;               // answer of the n-th measurement (default 1000 + n)
    // Measurements begun and not yet answered, and the highest value that count has reached. Two
    // overlapping measurements would leave mostAtOnce at 2.
    int running = 0, mostAtOnce = 0;
};

// Both closures hold the shared pointer, so the catalogue outlives the model and any call still
// blocked when a test ends. Engines not set here keep their defaults.
AppsModel::Engines engines(std::shared_ptr<Catalogue> c) {
    AppsModel::Engines e;
    e.load = [c] {
        std::shared_ptr<Gate> gate;
        {
            std::lock_guard lock(c->mutex);
            ++c->loads;
            // The gate is copied under the lock and waited on after the lock is released. Waiting
            // with the mutex held would block other engine calls that need the same mutex.
            gate = c->loadGate;
        }
        if (gate) gate->wait();
        // The list is read after the gate opens, so a held load returns what the catalogue
        // contains at release, not what it contained when called.
        std::lock_guard lock(c->mutex);
        return c->apps;
    };
    e.measure = [c](const std::string& url) {
        std::shared_ptr<Gate> gate;
        int64_t size;
        {
            std::lock_guard lock(c->mutex);
            // The position in call order picks both the gate and the answer before any waiting. A
            // measurement released late therefore still returns its own number: with no sizes
            // given, the first call answers 1000 and the third 1002, whichever finishes first.
            const auto n = c->measured.size();
            c->measured.push_back(url);
            gate = n < c->gates.size() ? c->gates[n] : nullptr;
            size = n < c->sizes.size() ? c->sizes[n] : int64_t(1000 + n);
            // Counted before the gate, so a measurement that is being held also counts as running.
            c->mostAtOnce = std::max(c->mostAtOnce, ++c->running);
        }
        if (gate) gate->wait();
        std::lock_guard lock(c->mutex);
        --c->running;
        return size;
    };
    return e;
}

} // namespace

TEST(AppsModel, SortTextsAndInitialState) {
    // The row order is checked as well as the texts, because allSorts is compared index by index.
    const std::pair<AppsModel::Sort, const char*> rows[] = {{AppsModel::Sort::name, "Nombre"},
                                                            {AppsModel::Sort::size, "Tamaño"},
                                                            {AppsModel::Sort::lastUsed, "Último uso"}};
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        EXPECT_EQ(AppsModel::allSorts[i], rows[i].first);
        EXPECT_EQ(AppsModel::rawValue(rows[i].first), QString::fromUtf8(rows[i].second));
        EXPECT_EQ(AppsModel::sortFromRawValue(QString::fromUtf8(rows[i].second)), rows[i].first);
    }
    // The lookup is case-sensitive, and an unknown text gives no value instead of a default sort.
    EXPECT_EQ(AppsModel::sortFromRawValue(QStringLiteral("nombre")), std::nullopt);

    // Built directly from engines, without an AppState, so app() is null.
    AppsModel model(engines(std::make_shared<Catalogue>()));
    EXPECT_EQ(model.app(), nullptr);
    EXPECT_TRUE(model.apps().empty());
    EXPECT_FALSE(model.isLoading());
    EXPECT_EQ(model.sort(), AppsModel::Sort::size);
    EXPECT_FALSE(model.sizesLoaded());
    EXPECT_TRUE(model.unused().empty());

    QSignalSpy sort(&model, &AppsModel::sortChanged);
    QSignalSpy query(&model, &AppsModel::queryChanged);
    // Size is already the sort and the query is already empty, so neither setter may signal. Only
    // the real changes further down bring each count to 1.
    model.setSort(AppsModel::Sort::size);
    model.setQuery(QString());
    EXPECT_EQ(sort.count(), 0);
    EXPECT_EQ(query.count(), 0);
    model.setSort(AppsModel::Sort::name);
    model.setQuery(QStringLiteral("Fo"));
    EXPECT_EQ(sort.count(), 1);
    EXPECT_EQ(query.count(), 1);
}

TEST(AppsModel, LoadPublishesTheCatalogueThenMeasuresOneAfterAnother) {
    auto c = std::make_shared<Catalogue>();
    c->apps = {app("/Applications/A.app"), app("/Applications/B.app"), app("/Applications/C.app")};
    // While this gate is closed the load cannot finish, which makes the loading state observable
    // without a race.
    c->loadGate = std::make_shared<Gate>();
    AppsModel model(engines(c));
    model.load();
    EXPECT_TRUE(model.isLoading());
    EXPECT_FALSE(model.sizesLoaded());
    model.load(); // already loading
    c->loadGate->open();
    ASSERT_TRUE(waitUntil([&] { return !model.isLoading(); }));
    // The list is published when loading ends and does not wait for sizes. Those are filled in
    // afterwards, and sizesLoaded turns true once the last one is in.
    EXPECT_EQ(urls(model.apps()), urls(c->apps));
    ASSERT_TRUE(waitUntil([&] { return model.sizesLoaded(); }));
    EXPECT_EQ(c->loads, 1);
    // The measurements follow catalogue order, and the next line shows that no two of them
    // overlapped.
    EXPECT_EQ(c->measured, urls(c->apps));
    EXPECT_EQ(c->mostAtOnce, 1);
    // No sizes were set in the catalogue, so the three answers are 1000, 1001 and 1002. Finding
    // them in this order shows each one went to the application it was measured for.
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(model.apps()[i].size, int64_t(1000 + i));

    model.load(); // the list is not empty: nothing happens
    // Gives a wrongly started load time to reach the fake before the counter is read again.
    spin(20);
    EXPECT_EQ(c->loads, 1);
    EXPECT_TRUE(model.sizesLoaded());
}

TEST(AppsModel, AnEmptyCatalogueEndsAtOnceAndLoadsAgainLater) {
    auto c = std::make_shared<Catalogue>();
    AppsModel model(engines(c));
    model.load();
    // With nothing to measure, sizesLoaded still turns true; otherwise anything waiting for the
    // sizes of an empty catalogue would wait forever.
    ASSERT_TRUE(waitUntil([&] { return model.sizesLoaded(); }));
    EXPECT_FALSE(model.isLoading());
    EXPECT_TRUE(model.apps().empty());
    model.load();
    // An empty list does not block another load() the way a filled one does. The counter rises as
    // soon as the fake is entered, so the end of loading is awaited too.
    ASSERT_TRUE(waitUntil([&] { return c->loads == 2 && !model.isLoading(); }));
}

TEST(AppsModel, ANewerLoadDropsTheOlderLoadsSizes) {
    auto c = std::make_shared<Catalogue>();
    c->apps = {app("/Applications/A.app"), app("/Applications/B.app")};
    auto oldA = std::make_shared<Gate>();
    auto newB = std::make_shared<Gate>();
    // Gates and sizes go by call order over both loads. Call 0 is the old load's A, held,
    // answering 111; call 1 is the new load's A, answering 222 at once; call 2 is the new load's
    // B, held, answering 333.
    c->gates = {oldA, nullptr, newB};
    c->sizes = {111, 222, 333};
    AppsModel model(engines(c));
    model.load();
    // The old load must have taken call 0 before the new one starts, or the gates and sizes would
    // go to the wrong measurements.
    ASSERT_TRUE(waitUntil([&] { return c->measured.size() == 1; }));

    // Emptying the list is what lets the next load() start, since load() does nothing while
    // applications are listed.
    model.setApps({}); // what a new analysis does
    model.load();
    // The third call is the new load's B, which is measured after its A has answered, so A already
    // shows 222.
    ASSERT_TRUE(waitUntil([&] { return c->measured.size() == 3; }));
    EXPECT_EQ(model.apps()[0].size, 222);
    oldA->open();
    // Time for the old answer of 111 to arrive; if it were applied, A would change from 222.
    spin(50);
    EXPECT_EQ(model.apps()[0].size, 222); // the older loop's answer is dropped...
    EXPECT_FALSE(model.sizesLoaded());    // ...and it does not end the newer one
    newB->open();
    ASSERT_TRUE(waitUntil([&] { return model.sizesLoaded(); }));
    EXPECT_EQ(model.apps()[1].size, 333);
    // A fourth call would mean that the old loop went on to measure its own B after its answer for
    // A was dropped.
    EXPECT_EQ(c->measured.size(), 3u);
}

TEST(AppsModel, UnusedTable) {
    const auto now = Clock::time_point(1'700'000'000s);
    // 7,776,000 seconds are 90 days of 86,400 seconds.
    const auto limit = now - 7'776'000s;
    auto c = std::make_shared<Catalogue>();
    // An application without a date counts as unused, and one used exactly 90 days ago does not,
    // while one second more is enough. Paths beginning with "/System" are left out whatever their
    // date, and "/SystemTools" falls under that prefix too. "System" later in the path makes no
    // difference.
    c->apps = {
        app("/Applications/Never.app"),
        app("/Applications/Exactly90.app", limit),
        app("/Applications/Older.app", limit - 1s),
        app("/Applications/Recent.app", now - 24h),
        app("/System/Applications/Old.app"),
        app("/SystemTools/Old.app", limit - 100s),
        app("/Users/u/Applications/System.app", limit - 1s),
    };
    auto e = engines(c);
    // A fixed clock keeps the 90-day limit exact to the second; with a moving one, the entry lying
    // right on the limit would slip past it.
    e.now = [now] { return now; };
    AppsModel model(e);
    model.load();
    // Waiting for the list is enough here, because being unused depends on the date and path and
    // not on the size.
    ASSERT_TRUE(waitUntil([&] { return !model.isLoading(); }));
    EXPECT_EQ(urls(model.unused()),
              (std::vector<std::string>{"/Applications/Never.app", "/Applications/Older.app",
                                        "/Users/u/Applications/System.app"}));
}

TEST(AppsModel, EndToEndOnAFixtureHome) {
    SKIP_UNLESS_OWN_PROCESS();
    FakeHome home;
    AppBundle{.identifier = "com.example.zeta", .bundleName = "Zeta"}.writeAt(
        home.path("Applications/Zeta.app"));
    AppBundle{.identifier = "com.example.alfa", .bundleName = "Alfa"}.writeAt(
        home.path("Applications/Alfa.app"));
    // Gives Alfa a known minimum of 65,536 bytes. The measured size may be larger, as the bundle
    // holds other files too, so it is compared with a lower bound.
    home.file("Applications/Alfa.app/Contents/MacOS/Alfa", 64 * 1024);
    // 200 days lie well beyond the 90-day limit, which makes Zeta the only unused application.
    setDates(home.path("Applications/Zeta.app"), Clock::now() - 24h * 200);
    // Only the load engine is replaced, to keep the search inside the fixture. Measuring and the
    // clock stay at the defaults of Engines, so the size below is a real one.
    AppsModel::Engines e;
    // The path is computed here and stored in the closure, so the load itself never touches the
    // fixture object.
    e.load = [roots = std::vector<std::string>{home.path("Applications")}] {
        return AppCatalog::load(roots);
    };
    AppsModel model(e);
    model.load();
    ASSERT_TRUE(waitUntil([&] { return model.sizesLoaded(); }, 20000));
    ASSERT_EQ(model.apps().size(), 2u);
    // Zeta was written first but comes second, so the order is not that of creation. The names
    // carry no ".app", unlike those made by app().
    EXPECT_EQ(model.apps()[0].name, "Alfa");
    EXPECT_EQ(model.apps()[1].name, "Zeta");
    // Stops the test when no size was stored, since the next line dereferences the optional.
    ASSERT_TRUE(model.apps()[0].size);
    EXPECT_GE(*model.apps()[0].size, 64 * 1024);
    EXPECT_EQ(urls(model.unused()), std::vector<std::string>{home.path("Applications/Zeta.app")});
}

namespace {

// An empty size stands for an application that has not been measured yet, which is different from
// a measured size of 0.
InstalledApp sized(const std::string& url, std::optional<int64_t> size, std::optional<std::string> id = {}) {
    InstalledApp a = app(url);
    a.size = size;
    a.bundleID = std::move(id);
    return a;
}

std::vector<std::string> ids(const std::vector<CleanItem>& rows) {
    std::vector<std::string> out;
    for (const auto& row : rows)
        out.push_back(row.id);
    return out;
}

std::vector<std::string> urlsOf(const std::vector<DeletionEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries)
        out.push_back(e.url);
    return out;
}

// Fake leftover search, running applications, deleter and file system for uninstalling. Everything is
// touched on the main thread except `leftovers` and `remove`, which take the lock.
struct World {
    std::mutex mutex;
    std::map<std::string, std::vector<CleanItem>> leftovers;  // by bundle path
    // A bundle without an entry here is searched without being held.
    std::map<std::string, std::shared_ptr<Gate>> searchGates; // hold a bundle's search
    std::vector<std::string> searches;                        // bundle paths, in call order
    // A bundle path missing from this map counts as not running. With the value 3, the third check
    // is the first to report that the application has quit.
    std::map<std::string, int> quitsAtCheck;                  // running applications: INT_MAX never
    std::map<std::string, int> checks, terminations;          // per bundle path
    std::vector<std::vector<DeletionEntry>> removals;         // each batch handed to the deleter
    std::set<std::string> refused;                            // paths the deleter fails on
    std::set<std::string> present;                            // what exists on the fake disk
};

// Builds an AppState whose services are fakes around a shared World, so that results reach the
// toast as well as the model. The state owns the model, and the raw pointer is valid only as long
// as the state lives. The closures share ownership of the World, so a late call still finds it.
struct Harness {
    std::shared_ptr<World> world = std::make_shared<World>();
    std::unique_ptr<AppState> state;
    AppsModel* model = nullptr;

    explicit Harness(std::chrono::milliseconds quitInterval = std::chrono::milliseconds(5)) {
        AppStateServices services;
        services.disk = [] { return DiskInfo{1000, 100}; };
        services.refreshAccess = [] { return true; };
        services.clean.categories = {};
        // The catalogue is empty because install() puts the applications straight into the model.
        services.apps.load = [] { return std::vector<InstalledApp>{}; };
        services.apps.measure = [](const std::string&) { return int64_t(0); };
        services.apps.quitInterval = quitInterval;
        // The closures capture this local copy. Naming the member instead would capture the
        // harness pointer and would not keep the World alive.
        auto w = world;
        services.apps.leftovers = [w](const InstalledApp& a) {
            std::shared_ptr<Gate> gate;
            {
                std::lock_guard lock(w->mutex);
                w->searches.push_back(a.url);
                // Uses find so that a bundle without a gate does not get a null entry added to the
                // map.
                if (auto g = w->searchGates.find(a.url); g != w->searchGates.end()) gate = g->second;
            }
            if (gate) gate->wait();
            std::lock_guard lock(w->mutex);
            // Read after the gate, so a held search returns the rows present when it is released.
            // A bundle without rows, such as Notes, gets an empty list.
            return w->leftovers[a.url];
        };
        services.apps.runningInstance =
            [w](const InstalledApp& a) -> std::optional<AppsModel::RunningInstance> {
            if (!w->quitsAtCheck.contains(a.url)) return std::nullopt;
            // The first callback asks the application to quit and the second reports whether it
            // has. Each query counts as a check: with quitsAtCheck at 3 the answers are false,
            // false, true. INT_MAX is out of reach, and 0 is met at the very next check.
            return AppsModel::RunningInstance{
                [w, url = a.url] { ++w->terminations[url]; },
                [w, url = a.url] { return ++w->checks[url] >= w->quitsAtCheck[url]; }};
        };
        services.apps.remove = [w](const std::vector<DeletionEntry>& entries) {
            std::lock_guard lock(w->mutex);
            w->removals.push_back(entries);
            DeletionResult result;
            for (const auto& e : entries) {
                // A refused path stays on the fake disk, is reported as failed and adds nothing to
                // the freed bytes. The rest of the batch is still processed.
                if (w->refused.contains(e.url)) {
                    result.failed.emplace_back(e.url, "Permiso de administrador denegado");
                    continue;
                }
                w->present.erase(e.url);
                result.deleted.push_back(e.url);
                result.freed += e.size;
            }
            return result;
        };
        // Paths enter the set in install() and leave it in the fake deleter, so after a removal
        // this answers from what was really deleted.
        services.apps.exists = [w](const std::string& path) {
            std::lock_guard lock(w->mutex);
            return w->present.contains(path);
        };
        state = std::make_unique<AppState>(services);
        model = state->apps();
    }

    // Writer (measured), Reader (not measured) and Notes, on the fake disk with their leftovers.
    void install() {
        // Setting the list directly skips loading and measuring, so Reader keeps its missing size
        // throughout a test.
        model->setApps({sized("/Applications/Writer.app", 40'000),
                        sized("/Applications/Reader.app", std::nullopt),
                        sized("/Applications/Notes.app", 1)});
        std::lock_guard lock(world->mutex);
        world->leftovers["/Applications/Writer.app"] = {fileItem("/L/Caches/writer", 300),
                                                        fileItem("/L/Logs/writer", 20)};
        world->leftovers["/Applications/Reader.app"] = {fileItem("/L/Caches/reader", 7)};
        for (const char* p :
             {"/Applications/Writer.app", "/Applications/Reader.app", "/Applications/Notes.app",
              "/L/Caches/writer", "/L/Logs/writer", "/L/Caches/reader"})
            world->present.insert(p);
    }

    // select() turns leftoversLoading on before it returns, so the wait cannot pass before the
    // search has begun. A failed assertion here leaves only this helper, and the calling test goes
    // on.
    void selectAndWait(const std::string& url) {
        model->select(url);
        ASSERT_TRUE(waitUntil([&] { return !model->leftoversLoading(); }));
    }

    // The deleter appends to the list under the same lock, so the count can be read while an
    // uninstall is running.
    std::size_t removals() {
        std::lock_guard lock(world->mutex);
        return world->removals.size();
    }
};

} // namespace

TEST(AppsModel, VisibleFiltersByNameOrIdentifierAndSortsStably) {
    const auto now = Clock::time_point(1'700'000'000s);
    auto c = std::make_shared<Catalogue>();
    AppsModel model(engines(c));
    auto a = [&](const char* name, std::optional<int64_t> size, std::optional<Clock::time_point> used,
                 std::optional<std::string> id) {
        // The name is then set without ".app". With the extension left in, the query "a" would
        // match every application.
        InstalledApp x = sized(std::string("/Applications/") + name + ".app", size, std::move(id));
        x.name = name;
        x.lastUsed = used;
        return x;
    };
    model.setApps(
        {a("Alfa", 10, now - 1h, "zz.one.alfa"), a("Beta", std::nullopt, std::nullopt, std::nullopt),
         a("Big Writer", 10, now - 5h, "zz.acme.writer"), a("Delta", 99, std::nullopt, "zz.two.delta"),
         a("Eco", std::nullopt, now - 9h, "zz.x.eco")});
    struct Case {
        AppsModel::Sort sort;
        const char* query;
        Names expected;
    };
    // "BE" finds Beta, so case is ignored, and " " finds only Big Writer, so the query is not
    // trimmed. Beta has no identifier and is missing from the "zz." row. In the last row Big
    // Writer gets in through "acme" in its identifier, and only Eco has no "a" at all.
    const Case cases[] = {
        {AppsModel::Sort::name, "", {"Alfa", "Beta", "Big Writer", "Delta", "Eco"}},
        // Unmeasured last, ties in catalogue order.
        {AppsModel::Sort::size, "", {"Delta", "Alfa", "Big Writer", "Beta", "Eco"}},
        // No date first, in catalogue order, then the oldest.
        {AppsModel::Sort::lastUsed, "", {"Beta", "Delta", "Eco", "Big Writer", "Alfa"}},
        {AppsModel::Sort::name, "BE", {"Beta"}},
        {AppsModel::Sort::name, "acme", {"Big Writer"}}, // the identifier
        {AppsModel::Sort::name, "zz.", {"Alfa", "Big Writer", "Delta", "Eco"}},
        {AppsModel::Sort::name, " ", {"Big Writer"}},
        {AppsModel::Sort::size, "a", {"Delta", "Alfa", "Big Writer", "Beta"}},
    };
    // A single model serves all the rows, so visible() has to follow each change of sort and query
    // without a new list being set.
    for (const auto& row : cases) {
        model.setSort(row.sort);
        model.setQuery(QString::fromUtf8(row.query));
        Names names;
        for (const auto& x : model.visible())
            names.push_back(x.name);
        EXPECT_EQ(names, row.expected)
            << AppsModel::rawValue(row.sort).toStdString() << " '" << row.query << "'";
    }
}

TEST(AppsModel, SelectingSearchesLeftoversAndDropsEveryLateResult) {
    Harness h;
    h.install();
    QSignalSpy selection(h.model, &AppsModel::selectionChanged);

    h.model->select(std::nullopt); // nothing selected: nothing changes, no search
    // A path that is not in the list is stored as the selection, but it resolves to no
    // application, so there is nothing to search or remove.
    h.model->select(std::string("/Applications/Gone.app"));
    EXPECT_EQ(h.model->selection(), "/Applications/Gone.app");
    EXPECT_FALSE(h.model->selected());
    EXPECT_FALSE(h.model->leftoversLoading());
    EXPECT_TRUE(h.model->removalItems().empty());
    spin(20);
    EXPECT_TRUE(h.world->searches.empty());

    // Writer's search is held; Reader selected meanwhile gets its own rows, Writer's arrive late and go.
    auto writerGate = std::make_shared<Gate>();
    h.world->searchGates["/Applications/Writer.app"] = writerGate;
    h.model->select(std::string("/Applications/Writer.app"));
    EXPECT_TRUE(h.model->leftoversLoading());
    h.model->select(std::string("/Applications/Reader.app"));
    ASSERT_TRUE(waitUntil([&] { return !h.model->leftoversLoading(); }));
    EXPECT_EQ(ids(h.model->leftovers()), Names{"/L/Caches/reader"});
    writerGate->open();
    ASSERT_TRUE(waitUntil([&] { return h.world->searches.size() == 2; }));
    // Time for Writer's late rows to arrive; applying them would replace Reader's single row.
    spin(30);
    EXPECT_EQ(ids(h.model->leftovers()), Names{"/L/Caches/reader"});

    // Writer again, twice: the first search's answer is older than the second's and is never applied.
    auto first = std::make_shared<Gate>();
    h.world->searchGates["/Applications/Writer.app"] = first;
    h.model->select(std::string("/Applications/Writer.app"));
    // Reader's rows go as soon as another application is selected, before the new search answers.
    EXPECT_TRUE(h.model->leftovers().empty());
    h.world->searchGates.erase("/Applications/Writer.app");
    {
        std::lock_guard lock(h.world->mutex);
        // A third row marks the second search's answer, so 3 rows mean that this answer is the one
        // shown.
        h.world->leftovers["/Applications/Writer.app"].push_back(fileItem("/L/new", 1));
    }
    h.model->select(std::string("/Applications/Writer.app"));
    ASSERT_TRUE(waitUntil([&] { return !h.model->leftoversLoading(); }));
    EXPECT_EQ(h.model->leftovers().size(), 3u);
    {
        std::lock_guard lock(h.world->mutex);
        // The held search reads its rows only after the gate opens, so it will now return an empty
        // list. If that late answer were applied, the 3 rows would drop to none.
        h.world->leftovers["/Applications/Writer.app"].clear();
    }
    first->open();
    spin(50);
    EXPECT_EQ(h.model->leftovers().size(), 3u);

    // Clearing the selection drops the rows and a result still on its way.
    h.world->searchGates["/Applications/Writer.app"] = first; // already open
    h.model->select(std::nullopt);
    EXPECT_FALSE(h.model->selection());
    EXPECT_TRUE(h.model->leftovers().empty());
    EXPECT_TRUE(h.model->excluded().empty());
    // A lower bound, which leaves open whether selecting Writer a second time in a row signals
    // again.
    EXPECT_GE(selection.count(), 4);
}

TEST(AppsModel, RemovalRowsAndTheirTickedSize) {
    Harness h;
    h.install();
    h.selectAndWait("/Applications/Reader.app"); // not measured yet
    const auto rows = h.model->removalItems();
    ASSERT_EQ(rows.size(), 2u);
    // The bundle comes first among the rows and uses its path as its id. Without a measured size
    // it counts as 0 bytes, so the total is just the 7 bytes of the cache.
    const CleanItem bundle{"/Applications/Reader.app",
                           "Reader.app",
                           "/Applications/Reader.app",
                           0,
                           CleanItem::Remove{"/Applications/Reader.app"},
                           std::nullopt,
                           std::nullopt};
    EXPECT_EQ(rows[0], bundle);
    EXPECT_EQ(h.model->removalSize(), 7);

    h.selectAndWait("/Applications/Writer.app");
    EXPECT_EQ(ids(h.model->removalItems()),
              (Names{"/Applications/Writer.app", "/L/Caches/writer", "/L/Logs/writer"}));
    // 40,000 for the bundle plus 300 and 20 for the two leftovers.
    EXPECT_EQ(h.model->removalSize(), 40'320);
    QSignalSpy excluded(h.model, &AppsModel::excludedChanged);
    h.model->toggle(h.model->removalItems()[0]); // the bundle row unticks like any other
    h.model->toggle(h.model->leftovers()[1]);
    // With the bundle and the logs unticked only the caches' 300 bytes count. Ticking the logs
    // again adds 20, while the bundle stays out.
    EXPECT_EQ(h.model->removalSize(), 300);
    h.model->toggle(h.model->leftovers()[1]);
    EXPECT_EQ(h.model->removalSize(), 320);
    EXPECT_EQ(excluded.count(), 3);
    // Selecting the same application again also clears the unticked rows, and it does so before
    // select() returns.
    h.model->select(std::string("/Applications/Writer.app")); // every selection starts all ticked
    EXPECT_TRUE(h.model->excluded().empty());
}

TEST(AppsModel, UninstallDeletesTheTickedRowsAndReports) {
    Harness h;
    h.install();
    h.selectAndWait("/Applications/Writer.app");
    QSignalSpy haptics(h.model, &AppsModel::haptic);
    h.model->toggle(h.model->leftovers()[1]); // Logs stays
    h.model->uninstall();
    // The flag is set before uninstall() returns, which is what makes the second call below be
    // ignored. The single batch recorded afterwards confirms it.
    EXPECT_TRUE(h.model->isRemoving());
    h.model->uninstall(); // one at a time
    ASSERT_TRUE(waitUntil([&] { return !h.model->isRemoving(); }));
    ASSERT_EQ(h.removals(), 1u);
    // The batch holds the bundle first and then the ticked leftovers in list order, each with the
    // size shown in its row.
    EXPECT_EQ(h.world->removals[0],
              (std::vector<DeletionEntry>{{"/Applications/Writer.app", 40'000}, {"/L/Caches/writer", 300}}));
    EXPECT_EQ(urls(h.model->apps()), (Names{"/Applications/Reader.app", "/Applications/Notes.app"}));
    EXPECT_FALSE(h.model->selection());
    EXPECT_TRUE(h.model->leftovers().empty());
    EXPECT_EQ(h.model->excluded(), std::set<std::string>{"/L/Logs/writer"}); // left as it was
    ASSERT_EQ(haptics.count(), 1);
    EXPECT_EQ(haptics[0][0].value<Haptic>(), Haptic::commit);
    ASSERT_TRUE(h.state->toast());
    // 40,000 for the bundle plus 300 for the caches; the 20 bytes of the unticked logs are not
    // counted.
    EXPECT_EQ(h.state->toast()->freed, 40'300);
    EXPECT_EQ(h.state->toast()->failures, 0);
    EXPECT_TRUE(h.world->checks.empty()); // not running: no wait

    // A bundle not measured yet goes as 0 bytes, so only its leftovers count as freed.
    h.selectAndWait("/Applications/Reader.app");
    h.model->uninstall();
    ASSERT_TRUE(waitUntil([&] { return !h.model->isRemoving(); }));
    EXPECT_EQ(h.world->removals[1],
              (std::vector<DeletionEntry>{{"/Applications/Reader.app", 0}, {"/L/Caches/reader", 7}}));
    EXPECT_EQ(h.state->toast()->freed, 7);
}

TEST(AppsModel, UninstallWithoutSelectionOrWithNothingTicked) {
    Harness h;
    h.install();
    QSignalSpy haptics(h.model, &AppsModel::haptic);
    // Without a selection the call ends before any effect: no removal, no haptic and no toast.
    h.model->uninstall();
    spin(20);
    EXPECT_FALSE(h.model->isRemoving());
    EXPECT_EQ(haptics.count(), 0);
    EXPECT_FALSE(h.state->toast());
    EXPECT_EQ(h.removals(), 0u);

    // Every row unticked: the application is still asked to quit and waited for; nothing goes.
    h.world->quitsAtCheck["/Applications/Reader.app"] = 3;
    h.selectAndWait("/Applications/Reader.app");
    for (const auto& row : h.model->removalItems())
        h.model->toggle(row);
    h.model->uninstall();
    ASSERT_TRUE(waitUntil([&] { return !h.model->isRemoving(); }));
    // The request to quit is sent once, even though three checks follow it.
    EXPECT_EQ(h.world->terminations["/Applications/Reader.app"], 1);
    EXPECT_EQ(h.world->checks["/Applications/Reader.app"], 3);
    // The deleter is still called, with an empty batch, and the uninstall ends as usual with a
    // haptic and a toast showing 0 bytes. The application stays listed and selected because its
    // bundle was not deleted.
    ASSERT_EQ(h.removals(), 1u);
    EXPECT_TRUE(h.world->removals[0].empty());
    EXPECT_EQ(h.model->apps().size(), 3u);
    EXPECT_EQ(h.model->selection(), "/Applications/Reader.app");
    EXPECT_EQ(ids(h.model->leftovers()), Names{"/L/Caches/reader"});
    EXPECT_EQ(haptics.count(), 1);
    ASSERT_TRUE(h.state->toast());
    EXPECT_EQ(h.state->toast()->freed, 0);
    EXPECT_EQ(h.state->toast()->failures, 0);
}

TEST(AppsModel, UninstallWaitsAtMostThirtyChecksForTheApplicationToQuit) {
    struct Case {
        int quitsAt;
        int checks;
    };
    // The check that finds the application gone is counted, so quitting at the fifth takes 5
    // checks and at the first just 1. One that never quits uses up all of quitChecks, and the
    // removal then goes ahead anyway.
    for (const auto& c : {Case{5, 5}, Case{1, 1}, Case{INT_MAX, AppsModel::quitChecks}}) {
        Harness h;
        h.install();
        h.world->quitsAtCheck["/Applications/Notes.app"] = c.quitsAt;
        h.selectAndWait("/Applications/Notes.app");
        h.model->uninstall();
        // Nothing goes before the wait; one that quits at the first check may be removed at once.
        if (c.quitsAt > 1) {
            EXPECT_EQ(h.removals(), 0u);
        }
        ASSERT_TRUE(waitUntil([&] { return !h.model->isRemoving(); }));
        EXPECT_EQ(h.world->terminations["/Applications/Notes.app"], 1);
        EXPECT_EQ(h.world->checks["/Applications/Notes.app"], c.checks) << c.quitsAt;
        EXPECT_EQ(h.removals(), 1u);
        EXPECT_EQ(h.model->apps().size(), 2u); // gone, whether or not it had quit
    }
}

TEST(AppsModel, ASelectionMadeDuringTheWaitChangesNothingOfTheUninstall) {
    Harness h(std::chrono::milliseconds(100)); // the real interval: the wait outlasts the user's clicks
    h.install();
    h.world->quitsAtCheck["/Applications/Writer.app"] = INT_MAX;
    h.selectAndWait("/Applications/Writer.app");
    // The logs are unticked before the uninstall starts, so they have to be missing from the batch
    // whatever is ticked later on.
    h.model->toggle(h.model->leftovers()[1]);
    h.model->uninstall();
    // While Writer is asked to quit, the user picks Reader and unticks its bundle.
    h.selectAndWait("/Applications/Reader.app");
    h.model->toggle(h.model->removalItems()[0]);
    h.model->uninstall(); // still removing: ignored
    EXPECT_EQ(h.removals(), 0u);
    EXPECT_TRUE(h.model->isRemoving());
    // Any count of checks is at least 0, so the next check reports that Writer has quit and the
    // wait ends.
    h.world->quitsAtCheck["/Applications/Writer.app"] = 0; // Writer quits now
    ASSERT_TRUE(waitUntil([&] { return !h.model->isRemoving(); }));
    ASSERT_EQ(h.removals(), 1u);
    // The batch is the one ticked when uninstall() was called. Building it after the wait would
    // have used Reader's rows and ticks.
    EXPECT_EQ(urlsOf(h.world->removals[0]), (Names{"/Applications/Writer.app", "/L/Caches/writer"}));
    EXPECT_EQ(urls(h.model->apps()), (Names{"/Applications/Reader.app", "/Applications/Notes.app"}));
    // Reader stays selected with its rows and its unticked bundle.
    EXPECT_EQ(h.model->selection(), "/Applications/Reader.app");
    EXPECT_EQ(ids(h.model->leftovers()), Names{"/L/Caches/reader"});
    EXPECT_EQ(h.model->excluded(), std::set<std::string>{"/Applications/Reader.app"});
}

TEST(AppsModel, WhatFailsToGoStaysListed) {
    Harness h;
    h.install();
    h.selectAndWait("/Applications/Writer.app");
    // Only the caches can be deleted, which gives a partly failed uninstall.
    h.world->refused = {"/Applications/Writer.app", "/L/Logs/writer"};
    h.model->uninstall();
    ASSERT_TRUE(waitUntil([&] { return !h.model->isRemoving(); }));
    // The bundle is still on the fake disk, so the application stays listed and selected. Of its
    // leftovers only the caches, which were deleted, leave the list.
    EXPECT_EQ(h.model->apps().size(), 3u);
    EXPECT_EQ(h.model->selection(), "/Applications/Writer.app");
    EXPECT_EQ(ids(h.model->leftovers()), Names{"/L/Logs/writer"});
    ASSERT_TRUE(h.state->toast());
    EXPECT_EQ(h.state->toast()->freed, 300);
    EXPECT_EQ(h.state->toast()->failures, 2);

    // With its bundle row unticked the application stays too, and only the deleted rows leave.
    h.world->refused.clear();
    // Nothing is unticked after the failed attempt, so this toggle takes the bundle out and leaves
    // the logs as the only ticked row.
    h.model->toggle(h.model->removalItems()[0]);
    h.model->uninstall();
    ASSERT_TRUE(waitUntil([&] { return !h.model->isRemoving(); }));
    EXPECT_EQ(urlsOf(h.world->removals[1]), Names{"/L/Logs/writer"});
    EXPECT_EQ(h.model->selection(), "/Applications/Writer.app");
    EXPECT_TRUE(h.model->leftovers().empty());
}

TEST(AppsModel, ReloadLoadsAfreshUnlessALoadRuns) {
    auto c = std::make_shared<Catalogue>();
    c->apps = {app("/Applications/A.app")};
    c->loadGate = std::make_shared<Gate>();
    AppsModel model(engines(c));
    model.load();
    // A reload during a load is dropped, not queued: the counter is still 1 once everything has
    // finished.
    model.reload(); // loading: nothing
    c->loadGate->open();
    ASSERT_TRUE(waitUntil([&] { return model.sizesLoaded(); }));
    EXPECT_EQ(c->loads, 1);
    model.reload();
    // The list is emptied at once, before the new one arrives. The gate is already open, so the
    // second load is not held.
    EXPECT_TRUE(model.apps().empty());
    EXPECT_TRUE(model.isLoading());
    ASSERT_TRUE(waitUntil([&] { return model.sizesLoaded() && c->loads == 2; }));
    EXPECT_EQ(model.apps().size(), 1u);
}

TEST(AppsModel, UninstallRemovesExactlyTheTickedRowsFromAFixtureHome) {
    SKIP_UNLESS_OWN_PROCESS();
    FakeHome home;
    AppBundle{"zz.acme.writer"}.writeAt(home.path("Applications/Writer.app"));
    home.file("Applications/Writer.app/Contents/MacOS/Writer", 16 * 4096);
    // Both its name and its identifier begin with Writer's, so matching by prefix alone would
    // offer or delete files of the wrong application.
    AppBundle{"zz.acme.writer.pro"}.writeAt(home.path("Applications/Writer Pro.app"));
    // This folder carries the application's name, while the caches, the preferences and the agent
    // carry its identifier. Leftovers are thus found by either one.
    home.file("Library/Application Support/Writer/notes.db", 4 * 4096);
    home.file("Library/Caches/zz.acme.writer/cache.bin", 8 * 4096);
    home.file("Library/Preferences/zz.acme.writer.plist", 4096);
    home.file("Library/Group Containers/TEAM2.zz.acme.writer.pro/data", 4096); // Writer Pro's
    home.file("System/Library/LaunchAgents/zz.acme.writer.agent.plist", 4096);
    home.file("outside/kept", 4096);
    // The link itself counts as a leftover of Writer, but the folder it points to lies outside the
    // library and has to survive.
    home.link("Library/Logs/zz.acme.writer", home.path("outside"));

    // Every root points into the fixture, which keeps both the catalogue and the leftover search
    // away from the real folders.
    AppCatalog::LeftoverRoots roots;
    roots.userLibrary = home.path("Library");
    roots.systemLibrary = home.path("System/Library");
    roots.applicationRoots = {home.path("Applications")};
    AppStateServices services;
    services.disk = [] { return DiskInfo{1000, 100}; };
    services.refreshAccess = [] { return true; };
    services.clean.categories = {};
    services.apps.load = [roots] { return AppCatalog::load(roots.applicationRoots); };
    services.apps.leftovers = [roots](const InstalledApp& a) { return AppCatalog::leftovers(a, roots); };
    AppState state(services); // the real deleter, the real file-system test
    AppsModel& model = *state.apps();
    model.load();
    ASSERT_TRUE(waitUntil([&] { return model.sizesLoaded(); }, 20000));
    const std::string writer = home.path("Applications/Writer.app");
    model.select(writer);
    ASSERT_TRUE(waitUntil([&] { return !model.leftoversLoading(); }, 20000));
    const std::string prefs = home.path("Library/Preferences/zz.acme.writer.plist");
    // Collected into a set because only which rows are offered matters here, not their order.
    const std::set<std::string> offered = [&] {
        std::set<std::string> s;
        for (const auto& row : model.removalItems())
            s.insert(row.id);
        return s;
    }();
    const std::set<std::string> expected = {
        writer,
        home.path("Library/Application Support/Writer"),
        home.path("Library/Caches/zz.acme.writer"),
        prefs,
        home.path("System/Library/LaunchAgents/zz.acme.writer.agent.plist"),
        home.path("Library/Logs/zz.acme.writer")};
    // Stops before anything is deleted if the offered rows differ in any way, since the uninstall
    // below works on the disk.
    ASSERT_EQ(offered, expected);
    for (const auto& row : model.leftovers())
        if (row.id == prefs) model.toggle(row);
    // Read before the uninstall, which clears the selection and with it the rows this sum is made
    // from.
    const int64_t ticked = model.removalSize();

    model.uninstall();
    ASSERT_TRUE(waitUntil([&] { return !model.isRemoving(); }, 20000));
    // Each offered path must be gone except the preferences, the one row that was unticked.
    for (const auto& path : expected)
        EXPECT_EQ(TempTree::exists(path), path == prefs) << path;
    EXPECT_TRUE(TempTree::exists(home.path("outside/kept"))); // the link went, not what it pointed to
    EXPECT_TRUE(TempTree::exists(home.path("Library/Group Containers/TEAM2.zz.acme.writer.pro/data")));
    EXPECT_TRUE(TempTree::exists(home.path("Applications/Writer Pro.app")));
    EXPECT_EQ(urls(model.apps()), Names{home.path("Applications/Writer Pro.app")});
    EXPECT_FALSE(model.selection());
    ASSERT_TRUE(state.toast());
    EXPECT_EQ(state.toast()->freed, ticked);
    // The ticked files written above come to 16 + 4 + 8 + 1 = 29 blocks of 4,096 bytes, or
    // 118,784. The bundle contains further files, so this is a lower bound.
    EXPECT_GE(ticked, (16 + 4 + 8 + 1) * 4096);
    EXPECT_EQ(state.toast()->failures, 0);
}
