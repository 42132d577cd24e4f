/*
 * Holds the state shared by the panes and ties the feature models together. The constructor reads
 * the disk and the access flag, creates the models as its children, wires their signals and
 * finally starts the activity loop. Models reach back through the pointer set by setApp(): a
 * finished uninstall, for instance, ends in report(), which adds up the freed bytes, rereads the
 * disk and shows a toast. Signals from the cleaning and applications models lead to
 * followDerived(), which turns them into changes of the two derived values.
 */
#include "App/Models/AppState.h"

#include "App/Models/Services.h"
#include "App/Models/Observable.h"
#include "App/Models/PerformanceModel.h"

#include <QTimer>
#include <utility>

QString rawValue(Pane pane) {
    switch (pane) {
    case Pane::home:
        return QStringLiteral("home");
    case Pane::map:
        return QStringLiteral("map");
    case Pane::clean:
        return QStringLiteral("clean");
    case Pane::apps:
        return QStringLiteral("apps");
    case Pane::activity:
        return QStringLiteral("activity");
    case Pane::performance:
        return QStringLiteral("performance");
    }
    return {};
}

QString title(Pane pane) {
    switch (pane) {
    case Pane::home:
        return QStringLiteral("Resumen");
    case Pane::map:
        return QStringLiteral("Mapa");
    case Pane::clean:
        return QStringLiteral("Limpieza");
    case Pane::apps:
        return QStringLiteral("Apps");
    case Pane::activity:
        return QStringLiteral("Actividad");
    case Pane::performance:
        return QStringLiteral("Rendimiento");
    }
    return {};
}

QString symbol(Pane pane) {
    switch (pane) {
    case Pane::home:
        return QStringLiteral("sparkles");
    case Pane::map:
        return QStringLiteral("circle.hexagongrid.fill");
    case Pane::clean:
        return QStringLiteral("bubbles.and.sparkles.fill");
    case Pane::apps:
        return QStringLiteral("square.stack.3d.up.fill");
    case Pane::activity:
        return QStringLiteral("gauge.with.dots.needle.67percent");
    case Pane::performance:
        return QStringLiteral("speedometer");
    }
    return {};
}

std::optional<Pane> pane(const QString& raw) {
    // The comparison is case-sensitive: "map" gives Pane::map, "Map" gives nullopt.
    for (auto p : allPanes)
        if (rawValue(p) == raw) return p;
    return std::nullopt;
}

AppState::AppState(QObject* parent) : AppState(AppStateServices{}, parent) {}

AppState::AppState(const AppStateServices& services, QObject* parent)
    : QObject(parent), readDisk_(services.disk), refreshAccess_(services.refreshAccess),
      toastMilliseconds_(services.toastMilliseconds) {
    // Both readings are assigned directly, without signals, since nothing can be connected to this
    // object yet.
    disk_ = readDisk_();
    hasFullDiskAccess_ = refreshAccess_();
    showPermissions_ = !hasFullDiskAccess_;

    map_ = new MapModel(services.map, this);
    clean_ = new CleanModel(services.clean, this);
    apps_ = new AppsModel(services.apps, this);
    performance_ = new PerformanceModel(services.performance, this);
    map_->setApp(this);
    clean_->setApp(this);
    apps_->setApp(this);

    connect(map_, &MapModel::haptic, this, &AppState::haptic);
    connect(clean_, &CleanModel::haptic, this, &AppState::haptic);
    connect(apps_, &AppsModel::haptic, this, &AppState::haptic);
    connect(performance_, &PerformanceModel::haptic, this, &AppState::haptic);
    connect(clean_, &CleanModel::loadingChanged, this, &AppState::followDerived);
    connect(clean_, &CleanModel::itemsChanged, this, &AppState::followDerived);
    connect(apps_, &AppsModel::isLoadingChanged, this, &AppState::followDerived);

    activity_ = new ActivityModel(services.activity, this);
    activity_->start();
}

// The models are QObject children, so the base destructor deletes them after the members of this
// class are gone; a model's destructor must not call back into it.
AppState::~AppState() = default;

void AppState::setSection(Pane pane) {
    Observable::set(this, section_, pane, &AppState::sectionChanged);
}

void AppState::setShowPermissions(bool shown) {
    Observable::set(this, showPermissions_, shown, &AppState::showPermissionsChanged);
}

void AppState::setDisk(const DiskInfo& disk) {
    disk_ = disk;
    emit diskChanged();
}

void AppState::setHasFullDiskAccess(bool value) {
    Observable::set(this, hasFullDiskAccess_, value, &AppState::hasFullDiskAccessChanged);
}

void AppState::setToast(std::optional<Toast> toast) {
    Observable::set(this, toast_, std::move(toast), &AppState::toastChanged);
}

void AppState::refreshDisk() {
    setDisk(readDisk_());
    const bool granted = refreshAccess_();
    // Compared before the flag below is updated: only a change from no access to access closes the
    // sheet. If access was already held, an open sheet stays open.
    if (granted && !hasFullDiskAccess_ && showPermissions_) setShowPermissions(false);
    setHasFullDiskAccess(granted);
}

void AppState::analyze() {
    clean_->scan();
    if (!apps_->isLoading()) {
        // load() does nothing while the list has entries, so it is emptied first.
        apps_->setApps({});
        apps_->load();
    }
}

bool AppState::isAnalyzing() const {
    return clean_->isScanning() || apps_->isLoading();
}

std::vector<CleanCategory> AppState::safeCategories() const {
    std::vector<CleanCategory> safe;
    for (const auto& category : clean_->categories())
        if (category.selectedByDefault) safe.push_back(category);
    return safe;
}

int64_t AppState::safeSize() const {
    int64_t sum = 0;
    for (const auto& category : clean_->categories())
        if (category.selectedByDefault) sum += clean_->size(category);
    return sum;
}

void AppState::reveal(const CleanCategory& category) {
    // The path is set first, so listeners to the pane change already find the category's detail.
    clean_->setPath({category.id});
    setSection(Pane::clean);
}

void AppState::showUnusedApps() {
    apps_->setSort(AppsModel::Sort::lastUsed);
    setSection(Pane::apps);
}

void AppState::report(int64_t freed, int failures) {
    totalFreedThisSession_ += freed;
    emit totalFreedThisSessionChanged();
    refreshDisk();
    // The identifier tells equal reports apart. With a lifetime of 4000 ms and reports at 0 and
    // 1500 ms, the first timer finds another identifier at 4000 and the second clears the toast at
    // 5500.
    const Toast shown{QUuid::createUuid(), freed, failures};
    setToast(shown);
    // Only the toast still shown is cleared: a newer report's toast stays its full time.
    QTimer::singleShot(toastMilliseconds_, this, [this, id = shown.id] {
        if (toast_ && toast_->id == id) setToast(std::nullopt);
    });
}

void AppState::followDerived() {
    const bool analyzing = isAnalyzing();
    // The last value is stored before the signal goes out, so a slot that leads back here does not
    // emit it twice. If the scan ends while the applications still load, the value stays true and
    // nothing is emitted.
    if (analyzing != lastIsAnalyzing_) {
        lastIsAnalyzing_ = analyzing;
        emit isAnalyzingChanged();
    }
    const int64_t safe = safeSize();
    if (safe != lastSafeSize_) {
        lastSafeSize_ = safe;
        emit safeSizeChanged();
    }
}
