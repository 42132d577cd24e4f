// The installed-apps model against a fake catalogue and size measurement.
#include "App/Models/AppsModel.h"
#include "support/AppBundle.h"
#include "support/FakeHome.h"
#include "support/QtWait.h"

#include <QSignalSpy>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::system_clock;

InstalledApp app(const std::string& url, std::optional<Clock::time_point> lastUsed = std::nullopt) {
    InstalledApp a;
    a.url = url;
    a.name = url.substr(url.find_last_of('/') + 1);
    a.lastUsed = lastUsed;
    return a;
}

std::vector<std::string> urls(const std::vector<InstalledApp>& apps) {
    std::vector<std::string> result;
    for (const auto& a : apps)
        result.push_back(a.url);
    return result;
}

struct Catalogue {
    std::mutex mutex;
    std::vector<InstalledApp> apps;
    int loads = 0;
    std::shared_ptr<Gate> loadGate;
    std::vector<std::string> measured;        // in call order
    std::vector<std::shared_ptr<Gate>> gates; // gate of the n-th measurement
    std::vector<int64_t> sizes;               // answer of the n-th measurement (default 1000 + n)
    int running = 0, mostAtOnce = 0;
};

AppsModel::Engines engines(std::shared_ptr<Catalogue> c) {
    AppsModel::Engines e;
    e.load = [c] {
        std::shared_ptr<Gate> gate;
        {
            std::lock_guard lock(c->mutex);
            ++c->loads;
            gate = c->loadGate;
        }
        if (gate) gate->wait();
        std::lock_guard lock(c->mutex);
        return c->apps;
    };
    e.measure = [c](const std::string& url) {
        std::shared_ptr<Gate> gate;
        int64_t size;
        {
            std::lock_guard lock(c->mutex);
            const auto n = c->measured.size();
            c->measured.push_back(url);
            gate = n < c->gates.size() ? c->gates[n] : nullptr;
            size = n < c->sizes.size() ? c->sizes[n] : int64_t(1000 + n);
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
    const std::pair<AppsModel::Sort, const char*> rows[] = {{AppsModel::Sort::name, "Nombre"},
                                                            {AppsModel::Sort::size, "Tamaño"},
                                                            {AppsModel::Sort::lastUsed, "Último uso"}};
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        EXPECT_EQ(AppsModel::allSorts[i], rows[i].first);
        EXPECT_EQ(AppsModel::rawValue(rows[i].first), QString::fromUtf8(rows[i].second));
        EXPECT_EQ(AppsModel::sortFromRawValue(QString::fromUtf8(rows[i].second)), rows[i].first);
    }
    EXPECT_EQ(AppsModel::sortFromRawValue(QStringLiteral("nombre")), std::nullopt);

    AppsModel model(engines(std::make_shared<Catalogue>()));
    EXPECT_EQ(model.app(), nullptr);
    EXPECT_TRUE(model.apps().empty());
    EXPECT_FALSE(model.isLoading());
    EXPECT_EQ(model.sort(), AppsModel::Sort::size);
    EXPECT_FALSE(model.sizesLoaded());
    EXPECT_TRUE(model.unused().empty());

    QSignalSpy sort(&model, &AppsModel::sortChanged);
    QSignalSpy query(&model, &AppsModel::queryChanged);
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
    c->loadGate = std::make_shared<Gate>();
    AppsModel model(engines(c));
    model.load();
    EXPECT_TRUE(model.isLoading());
    EXPECT_FALSE(model.sizesLoaded());
    model.load(); // already loading
    c->loadGate->open();
    ASSERT_TRUE(waitUntil([&] { return !model.isLoading(); }));
    EXPECT_EQ(urls(model.apps()), urls(c->apps));
    ASSERT_TRUE(waitUntil([&] { return model.sizesLoaded(); }));
    EXPECT_EQ(c->loads, 1);
    EXPECT_EQ(c->measured, urls(c->apps));
    EXPECT_EQ(c->mostAtOnce, 1);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(model.apps()[i].size, int64_t(1000 + i));

    model.load(); // the list is not empty: nothing happens
    spin(20);
    EXPECT_EQ(c->loads, 1);
    EXPECT_TRUE(model.sizesLoaded());
}

TEST(AppsModel, AnEmptyCatalogueEndsAtOnceAndLoadsAgainLater) {
    auto c = std::make_shared<Catalogue>();
    AppsModel model(engines(c));
    model.load();
    ASSERT_TRUE(waitUntil([&] { return model.sizesLoaded(); }));
    EXPECT_FALSE(model.isLoading());
    EXPECT_TRUE(model.apps().empty());
    model.load();
    ASSERT_TRUE(waitUntil([&] { return c->loads == 2 && !model.isLoading(); }));
}

TEST(AppsModel, ANewerLoadDropsTheOlderLoadsSizes) {
    auto c = std::make_shared<Catalogue>();
    c->apps = {app("/Applications/A.app"), app("/Applications/B.app")};
    auto oldA = std::make_shared<Gate>();
    auto newB = std::make_shared<Gate>();
    c->gates = {oldA, nullptr, newB};
    c->sizes = {111, 222, 333};
    AppsModel model(engines(c));
    model.load();
    ASSERT_TRUE(waitUntil([&] { return c->measured.size() == 1; }));

    model.setApps({}); // what a new analysis does
    model.load();
    ASSERT_TRUE(waitUntil([&] { return c->measured.size() == 3; }));
    EXPECT_EQ(model.apps()[0].size, 222);
    oldA->open();
    spin(50);
    EXPECT_EQ(model.apps()[0].size, 222); // the older loop's answer is dropped...
    EXPECT_FALSE(model.sizesLoaded());    // ...and it does not end the newer one
    newB->open();
    ASSERT_TRUE(waitUntil([&] { return model.sizesLoaded(); }));
    EXPECT_EQ(model.apps()[1].size, 333);
    EXPECT_EQ(c->measured.size(), 3u);
}

TEST(AppsModel, UnusedTable) {
    const auto now = Clock::time_point(1'700'000'000s);
    const auto limit = now - 7'776'000s;
    auto c = std::make_shared<Catalogue>();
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
    e.now = [now] { return now; };
    AppsModel model(e);
    model.load();
    ASSERT_TRUE(waitUntil([&] { return !model.isLoading(); }));
    EXPECT_EQ(urls(model.unused()),
              (std::vector<std::string>{"/Applications/Never.app", "/Applications/Older.app",
                                        "/Users/u/Applications/System.app"}));
}

TEST(AppsModel, EndToEndOnAFixtureHome) {
    FakeHome home;
    AppBundle{.identifier = "com.example.zeta", .bundleName = "Zeta"}.writeAt(
        home.path("Applications/Zeta.app"));
    AppBundle{.identifier = "com.example.alfa", .bundleName = "Alfa"}.writeAt(
        home.path("Applications/Alfa.app"));
    home.file("Applications/Alfa.app/Contents/MacOS/Alfa", 64 * 1024);
    setDates(home.path("Applications/Zeta.app"), Clock::now() - 24h * 200);
    AppsModel::Engines e;
    e.load = [roots = std::vector<std::string>{home.path("Applications")}] {
        return AppCatalog::load(roots);
    };
    AppsModel model(e);
    model.load();
    ASSERT_TRUE(waitUntil([&] { return model.sizesLoaded(); }, 20000));
    ASSERT_EQ(model.apps().size(), 2u);
    EXPECT_EQ(model.apps()[0].name, "Alfa");
    EXPECT_EQ(model.apps()[1].name, "Zeta");
    ASSERT_TRUE(model.apps()[0].size);
    EXPECT_GE(*model.apps()[0].size, 64 * 1024);
    EXPECT_EQ(urls(model.unused()), std::vector<std::string>{home.path("Applications/Zeta.app")});
}
