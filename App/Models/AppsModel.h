#pragma once
// The installed applications: the catalogue, each bundle's measured size, the search text and the sort.
// Lives on the main thread.
#include "Core/Apps.h"
#include "Core/Format.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class AppState;

class AppsModel : public QObject {
    Q_OBJECT
  public:
    enum class Sort { name, size, lastUsed };
    static constexpr std::array<Sort, 3> allSorts{Sort::name, Sort::size, Sort::lastUsed};
    // "Nombre", "Tamaño", "Último uso": the menu text, also the sort's identity.
    [[nodiscard]] static QString rawValue(Sort sort);
    [[nodiscard]] static std::optional<Sort> sortFromRawValue(const QString& rawValue);

    // An application last used earlier than this before now counts as unused.
    static constexpr std::chrono::seconds unusedAfter{7'776'000};

    // What a load calls; the defaults are the real ones.
    struct Engines {
        std::function<std::vector<InstalledApp>()> load = [] { return AppCatalog::load(); };
        std::function<int64_t(const std::string&)> measure = [](const std::string& path) {
            return allocatedSize(path);
        };
        std::function<std::chrono::system_clock::time_point()> now = [] {
            return std::chrono::system_clock::now();
        };
    };

    explicit AppsModel(QObject* parent = nullptr);
    explicit AppsModel(Engines engines, QObject* parent = nullptr);

    // Non-owning back-reference to the root state; uninstalls report through it.
    [[nodiscard]] AppState* app() const;
    void setApp(AppState* app);

    [[nodiscard]] const std::vector<InstalledApp>& apps() const { return apps_; }
    void setApps(std::vector<InstalledApp> apps);
    [[nodiscard]] bool isLoading() const { return isLoading_; }
    [[nodiscard]] const QString& query() const { return query_; }
    void setQuery(const QString& query);
    [[nodiscard]] Sort sort() const { return sort_; }
    void setSort(Sort sort);
    [[nodiscard]] bool sizesLoaded() const { return sizesLoaded_; }

    // Reads the catalogue, publishes it, then measures the bundles one after another. Does nothing while
    // the list is not empty or a load runs. Returns at once.
    void load();
    // Applications outside "/System" last used more than 90 days before now, or never, in list order.
    [[nodiscard]] std::vector<InstalledApp> unused() const;

  signals:
    void appsChanged();
    void isLoadingChanged();
    void queryChanged();
    void sortChanged();
    void sizesLoadedChanged();

  private:
    void measure(uint64_t generation, std::vector<InstalledApp> list, std::size_t index);

    Engines engines_;
    QPointer<AppState> app_;
    std::vector<InstalledApp> apps_;
    bool isLoading_ = false;
    QString query_;
    Sort sort_ = Sort::size;
    bool sizesLoaded_ = false;
    uint64_t generation_ = 0; // a newer load's results replace an older one's
};
