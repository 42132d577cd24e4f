#pragma once
// The disk map's size tree and the parallel scanner that builds it.
#include "Core/Privacy.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

class FileKind;
class SizeTree;

// One folder, large file or folder's folded small files. Identity is the object itself: nodes are never
// copied or moved, and two nodes are equal only when they are the same object. Nodes live in the arena of
// their SizeTree, so their addresses are stable; hold the tree (or an aliasing handle from
// SizeTree::share) to keep every node of it alive.
class FileNode {
  public:
    const std::string name;
    const std::string url;
    const bool isDirectory;
    const bool isPackage;
    const bool isAggregate;
    // A folder that lies on another device than its parent: shown empty, never offered for deletion.
    const bool isOtherDevice;
    int64_t size;
    int64_t itemCount;
    std::vector<FileNode*> children; // largest size first
    FileNode* parent = nullptr;      // non-owning; the arena keeps it alive as long as this node

    FileNode(std::string name, std::string url, bool isDirectory, bool isPackage, bool isAggregate,
             int64_t size, int64_t itemCount, std::vector<FileNode*> children, bool isOtherDevice = false);
    FileNode(const FileNode&) = delete;
    FileNode& operator=(const FileNode&) = delete;

    [[nodiscard]] bool operator==(const FileNode& other) const { return this == &other; }
    [[nodiscard]] const FileNode* id() const { return this; }

    // An open-able folder: a directory, not a package, with children.
    [[nodiscard]] bool canDrill() const { return isDirectory && !isPackage && !children.empty(); }
    // The chain from the topmost reachable ancestor down to this node (last); never empty.
    [[nodiscard]] std::vector<FileNode*> ancestors() const;
    // Takes `child` out of `children` (by identity) and lowers this node's and every ancestor's size and
    // item count by the child's values at the time of the call, then sorts every ancestor's children again
    // (largest first, stable). The child itself is left as it is.
    void remove(FileNode* child);
    // Recomputed on every call (Core/FileKind.h).
    [[nodiscard]] FileKind kind() const;
};

// The arena of one tree. Every node made by it lives until the last holder of the tree lets go.
class SizeTree : public std::enable_shared_from_this<SizeTree> {
  public:
    [[nodiscard]] static std::shared_ptr<SizeTree> create();
    ~SizeTree();
    SizeTree(const SizeTree&) = delete;
    SizeTree& operator=(const SizeTree&) = delete;

    // Makes a node and sets the parent of every child to it. Does not sort, sum or check. Thread-safe.
    FileNode* make(std::string name, std::string url, bool isDirectory, bool isPackage, bool isAggregate,
                   int64_t size, int64_t itemCount, std::vector<FileNode*> children = {},
                   bool isOtherDevice = false);
    // A handle to `node` that keeps the whole tree alive.
    [[nodiscard]] std::shared_ptr<FileNode> share(FileNode* node);

  private:
    friend class SizeTreeWriter; // per-thread, lock-free allocation for the scanner
    struct Chunk;
    SizeTree() = default;
    Chunk* newChunk();
    mutable std::mutex lock_;
    std::vector<Chunk*> chunks_;
    Chunk* shared_ = nullptr;
};

// Counters and the cancel flag shared by the scanning threads and the main thread.
class ScanProgress {
  public:
    struct Snapshot {
        int64_t files = 0;
        int64_t bytes = 0;
        std::string current;
        bool operator==(const Snapshot&) const = default;
    };

    void add(int64_t files, int64_t bytes, std::string_view at);
    void cancel();
    [[nodiscard]] bool isCancelled() const;
    // The three counters of one moment.
    [[nodiscard]] Snapshot snapshot() const;

  private:
    mutable std::mutex lock_;
    int64_t files_ = 0;
    int64_t bytes_ = 0;
    std::string current_;
    // Set once under the lock; read without it on every folder the scan reaches.
    std::atomic<bool> cancelled_{false};
};

namespace DiskScanner {
// A file smaller than this is folded into its folder's aggregate node.
inline constexpr int64_t fileFloor = 2'097'152;
// A folder below the top level smaller than this keeps no children.
inline constexpr int64_t collapseBelow = 4'194'304;

// Absolute paths that are never entered (whole-path, case-sensitive).
[[nodiscard]] const std::vector<std::string>& skipPaths();
// Folder extensions that make a folder a single leaf (case-sensitive).
[[nodiscard]] bool isPackageExtension(std::string_view extension);

using GateFunction = std::function<bool(std::string_view path)>;

// Scans `root` into a size tree; blocks until done. Never fails: what cannot be read is left out or
// counted as empty. A cancelled scan returns a partial tree. The result keeps its whole tree alive.
// `threads` bounds the lanes that compute, the calling thread included; once the lanes wait for the disk
// (a cold cache), up to four times as many keep requests in flight. One thread stays one.
[[nodiscard]] std::shared_ptr<FileNode>
scan(const std::string& root, std::shared_ptr<ScanProgress> progress,
     const std::vector<std::string>& skipPaths = DiskScanner::skipPaths(),
     const GateFunction& isGated = Privacy::isGated, unsigned threads = std::thread::hardware_concurrency());
} // namespace DiskScanner
