/*
 * Runs disk scans and deletions through Worker::run and keeps the map's pointers in step with the
 * resulting tree. scan() creates a ScanProgress that serves as the counters' source, the cancel
 * switch and the scan's identity; poll() copies its counters while accept() installs the finished
 * tree. Hovered, current, marked and allowed nodes are raw pointers into the tree root_ owns, so
 * they are reset or checked again whenever that tree is replaced or cut. deleteMarked() leads to
 * finishDeletion(), which edits the tree in place and raises the revision instead of rescanning.
 */
#include "App/Models/MapModel.h"

#include "App/Models/Worker.h"
#include "App/Models/AppState.h"
#include "App/Models/Observable.h"
#include "Core/Format.h"

#include <QTimer>
#include <algorithm>
#include <utility>

std::string MapModel::Scope::url() const {
    switch (kind_) {
    case Kind::folder:
        return folder_;
    case Kind::home:
        return Home::url();
    case Kind::disk:
        return "/";
    }
    return {};
}

QString MapModel::Scope::label() const {
    switch (kind_) {
    case Kind::folder:
        return QString::fromStdString(Path::lastComponent(folder_));
    case Kind::home:
        return QStringLiteral("Tu carpeta");
    case Kind::disk:
        return QStringLiteral("Disco completo");
    }
    return {};
}

MapModel::MapModel(QObject* parent) : MapModel(Engines{}, parent) {}

// The timer is a child of the model and goes with it. It is only configured here; scan() starts it
// and poll() stops it.
MapModel::MapModel(Engines engines, QObject* parent)
    : QObject(parent), engines_(std::move(engines)), poller_(new QTimer(this)) {
    poller_->setInterval(engines_.pollMilliseconds);
    connect(poller_, &QTimer::timeout, this, &MapModel::poll);
}

MapModel::~MapModel() {
    // A scan still running has no one left to take its tree.
    if (progress_) progress_->cancel();
}

AppState* MapModel::app() const {
    return app_.data();
}
void MapModel::setApp(AppState* app) {
    app_ = app;
}

void MapModel::setHovered(FileNode* node) {
    Observable::set(this, hovered_, node, &MapModel::hoveredChanged);
}
void MapModel::setCurrent(FileNode* node) {
    Observable::set(this, current_, node, &MapModel::currentChanged);
}
void MapModel::setMarked(std::set<FileNode*> marked) {
    Observable::set(this, marked_, std::move(marked), &MapModel::markedChanged);
}
void MapModel::setIsScanning(bool value) {
    Observable::set(this, isScanning_, value, &MapModel::isScanningChanged);
}

// toggleMark() never leaves a mark inside another marked folder, so the sum does not count the
// same bytes twice.
int64_t MapModel::markedSize() const {
    int64_t sum = 0;
    for (const auto* node : marked_)
        sum += node->size;
    return sum;
}

void MapModel::scan(std::optional<Scope> scope) {
    // The deletion's result still has to be applied to the tree it was made from.
    if (isDeleting_) return;
    if (scope) Observable::set(this, scope_, *scope, &MapModel::scopeChanged);
    // The older scan is cancelled before progress_ is replaced, as afterwards the model has no
    // handle on it. Its result then fails the test in the completion below.
    if (progress_) progress_->cancel();
    auto progress = std::make_shared<ScanProgress>();
    progress_ = progress;
    // Resolved to a plain string now, so the work function does not read scope_, which a later
    // call may change.
    const std::string location = scope_.url();

    setIsScanning(true);
    setMarked({});
    Observable::set(this, scannedFiles_, int64_t(0), &MapModel::scannedFilesChanged);
    Observable::set(this, scannedBytes_, int64_t(0), &MapModel::scannedBytesChanged);

    polled_ = progress;
    poller_->start();
    QMetaObject::invokeMethod(this, &MapModel::poll, Qt::QueuedConnection); // the first copy, without a wait

    using Scanned = std::pair<std::shared_ptr<FileNode>, std::unordered_set<const FileNode*>>;
    Worker::run(
        this,
        [scanner = engines_.scan, isAllowed = engines_.isAllowed, location, progress] {
            Scanned out{scanner(location, progress), {}};
            // The guard resolves paths, which may block: ask it here, once per node, not on a click.
            std::vector<const FileNode*> stack;
            if (out.first) stack.push_back(out.first.get());
            // An explicit stack visits the tree without recursion, and a cancelled scan leaves the
            // loop early because its result would be dropped anyway. Aggregates and other devices'
            // folders are passed over without asking the guard, but their children are still
            // visited.
            while (!stack.empty() && !progress->isCancelled()) {
                const FileNode* node = stack.back();
                stack.pop_back();
                if (!node->isAggregate && !node->isOtherDevice && isAllowed(node->url))
                    out.second.insert(node);
                stack.insert(stack.end(), node->children.begin(), node->children.end());
            }
            return out;
        },
        [this, progress](Scanned scanned) {
            // The pointer test catches a scan replaced by a newer one. The cancelled test is
            // needed for cancelScan(), which leaves progress_ pointing at the same object.
            if (progress_ != progress || progress->isCancelled()) return; // superseded or cancelled
            accept(std::move(scanned.first), std::move(scanned.second));
        });
}

// The timer stops itself here: accept() and cancelScan() only lower isScanning_, and the next tick
// sees it. One snapshot feeds all three values, so they belong to the same moment.
void MapModel::poll() {
    if (!polled_ || polled_ != progress_ || polled_->isCancelled() || !isScanning_) {
        poller_->stop();
        return;
    }
    auto snapshot = polled_->snapshot();
    Observable::set(this, scannedFiles_, snapshot.files, &MapModel::scannedFilesChanged);
    Observable::set(this, scannedBytes_, snapshot.bytes, &MapModel::scannedBytesChanged);
    Observable::set(this, scanningPath_, std::move(snapshot.current), &MapModel::scanningPathChanged);
}

