#include "App/Models/AppsModel.h"

#include "App/Models/Worker.h"
#include "App/Models/AppState.h"
#include "App/Models/Observable.h"

#include <utility>

QString AppsModel::rawValue(Sort sort) {
    switch (sort) {
    case Sort::name:
        return QStringLiteral("Nombre");
    case Sort::size:
        return QStringLiteral("Tamaño");
    case Sort::lastUsed:
        return QStringLiteral("Último uso");
    }
    return {};
}

std::optional<AppsModel::Sort> AppsModel::sortFromRawValue(const QString& rawValue) {
    for (auto s : allSorts)
        if (AppsModel::rawValue(s) == rawValue) return s;
    return std::nullopt;
}

AppsModel::AppsModel(QObject* parent) : AppsModel(Engines{}, parent) {}

AppsModel::AppsModel(Engines engines, QObject* parent) : QObject(parent), engines_(std::move(engines)) {}

AppState* AppsModel::app() const {
    return app_.data();
}
void AppsModel::setApp(AppState* app) {
    app_ = app;
}

void AppsModel::setApps(std::vector<InstalledApp> apps) {
    Observable::set(this, apps_, std::move(apps), &AppsModel::appsChanged);
}

void AppsModel::setQuery(const QString& query) {
    Observable::set(this, query_, query, &AppsModel::queryChanged);
}

void AppsModel::setSort(Sort sort) {
    Observable::set(this, sort_, sort, &AppsModel::sortChanged);
}

void AppsModel::load() {
    if (!apps_.empty() || isLoading_) return;
    const uint64_t generation = ++generation_;
    Observable::set(this, sizesLoaded_, false, &AppsModel::sizesLoadedChanged);
    Observable::set(this, isLoading_, true, &AppsModel::isLoadingChanged);
    Worker::run(this, engines_.load, [this, generation](std::vector<InstalledApp> list) {
        setApps(list);
        Observable::set(this, isLoading_, false, &AppsModel::isLoadingChanged);
        measure(generation, std::move(list), 0);
    });
}

void AppsModel::measure(uint64_t generation, std::vector<InstalledApp> list, std::size_t index) {
    if (generation != generation_) return; // a newer load took over
    if (index >= list.size()) {
        Observable::set(this, sizesLoaded_, true, &AppsModel::sizesLoadedChanged);
        return;
    }
    const std::string url = list[index].url;
    Worker::run(
        this, [measure = engines_.measure, url] { return measure(url); },
        [this, generation, list = std::move(list), index](int64_t bytes) mutable {
            if (generation != generation_) return;
            const std::string& id = list[index].id();
            for (auto& entry : apps_) {
                if (entry.id() == id) {
                    entry.size = bytes;
                    emit appsChanged();
                    break;
                }
            }
            measure(generation, std::move(list), index + 1);
        });
}

std::vector<InstalledApp> AppsModel::unused() const {
    const auto cutoff = engines_.now() - unusedAfter;
    std::vector<InstalledApp> result;
    for (const auto& entry : apps_) {
        if (entry.url.starts_with("/System")) continue;
        if (!entry.lastUsed || *entry.lastUsed < cutoff) result.push_back(entry);
    }
    return result;
}
