#pragma once
// The map pane's state: what to scan, the size tree of the last accepted scan, the folder on screen, the
// hovered and marked nodes, a running scan's live counters and the deletion in progress.
// Lives on the main thread; nodes are keyed by identity.
#include "App/Models/Haptic.h"
#include "Core/Deleter.h"
#include "Core/DiskScanner.h"
#include "Core/Safety.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

class AppState;
class QTimer;

class MapModel : public QObject {
    Q_OBJECT
  public:
    // What a scan walks: a chosen folder, the home folder or the whole disk.
    class Scope {
      public:
        enum class Kind { folder, home, disk };
        [[nodiscard]] static Scope folder(std::string url) { return Scope(Kind::folder, std::move(url)); }
        [[nodiscard]] static Scope home() { return Scope(Kind::home, {}); }
        [[nodiscard]] static Scope disk() { return Scope(Kind::disk, {}); }

        [[nodiscard]] Kind kind() const { return kind_; }
        // The folder's location, the home folder, or "/".
        [[nodiscard]] std::string url() const;
        // The folder's last path component, "Tu carpeta" or "Disco completo".
        [[nodiscard]] QString label() const;
        bool operator==(const Scope&) const = default;

      private:
        Scope(Kind kind, std::string url) : kind_(kind), folder_(std::move(url)) {}
        Kind kind_;
        std::string folder_; // only for a folder
    };

    // What the model calls; the defaults are the real ones.
    struct Engines {
        std::function<std::shared_ptr<FileNode>(const std::string&, std::shared_ptr<ScanProgress>)> scan =
            [](const std::string& root, std::shared_ptr<ScanProgress> progress) {
                return DiskScanner::scan(root, std::move(progress));
            };
        std::function<DeletionResult(const std::vector<DeletionEntry>&)> remove =
            [](const std::vector<DeletionEntry>& entries) { return Deleter::remove(entries, true); };
        std::function<bool(const std::string&)> isAllowed = [](const std::string& location) {
            return Safety::isAllowed(location);
        };
        int pollMilliseconds = 120; // the progress copy's interval during a scan
    };

    explicit MapModel(QObject* parent = nullptr);
    explicit MapModel(Engines engines, QObject* parent = nullptr);
    ~MapModel() override;

    // Non-owning back-reference to the root state; deletions report through it.
    [[nodiscard]] AppState* app() const;
    void setApp(AppState* app);

    [[nodiscard]] const Scope& scope() const { return scope_; }
    [[nodiscard]] FileNode* root() const { return root_.get(); }
    [[nodiscard]] FileNode* current() const { return current_; }
    [[nodiscard]] FileNode* hovered() const { return hovered_; }
    void setHovered(FileNode* node); // by the bubble map
    [[nodiscard]] const std::set<FileNode*>& marked() const { return marked_; }
    [[nodiscard]] bool isScanning() const { return isScanning_; }
    [[nodiscard]] int64_t scannedFiles() const { return scannedFiles_; }
    [[nodiscard]] int64_t scannedBytes() const { return scannedBytes_; }
    [[nodiscard]] const std::string& scanningPath() const { return scanningPath_; }
    [[nodiscard]] int revision() const { return revision_; }
    [[nodiscard]] bool isDeleting() const { return isDeleting_; }
    [[nodiscard]] int64_t markedSize() const;

    // Scans `scope` (made the model's scope), or the current scope when none is given. A scan still running
    // is cancelled and its result dropped. Refused while a deletion runs. Returns at once.
    void scan(std::optional<Scope> scope = std::nullopt);
    // Stops the running scan; the tree on screen stays.
    void cancelScan();
    // Shows a folder that can be opened; anything else does nothing.
    void open(FileNode* node);
    // Shows the parent of the folder on screen.
    void goUp();
    // Whether the guard allows deleting the node: answered when the tree was scanned, off the main thread.
    // Aggregates and other devices' folders never are.
    [[nodiscard]] bool isAllowed(const FileNode* node) const;
    // Marks or unmarks a node; a marked folder absorbs the marks inside it, and nothing inside a marked
    // folder is marked on its own. Only nodes the guard allows are marked.
    void toggleMark(FileNode* node);
    // Empties the marked set at once (the selection bar's "Desmarcar").
    void clearMarks();
    // Deletes the marked nodes and takes the deleted ones out of the tree. Returns at once. Refused while a
    // deletion runs.
    void deleteMarked();

  signals:
    void scopeChanged();
    void rootChanged();
    void currentChanged();
    void hoveredChanged();
    void markedChanged();
    void isScanningChanged();
    void scannedFilesChanged();
    void scannedBytesChanged();
    void scanningPathChanged();
    void revisionChanged();
    void isDeletingChanged();
    void haptic(Haptic kind);

  private:
    void poll();
    void accept(std::shared_ptr<FileNode> tree, std::unordered_set<const FileNode*> allowed);
    void finishDeletion(const std::vector<FileNode*>& nodes, const DeletionResult& result);
    [[nodiscard]] bool inTree(const FileNode* node) const;
    void setCurrent(FileNode* node);
    void setMarked(std::set<FileNode*> marked);
    void setIsScanning(bool value);

    Engines engines_;
    QPointer<AppState> app_;
    Scope scope_ = Scope::home();
    std::shared_ptr<FileNode> root_; // keeps the whole tree alive
    FileNode* current_ = nullptr;
    FileNode* hovered_ = nullptr;
    std::set<FileNode*> marked_;
    std::unordered_set<const FileNode*> allowed_; // the guard's yes, for nodes of the tree
    bool isScanning_ = false;
    int64_t scannedFiles_ = 0;
    int64_t scannedBytes_ = 0;
    std::string scanningPath_;
    int revision_ = 0;
    bool isDeleting_ = false;
    std::shared_ptr<ScanProgress> progress_; // the most recent scan's; replaced, never cleared
    std::shared_ptr<ScanProgress> polled_;   // the one the poller copies from
    QTimer* poller_ = nullptr;
};