void MapModel::accept(std::shared_ptr<FileNode> tree, std::unordered_set<const FileNode*> allowed) {
    // Every node-keyed state belongs to the tree being replaced.
    setHovered(nullptr);
    setMarked({});
    allowed_ = std::move(allowed);
    // Compared before the move, which leaves tree null. A scan that returns no tree is accepted
    // too, leaving both the root and the current folder null.
    const bool changed = root_ != tree;
    root_ = std::move(tree);
    if (changed) emit rootChanged();
    setCurrent(root_.get());
    ++revision_;
    emit revisionChanged();
    setIsScanning(false);
}

// The scanning state ends at once, even if the work function has not returned yet; what it
// delivers later is ignored.
void MapModel::cancelScan() {
    if (progress_) progress_->cancel();
    setIsScanning(false);
}

void MapModel::open(FileNode* node) {
    if (!node || !node->canDrill()) return;
    emit haptic(Haptic::tap);
    setCurrent(node);
    setHovered(nullptr);
}

// Does nothing at a node without a parent, which is where the climb ends.
void MapModel::goUp() {
    if (!current_ || !current_->parent) return;
    setCurrent(current_->parent);
    setHovered(nullptr);
}

// A lookup by pointer in the answers collected during the scan, with no path resolved here. Null
// gives false.
bool MapModel::isAllowed(const FileNode* node) const {
    return node && !node->isAggregate && !node->isOtherDevice && allowed_.contains(node);
}

void MapModel::toggleMark(FileNode* node) {
    if (!isAllowed(node)) return;
    emit haptic(Haptic::tap);
    // Works on a copy, so markedChanged is raised for the final set and not for the steps between.
    auto marked = marked_;
    if (marked.erase(node)) {
        setMarked(std::move(marked));
        return;
    }
    // Marking /a while /a/b and /a/c are marked drops those two and leaves only /a.
    std::erase_if(marked, [node](FileNode* other) {
        auto chain = other->ancestors();
        return std::find(chain.begin(), chain.end() - 1, node) != chain.end() - 1;
    });
    const auto chain = node->ancestors();
    // The opposite case: with /a marked, toggling /a/b finds /a above it and adds nothing.
    const bool insideMarked =
        std::any_of(chain.begin(), chain.end() - 1, [&](FileNode* above) { return marked.contains(above); });
    if (!insideMarked) marked.insert(node);
    setMarked(std::move(marked));
}

void MapModel::clearMarks() {
    setMarked({});
}

void MapModel::deleteMarked() {
    // One deletion at a time, whoever asks (the selection bar, a menu, a shortcut).
    if (marked_.empty() || isDeleting_) return;
    Observable::set(this, isDeleting_, true, &MapModel::isDeletingChanged);
    std::vector<FileNode*> nodes(marked_.begin(), marked_.end());
    std::vector<DeletionEntry> entries;
    entries.reserve(nodes.size());
    for (const auto* node : nodes)
        entries.push_back({node->url, node->size});
    // Capturing root_ keeps these nodes alive until the result arrives. scan() is refused
    // meanwhile, but a scan already running may still finish and replace the tree.
    Worker::run(
        this, [remove = engines_.remove, entries = std::move(entries)] { return remove(entries); },
        [this, nodes, tree = root_](DeletionResult result) { finishDeletion(nodes, result); });
}

// Climbs to root_ and checks at each step that the parent still lists the child, because a parent
// pointer alone does not prove it. If /a was removed, /a/b is still listed by /a, but /a is no
// longer listed by its own parent, so the answer is false. A null node, or one from a replaced
// tree, gives false too.
bool MapModel::inTree(const FileNode* node) const {
    while (node && node != root_.get()) {
        const FileNode* parent = node->parent;
        if (!parent ||
            std::find(parent->children.begin(), parent->children.end(), node) == parent->children.end())
            return false;
        node = parent;
    }
    return node != nullptr;
}

void MapModel::finishDeletion(const std::vector<FileNode*>& nodes, const DeletionResult& result) {
    const std::set<std::string> deleted(result.deleted.begin(), result.deleted.end());
    for (auto* node : nodes) {
        // Only a node still listed by its parent: an overlapping deletion of the same marks must not
        // lower the folders' sizes twice.
        auto* parent = node->parent;
        // Nodes whose deletion failed stay in the tree, though their marks are cleared below with
        // the rest.
        if (!parent || !deleted.contains(node->url)) continue;
        if (std::find(parent->children.begin(), parent->children.end(), node) != parent->children.end())
            parent->remove(node);
    }
    setMarked({});
    // The folder on screen, or one above it, may have gone: show the nearest folder still in the tree.
    FileNode* current = current_;
    while (current && !inTree(current))
        current = current->parent;
    setCurrent(current);
    if (hovered_ && !inTree(hovered_)) setHovered(nullptr);
    // The tree changed in place under the same root pointer, so rootChanged is not raised and the
    // revision is what tells listeners.
    ++revision_;
    emit revisionChanged();
    // Lowered before the haptic and the report, so a scan started in answer to either is not
    // refused by scan().
    Observable::set(this, isDeleting_, false, &MapModel::isDeletingChanged);
    emit haptic(Haptic::commit);
    if (auto* state = app()) state->report(result.freed, int(result.failed.size()));
}
