#include "Core/DiskScanner.h"

#include "Core/Format.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <new>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <system_error>
#include <unistd.h>

// ---- FileNode

FileNode::FileNode(std::string name, std::string url, bool isDirectory, bool isPackage, bool isAggregate,
                   int64_t size, int64_t itemCount, std::vector<FileNode*> children, bool isOtherDevice)
    : name(std::move(name)), url(std::move(url)), isDirectory(isDirectory), isPackage(isPackage),
      isAggregate(isAggregate), isOtherDevice(isOtherDevice), size(size), itemCount(itemCount),
      children(std::move(children)) {
    for (FileNode* child : this->children)
        child->parent = this;
}

std::vector<FileNode*> FileNode::ancestors() const {
    std::vector<FileNode*> chain;
    for (auto* node = const_cast<FileNode*>(this); node; node = node->parent)
        chain.push_back(node);
    std::reverse(chain.begin(), chain.end());
    return chain;
}

void FileNode::remove(FileNode* child) {
    const int64_t bytes = child->size;
    const int64_t count = child->itemCount;
    std::erase(children, child);
    for (FileNode* node = this; node; node = node->parent) {
        node->size -= bytes;
        node->itemCount -= count;
    }
    // Each shrunk folder may now belong further down its parent's list: keep every level largest first
    // (stable), as the scanner left it, so the inspector's order and colours match the bubbles.
    for (FileNode* node = this; node->parent; node = node->parent)
        std::stable_sort(node->parent->children.begin(), node->parent->children.end(),
                         [](const FileNode* a, const FileNode* b) { return a->size > b->size; });
}

// ---- SizeTree: nodes in fixed chunks, never moved, destroyed with the tree.

struct SizeTree::Chunk {
    static constexpr size_t capacity = 256;
    alignas(FileNode) unsigned char storage[capacity * sizeof(FileNode)];
    size_t used = 0;
    FileNode* at(size_t i) { return std::launder(reinterpret_cast<FileNode*>(storage) + i); }
};

std::shared_ptr<SizeTree> SizeTree::create() {
    return std::shared_ptr<SizeTree>(new SizeTree());
}

SizeTree::~SizeTree() {
    for (Chunk* chunk : chunks_) {
        for (size_t i = 0; i < chunk->used; ++i)
            chunk->at(i)->~FileNode();
        delete chunk;
    }
}

SizeTree::Chunk* SizeTree::newChunk() {
    auto* chunk = new Chunk;
    std::lock_guard guard(lock_);
    chunks_.push_back(chunk);
    return chunk;
}

FileNode* SizeTree::make(std::string name, std::string url, bool isDirectory, bool isPackage,
                         bool isAggregate, int64_t size, int64_t itemCount, std::vector<FileNode*> children,
                         bool isOtherDevice) {
    std::lock_guard guard(lock_);
    if (!shared_ || shared_->used == Chunk::capacity) {
        shared_ = new Chunk;
        chunks_.push_back(shared_);
    }
    return new (shared_->at(shared_->used++))
        FileNode(std::move(name), std::move(url), isDirectory, isPackage, isAggregate, size, itemCount,
                 std::move(children), isOtherDevice);
}

std::shared_ptr<FileNode> SizeTree::share(FileNode* node) {
    return std::shared_ptr<FileNode>(shared_from_this(), node);
}

// One scanning thread's allocator: fills its own chunk without taking the tree's lock.
class SizeTreeWriter {
  public:
    explicit SizeTreeWriter(SizeTree& tree) : tree_(tree) {}
    FileNode* make(std::string name, std::string url, bool isDirectory, bool isPackage, bool isAggregate,
                   int64_t size, int64_t itemCount, std::vector<FileNode*> children, bool isOtherDevice) {
        if (!chunk_ || chunk_->used == SizeTree::Chunk::capacity) chunk_ = tree_.newChunk();
        return new (chunk_->at(chunk_->used++))
            FileNode(std::move(name), std::move(url), isDirectory, isPackage, isAggregate, size, itemCount,
                     std::move(children), isOtherDevice);
    }

  private:
    SizeTree& tree_;
    SizeTree::Chunk* chunk_ = nullptr;
};

// ---- ScanProgress

void ScanProgress::add(int64_t files, int64_t bytes, std::string_view at) {
    std::lock_guard guard(lock_);
    files_ += files;
    bytes_ += bytes;
    current_.assign(at);
}

void ScanProgress::cancel() {
    std::lock_guard guard(lock_);
    cancelled_.store(true, std::memory_order_release);
}

bool ScanProgress::isCancelled() const {
    return cancelled_.load(std::memory_order_acquire);
}

ScanProgress::Snapshot ScanProgress::snapshot() const {
    std::lock_guard guard(lock_);
    return {files_, bytes_, current_};
}

// ---- DiskScanner

namespace DiskScanner {

const std::vector<std::string>& skipPaths() {
    // Never destroyed, like every table of the engines: scans still running as the process ends read it.
    static const std::vector<std::string>& paths = *new std::vector<std::string>{
        "/System/Volumes", "/Volumes", "/dev", "/net", "/home", "/private/var/vm/sleepimage"};
    return paths;
}

bool isPackageExtension(std::string_view extension) {
    static constexpr std::string_view table[] = {
        "app",          "bundle",       "framework",     "photoslibrary", "xcarchive",
        "plugin",       "kext",         "appex",         "logicx",        "fcpbundle",
        "musiclibrary", "rtfd",         "pages",         "key",           "numbers",
        "xcodeproj",    "xcworkspace",  "playground",    "sparsebundle",  "dSYM",
        "simruntime",   "photolibrary", "imovielibrary", "tvlibrary",     "band"};
    if (extension.empty()) return false;
    return std::find(std::begin(table), std::end(table), extension) != std::end(table);
}

namespace {

// The extension of a bare name as Path::extension reads it, without building strings.
std::string_view nameExtension(std::string_view name) {
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return {};
    return name.substr(dot + 1);
}

std::string smallFilesName(int64_t count) {
    return count == 1 ? std::string("1 archivo pequeño") : std::to_string(count) + " archivos pequeños";
}

// What a finished folder, a large file or a leaf hands up to its parent. Nodes are made only for what the
// tree keeps: the entries of a folder that drops its children are never materialised.
struct Item {
    FileNode* node = nullptr; // a folder that kept its children
    std::string name;         // otherwise: a leaf still to be made
    int64_t size = 0;
    int64_t count = 0;
    bool present = false;
    bool isDirectory = false;
    bool isPackage = false;
    bool isOtherDevice = false;
};

struct Split;

// One folder: read by listing (depths 0 and 1) or as part of a walk (deeper, and every package). A folder
// keeps its name and a link to its parent, never its whole path, so a deep chain costs what its folders do.
struct Dir {
    Dir* parent = nullptr;
    // The open folder this one opens from: its parent, or a farther ancestor once the parent closed its
    // descriptor to stay within the budget. This folder holds one use of it until it has read its entries.
    Dir* anchor = nullptr;
    uint64_t id = 0; // unique within the scan; the workers' path caches compare it
    uint32_t slot = 0;
    int depth = 0;
    bool listing = false;
    bool walkStart = false;
    bool isPackage = false;
    std::string name; // the top folder: its whole path
    int fd = -1;
    // This folder while it reads, and each later folder that still opens from its descriptor.
    std::atomic<int> fdUsers{1};
    dev_t dev = 0;
    ino_t ino = 0;
    uint64_t mount = 0; // mount id; 0 where the kernel gives none

    std::vector<Item> subdirs;
    std::vector<Item> files;
    int64_t smallBytes = 0;
    int64_t smallCount = 0;
    int64_t bytes = 0;
    std::atomic<uint32_t> pending{1};
    bool decided = false; // result fixed before reading (skipped, unreadable, other mount)
    Item result;
    std::unique_ptr<Split> split; // a big folder's entries while lanes stat them
};

// A folder's entries in the order the file system gave them, with what their status said.
struct Entries {
    enum Kind : uint8_t { unknown, skip, file, folder };
    std::string names; // each NUL-terminated
    std::vector<size_t> at;
    std::vector<Kind> kinds;
    std::vector<int64_t> sizes;

    void clear() {
        names.clear();
        at.clear();
        kinds.clear();
        sizes.clear();
    }
    [[nodiscard]] size_t size() const { return at.size(); }
    [[nodiscard]] const char* name(size_t i) const { return names.data() + at[i]; }
};

// The stat work of a big folder, in blocks of entries that any lane may take while the folder is still being
// read; the last block to end goes on with the folder.
struct Split {
    // Held to add a block and to fold finished blocks into the folder, in listing order: a block goes as
    // soon as those before it are in, so a huge folder holds only the blocks still out, not all its names.
    std::mutex lock;
    std::vector<std::unique_ptr<Entries>> blocks;
    std::vector<bool> done;
    size_t folded = 0;
    size_t listed = 0;
    std::vector<std::pair<std::string, bool>> queue; // subfolders: (name, package)
    std::atomic<uint32_t> left{1};                   // blocks not yet stat'ed, and the reading itself
};

// A folder to read, or one block of a big folder's entries to stat.
struct Job {
    Dir* dir = nullptr;
    Entries* block = nullptr;
    size_t index = 0; // of the block in its folder
};

uint64_t mountIdOf(const struct statx& stx) {
    return (stx.stx_mask & STATX_MNT_ID) ? stx.stx_mnt_id : 0;
}

bool isMountRoot(const struct statx& stx) {
    return (stx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) && (stx.stx_attributes & STATX_ATTR_MOUNT_ROOT);
}

// What a lane has spent: its voluntary context switches, its own processor time and the clock.
struct LaneClock {
    long switches = 0;
    int64_t cpuNs = 0;
    int64_t wallNs = 0;

    static LaneClock now() {
        LaneClock clock;
        struct rusage usage {};
        if (::getrusage(RUSAGE_THREAD, &usage) == 0) clock.switches = usage.ru_nvcsw;
        struct timespec cpu {};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
        clock.cpuNs = int64_t(cpu.tv_sec) * 1'000'000'000 + cpu.tv_nsec;
        clock.wallNs = std::chrono::duration_cast<std::chrono::nanoseconds>(
                           std::chrono::steady_clock::now().time_since_epoch())
                           .count();
        return clock;
    }
    // Blocked (not preempted, not a moment on a lock) for most of the time since `start`.
    [[nodiscard]] bool waitedSince(const LaneClock& start) const {
        const int64_t cpu = cpuNs - start.cpuNs;
        return switches > start.switches && (wallNs - start.wallNs) - cpu > cpu + 200'000;
    }
};

// A bounded pool: per-thread task stacks, newest first for the owner, oldest first for thieves. Tasks never
// wait; a finished folder completes its parent, and only the caller waits, running tasks meanwhile.
class Pool {
  public:
    explicit Pool(unsigned threads) : lanes_(threads) {}

    [[nodiscard]] bool waiting() const { return queued_.load() > 0; }
    [[nodiscard]] bool anyAsleep() const { return sleepers_.load() > 0; }
    [[nodiscard]] unsigned lanes() const { return unsigned(lanes_.size()); }

    void push(unsigned lane, const Job* jobs, size_t count) {
        if (count == 0) return;
        {
            std::lock_guard guard(lanes_[lane].lock);
            lanes_[lane].tasks.insert(lanes_[lane].tasks.end(), jobs, jobs + count);
        }
        queued_.fetch_add(long(count));
        if (sleepers_.load() > 0) {
            std::lock_guard guard(sleepLock_);
            if (count == 1)
                wake_.notify_one();
            else
                wake_.notify_all();
        }
    }

    std::optional<Job> take(unsigned lane) {
        if (auto job = popBack(lane)) return job;
        for (size_t i = 1; i < lanes_.size(); ++i)
            if (auto job = popFront((lane + i) % lanes_.size())) return job;
        return std::nullopt;
    }

    // Sleeps until work may be queued or the scan is over; false once it is over. A lane with nothing to
    // do costs no CPU while the others wait on the disk.
    bool idle() {
        std::unique_lock guard(sleepLock_);
        sleepers_.fetch_add(1);
        wake_.wait(guard, [&] { return queued_.load() > 0 || done_.load(); });
        sleepers_.fetch_sub(1);
        return !done_.load();
    }

    void finish() {
        std::lock_guard guard(sleepLock_);
        done_.store(true);
        wake_.notify_all();
    }
    [[nodiscard]] bool done() const { return done_.load(); }

  private:
    struct Lane {
        std::mutex lock;
        std::deque<Job> tasks;
    };
    std::optional<Job> popBack(unsigned lane) {
        std::lock_guard guard(lanes_[lane].lock);
        auto& tasks = lanes_[lane].tasks;
        if (tasks.empty()) return std::nullopt;
        const Job job = tasks.back();
        tasks.pop_back();
        queued_.fetch_sub(1);
        return job;
    }
    std::optional<Job> popFront(unsigned lane) {
        std::lock_guard guard(lanes_[lane].lock);
        auto& tasks = lanes_[lane].tasks;
        if (tasks.empty()) return std::nullopt;
        const Job job = tasks.front();
        tasks.pop_front();
        queued_.fetch_sub(1);
        return job;
    }

    std::vector<Lane> lanes_;
    std::atomic<long> queued_{0};
    std::atomic<int> sleepers_{0};
    std::atomic<bool> done_{false};
    std::mutex sleepLock_;
    std::condition_variable wake_;
};

// The whole path of a folder, rebuilt from the last one this worker asked for: consecutive folders of a
// walk are parent and child or siblings, so each costs about its own name, not its depth.
class PathCache {
  public:
    const std::string& of(const Dir* dir) {
        climb_.clear();
        const Dir* known = dir;
        while (known &&
               !(size_t(known->depth) < chain_.size() && chain_[size_t(known->depth)].id == known->id)) {
            climb_.push_back(known);
            known = known->parent;
        }
        chain_.resize(known ? size_t(known->depth) + 1 : 0);
        path_.resize(chain_.empty() ? 0 : chain_.back().length);
        for (auto it = climb_.rbegin(); it != climb_.rend(); ++it) {
            const Dir* step = *it;
            if (!step->parent) {
                path_ = step->name;
            } else {
                if (path_.empty() || path_.back() != '/') path_ += '/';
                path_ += step->name;
            }
            chain_.push_back({step->id, path_.size()});
        }
        return path_;
    }

  private:
    struct Step {
        uint64_t id;
        size_t length;
    };
    std::vector<Step> chain_;
    std::vector<const Dir*> climb_;
    std::string path_;
};

struct Worker {
    unsigned lane;
    SizeTreeWriter writer;
    std::vector<char> buffer = std::vector<char>(64 * 1024);
    PathCache paths;
    std::vector<const Dir*> hops;
    Entries entries;
    std::vector<std::pair<std::string, bool>> children; // (name, package)
    std::vector<Job> jobs;
};

// A folder of more entries than this hands its stat work to every lane in blocks of this many, while it is
// still being read: one folder of 200,000 files is otherwise one lane's work. A block is big enough that
// handing it over costs little.
constexpr size_t blockEntries = 2048;
// Lanes per thread of the bound while the disk, not the processor, is what they wait for.
constexpr unsigned diskLanesPerThread = 4;
// Folders read mostly waiting, before the lanes widen.
constexpr int diskWaitsToWiden = 8;

enum class Opened { yes, gone, unreadable };

struct Scan {
    const std::vector<std::string>& skipPaths;
    const GateFunction& isGated;
    ScanProgress& progress;
    SizeTree& tree;
    Pool pool;
    Item rootResult;
    // Descriptors kept open for folders still to be opened from them; past the budget a folder closes its
    // own as soon as it is read, and its subfolders open from a farther ancestor.
    std::atomic<int> held{0};
    std::atomic<int> budget{0};
    std::atomic<uint64_t> nextId{1};
    // Lanes start only when work waits that no sleeping lane can take, so a chain stays on one thread and
    // a small tree costs no thread at all.
    std::mutex lanesLock;
    std::vector<std::unique_ptr<Worker>> workers;
    std::vector<std::thread> helpers;
    std::atomic<unsigned> started{1};
    // Lanes that may run while they compute; once a lane was seen waiting for the disk, up to every lane of
    // the pool, since a cold disk answers many requests at once faster than a few in turn.
    unsigned busyLanes = 1;
    std::atomic<bool> diskBound{false};
    std::atomic<int> diskWaits{0};

    bool isSkipPath(std::string_view path) const {
        for (const auto& skip : skipPaths)
            if (skip == path) return true;
        return false;
    }
    bool gated(std::string_view path) const { return isGated && isGated(path); }

    void run(Worker& worker);
    void offer(Worker& worker, const std::vector<Job>& jobs);
    void startLane();
    Dir* process(Worker& worker, Dir* dir);
    Dir* statBlock(Worker& worker, Dir* dir, Entries* block, size_t index);
    void fold(Worker& worker, Dir* dir, std::optional<size_t> finished);
    Dir* finishRead(Worker& worker, Dir* dir, bool readable);
    Opened open(Worker& worker, Dir* dir);
    int tryOpen(Worker& worker, Dir* dir, bool& gone);
    void release(Dir* dir);
    void closeOwn(Dir* dir);
    bool readEntries(Worker& worker, Dir* dir);
    Entries* handOff(Worker& worker, Dir* dir, Entries* block, bool more);
    void statEntries(const Dir* dir, Entries& entries);
    size_t sortEntries(Dir* dir, const std::string& path, const Entries& entries,
                       std::vector<std::pair<std::string, bool>>& queue);
    void addFile(Dir& dir, std::string_view name, int64_t size);
    void decide(Worker& worker, Dir* dir, Item result);
    void complete(Worker& worker, Dir* dir);
    static Item emptyFolder(const Dir& dir, bool otherDevice);
    Item makeDirectory(Worker& worker, Dir& dir);
};

void Scan::run(Worker& worker) {
    while (!pool.done()) {
        if (auto job = pool.take(worker.lane)) {
            if (pool.waiting() && !pool.anyAsleep()) startLane();
            // Blocking while it works (not being preempted, nor sleeping in the pool) is waiting for the
            // disk.
            const bool watch = busyLanes < pool.lanes() && !diskBound.load(std::memory_order_relaxed);
            const LaneClock start = watch ? LaneClock::now() : LaneClock{};
            // A folder's first subfolder is read next by the same lane: a deep chain is one lane's walk, not
            // a hand-off per level.
            Dir* next =
                job->block ? statBlock(worker, job->dir, job->block, job->index) : process(worker, job->dir);
            while (next)
                next = process(worker, next);
            if (watch && LaneClock::now().waitedSince(start) &&
                diskWaits.fetch_add(1) + 1 >= diskWaitsToWiden)
                diskBound.store(true, std::memory_order_relaxed);
        } else if (!pool.idle()) {
            break;
        }
    }
}

void Scan::offer(Worker& worker, const std::vector<Job>& jobs) {
    pool.push(worker.lane, jobs.data(), jobs.size());
    if (!jobs.empty() && !pool.anyAsleep()) startLane();
}

void Scan::startLane() {
    unsigned lane = started.load();
    const unsigned limit = diskBound.load(std::memory_order_relaxed) ? pool.lanes() : busyLanes;
    if (lane >= limit || !started.compare_exchange_strong(lane, lane + 1)) return;
    std::lock_guard guard(lanesLock);
    workers[lane] = std::make_unique<Worker>(Worker{lane, SizeTreeWriter(tree)});
    try {
        helpers.emplace_back([this, worker = workers[lane].get()] { run(*worker); });
    } catch (const std::system_error&) {
        // One lane fewer: a lane without a thread never holds tasks.
    }
}

// Lets go of one use of a folder's descriptor; the last use closes it.
void Scan::release(Dir* dir) {
    if (dir && dir->fdUsers.fetch_sub(1, std::memory_order_acq_rel) == 1) closeOwn(dir);
}

void Scan::closeOwn(Dir* dir) {
    if (dir->fd < 0) return;
    ::close(dir->fd);
    dir->fd = -1;
    held.fetch_sub(1);
}

// One attempt: the folder's descriptor, or the errno that stopped it (`gone` when nothing of that name is a
// folder any more). Each hop from a farther anchor must still be the folder that was read there.
int Scan::tryOpen(Worker& worker, Dir* dir, bool& gone) {
    gone = false;
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    if (!dir->anchor) {
        const int fd = ::open(dir->name.c_str(), flags);
        return fd < 0 ? -errno : fd;
    }
    worker.hops.clear();
    for (const Dir* up = dir->parent; up != dir->anchor; up = up->parent)
        worker.hops.push_back(up);
    int base = dir->anchor->fd;
    int error = 0;
    for (auto it = worker.hops.rbegin(); it != worker.hops.rend() && !error; ++it) {
        const int next = ::openat(base, (*it)->name.c_str(), flags | O_NOFOLLOW);
        struct stat st {};
        if (next < 0) {
            error = errno;
        } else if (::fstat(next, &st) != 0 || st.st_dev != (*it)->dev || st.st_ino != (*it)->ino) {
            ::close(next);
            error = ENOENT; // swapped since it was read
        }
        if (base != dir->anchor->fd) ::close(base);
        if (!error) base = next;
    }
    if (error) {
        gone = error != EMFILE && error != ENFILE;
        return -error;
    }
    int fd = ::openat(base, dir->name.c_str(), flags | O_NOFOLLOW);
    const int openError = fd < 0 ? errno : 0;
    if (fd < 0 && openError != EMFILE && openError != ENFILE) {
        // An entry without status is ignored; an unreadable folder shows empty.
        struct stat st {};
        gone = ::fstatat(base, dir->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode);
    }
    if (base != dir->anchor->fd) ::close(base);
    return fd < 0 ? -openError : fd;
}

// Opens the folder, waiting out a shortage of descriptors rather than taking it for an unreadable folder.
Opened Scan::open(Worker& worker, Dir* dir) {
    for (int wait = 1;; wait = std::min(wait * 2, 50)) {
        bool gone = false;
        const int fd = tryOpen(worker, dir, gone);
        if (fd >= 0) {
            struct statx stx {};
            if (::statx(fd, "", AT_EMPTY_PATH, STATX_TYPE | STATX_INO | STATX_MNT_ID, &stx) != 0) {
                ::close(fd);
                return Opened::unreadable;
            }
            dir->fd = fd;
            held.fetch_add(1);
            dir->dev = makedev(stx.stx_dev_major, stx.stx_dev_minor);
            dir->ino = stx.stx_ino;
            dir->mount = mountIdOf(stx);
            // A mount root below the start (a bind mount of this same file system included) is another
            // mount even where the mount id is missing.
            if (dir->parent && isMountRoot(stx) && !dir->mount) dir->mount = ~uint64_t(0);
            return Opened::yes;
        }
        if (fd != -EMFILE && fd != -ENFILE) return gone ? Opened::gone : Opened::unreadable;
        if (progress.isCancelled()) return Opened::gone;
        // Fewer kept descriptors from now on; those held are given back as their subfolders open.
        int current = budget.load();
        while (current > 0 && !budget.compare_exchange_weak(current, std::min(current, held.load() / 2))) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(wait));
    }
}

void Scan::decide(Worker& worker, Dir* dir, Item result) {
    dir->decided = true;
    dir->result = std::move(result);
    complete(worker, dir);
}

Dir* Scan::process(Worker& worker, Dir* dir) {
    const std::string& path = worker.paths.of(dir);
    if (!dir->listing) {
        // The checks a walk makes at each folder it is about to enter. A skipped starting folder still
        // shows as an empty folder; a skipped inner folder is left out.
        if (progress.isCancelled() || isSkipPath(path) || (!dir->walkStart && gated(path))) {
            release(dir->anchor);
            decide(worker, dir, dir->walkStart ? emptyFolder(*dir, false) : Item{});
            return nullptr;
        }
    }

    const Opened opened = open(worker, dir);
    if (opened != Opened::yes && !dir->listing && !dir->walkStart) {
        release(dir->anchor);
        if (opened == Opened::unreadable) progress.add(0, 0, path);
        decide(worker, dir, opened == Opened::gone ? Item{} : emptyFolder(*dir, false));
        return nullptr;
    }

    if (opened == Opened::yes && dir->parent &&
        (dir->dev != dir->parent->dev || dir->mount != dir->parent->mount)) {
        // Another device, or another mount of this one (a bind mount may even hold an ancestor): shown,
        // never entered. Within one mount a folder tree has no cycles.
        closeOwn(dir);
        release(dir->anchor);
        progress.add(0, 0, path);
        decide(worker, dir, emptyFolder(*dir, true));
        return nullptr;
    }
    if (opened != Opened::yes) return finishRead(worker, dir, false);
    if (readEntries(worker, dir)) {
        // The reading's own share: whoever ends last, this lane or a block's, goes on with the folder.
        if (dir->split->left.fetch_sub(1, std::memory_order_acq_rel) != 1) return nullptr;
        return finishRead(worker, dir, true);
    }
    statEntries(dir, worker.entries);
    return finishRead(worker, dir, true);
}

Dir* Scan::statBlock(Worker& worker, Dir* dir, Entries* block, size_t index) {
    statEntries(dir, *block);
    fold(worker, dir, index);
    if (dir->split->left.fetch_sub(1, std::memory_order_acq_rel) != 1) return nullptr;
    return finishRead(worker, dir, true);
}

// Marks block `finished` stat'ed, then folds every finished block that follows those already folded.
void Scan::fold(Worker& worker, Dir* dir, std::optional<size_t> finished) {
    Split& split = *dir->split;
    std::lock_guard guard(split.lock);
    if (finished) split.done[*finished] = true;
    if (split.folded < split.blocks.size() && split.done[split.folded]) {
        const std::string& path = worker.paths.of(dir);
        for (; split.folded < split.blocks.size() && split.done[split.folded]; ++split.folded) {
            split.listed += sortEntries(dir, path, *split.blocks[split.folded], split.queue);
            split.blocks[split.folded].reset();
        }
    }
}

// Everything after the entries' status is known: the folder's own totals, then its subfolders queued, the
// first of them returned to be read next by this lane.
Dir* Scan::finishRead(Worker& worker, Dir* dir, bool readable) {
    const std::string& path = worker.paths.of(dir);
    auto& queue = worker.children;
    queue.clear();
    size_t listed = 0;
    if (dir->split) {
        fold(worker, dir, std::nullopt);
        listed = dir->split->listed;
        queue = std::move(dir->split->queue);
        dir->split.reset();
    } else if (readable) {
        listed = sortEntries(dir, path, worker.entries, queue);
    }
    if (!readable)
        progress.add(0, 0, path); // unreadable: counted as empty
    else if (dir->listing)
        progress.add(static_cast<int64_t>(listed - queue.size()), dir->bytes, path);
    else
        progress.add(static_cast<int64_t>(dir->files.size()) + dir->smallCount, dir->bytes, path);

    const size_t children = dir->listing && progress.isCancelled() ? 0 : queue.size();
    // The subfolders open from this folder while the budget allows; otherwise from this folder's own anchor,
    // which this folder still holds a use of.
    const bool keep = dir->fd >= 0 && children > 0 && (held.load() <= budget.load() || !dir->anchor);
    Dir* anchor = keep ? dir : dir->anchor;
    if (keep)
        dir->fdUsers.store(static_cast<int>(children) + 1);
    else if (anchor)
        anchor->fdUsers.fetch_add(static_cast<int>(children));
    if (!keep) closeOwn(dir);
    dir->subdirs.resize(children);
    dir->pending.store(static_cast<uint32_t>(children) + 1);
    Dir* first = nullptr;
    worker.jobs.clear();
    for (size_t i = children; i-- > 0;) {
        auto* child = new Dir;
        child->parent = dir;
        child->anchor = anchor;
        child->id = nextId.fetch_add(1);
        child->slot = static_cast<uint32_t>(i);
        child->depth = dir->depth + 1;
        child->name = std::move(queue[i].first);
        child->isPackage = queue[i].second;
        if (dir->listing) {
            child->listing = child->depth < 2 && !child->isPackage;
            child->walkStart = !child->listing;
        }
        if (i == 0)
            first = child;
        else
            worker.jobs.push_back(Job{child});
    }
    offer(worker, worker.jobs);
    release(dir->anchor);
    if (keep) release(dir);
    if (dir->pending.fetch_sub(1, std::memory_order_acq_rel) == 1) complete(worker, dir);
    return first;
}

// Names and kinds as the folder lists them; in a walk a listed folder or link needs no status of its own.
// True when the folder turned out big: its blocks are then out for stat on every lane.
bool Scan::readEntries(Worker& worker, Dir* dir) {
    Entries* block = &worker.entries;
    block->clear();
    for (;;) {
        const ssize_t n = ::getdents64(dir->fd, worker.buffer.data(), worker.buffer.size());
        if (n <= 0) break;
        for (ssize_t off = 0; off < n;) {
            auto* entry = reinterpret_cast<struct dirent64*>(worker.buffer.data() + off);
            off += entry->d_reclen;
            const std::string_view name = entry->d_name;
            if (name == "." || name == "..") continue;
            if (block->size() == blockEntries) block = handOff(worker, dir, block, true);
            Entries::Kind kind = Entries::unknown;
            if (!dir->listing && entry->d_type == DT_DIR) kind = Entries::folder;
            if (!dir->listing && entry->d_type == DT_LNK) kind = Entries::skip;
            block->at.push_back(block->names.size());
            block->names.append(name).push_back('\0');
            block->kinds.push_back(kind);
        }
    }
    if (!dir->split) {
        block->sizes.assign(block->size(), 0);
        return false;
    }
    handOff(worker, dir, block, false);
    return true;
}

// Puts a full block out for any lane to stat; with `more`, returns the block that the reading goes on with.
Entries* Scan::handOff(Worker& worker, Dir* dir, Entries* block, bool more) {
    if (!dir->split) {
        dir->split = std::make_unique<Split>();
        dir->split->blocks.push_back(std::make_unique<Entries>(std::move(*block)));
        dir->split->done.push_back(false);
        block->clear();
        block = dir->split->blocks.back().get();
    }
    Split& split = *dir->split;
    block->sizes.assign(block->size(), 0);
    size_t index = 0;
    Entries* next = nullptr;
    {
        std::lock_guard guard(split.lock);
        index = split.blocks.size() - 1; // the block being handed off is always the last one added
        if (more) {
            split.blocks.push_back(std::make_unique<Entries>());
            split.done.push_back(false);
            next = split.blocks.back().get();
        }
    }
    split.left.fetch_add(1, std::memory_order_relaxed);
    worker.jobs.assign(1, Job{dir, block, index});
    offer(worker, worker.jobs);
    return next;
}

// The status of a block's entries; a lane writes only the block it took.
void Scan::statEntries(const Dir* dir, Entries& entries) {
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries.kinds[i] != Entries::unknown) continue;
        const char* name = entries.name(i);
        Entries::Kind& kind = entries.kinds[i];
        kind = Entries::skip;
        if (dir->listing) {
            struct statx stx {};
            if (::statx(dir->fd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
                        STATX_TYPE | STATX_BLOCKS | STATX_MNT_ID, &stx) != 0)
                continue;
            const mode_t type = stx.stx_mode & S_IFMT;
            if (type == S_IFLNK) continue;
            if (type == S_IFDIR) {
                const bool otherDevice =
                    makedev(stx.stx_dev_major, stx.stx_dev_minor) != dir->dev || mountIdOf(stx) != dir->mount;
                if (!isMountRoot(stx) && !otherDevice)
                    kind = Entries::folder; // not a volume root nor a bind mount
                continue;
            }
            kind = Entries::file;
            entries.sizes[i] = static_cast<int64_t>(stx.stx_blocks) * 512;
            continue;
        }
        struct stat st {};
        if (::fstatat(dir->fd, name, &st, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT) != 0 || S_ISLNK(st.st_mode))
            continue;
        if (S_ISDIR(st.st_mode)) {
            kind = Entries::folder;
            continue;
        }
        kind = Entries::file;
        entries.sizes[i] = static_cast<int64_t>(st.st_blocks) * 512;
    }
}

// A block's files and subfolders in listing order; the number of entries it listed.
size_t Scan::sortEntries(Dir* dir, const std::string& path, const Entries& entries,
                         std::vector<std::pair<std::string, bool>>& queue) {
    for (size_t i = 0; i < entries.size(); ++i) {
        const std::string_view name = entries.name(i);
        if (entries.kinds[i] == Entries::file) {
            addFile(*dir, name, entries.sizes[i]);
        } else if (entries.kinds[i] == Entries::folder) {
            if (dir->listing) {
                const std::string child = Path::join(path, name);
                if (isSkipPath(child) || gated(child)) continue;
                queue.emplace_back(std::string(name), isPackageExtension(nameExtension(name)));
            } else {
                queue.emplace_back(std::string(name),
                                   dir->isPackage || isPackageExtension(nameExtension(name)));
            }
        }
    }
    return entries.size();
}

void Scan::addFile(Dir& dir, std::string_view name, int64_t size) {
    dir.bytes += size;
    if (size < fileFloor || dir.isPackage) {
        dir.smallBytes += size;
        ++dir.smallCount;
    } else {
        dir.files.push_back(Item{nullptr, std::string(name), size, 1, true, false, false, false});
    }
}

Item Scan::emptyFolder(const Dir& dir, bool otherDevice) {
    return Item{
        nullptr,    dir.parent ? dir.name : Path::lastComponent(dir.name), 0, 1, true, true, dir.isPackage,
        otherDevice};
}

Item Scan::makeDirectory(Worker& worker, Dir& dir) {
    std::vector<Item*> children;
    children.reserve(dir.subdirs.size() + dir.files.size() + 1);
    for (Item& sub : dir.subdirs)
        if (sub.present) children.push_back(&sub);
    for (Item& file : dir.files)
        children.push_back(&file);
    Item aggregate;
    if (dir.smallCount > 0) {
        aggregate = Item{nullptr, {}, dir.smallBytes, dir.smallCount, true, false, false, false};
        children.push_back(&aggregate);
    }
    int64_t size = 0;
    int64_t count = 0;
    for (const Item* child : children) {
        size += child->size;
        count += child->count;
    }

    Item out{nullptr,       dir.parent ? std::move(dir.name) : std::string(),
             size,          std::max<int64_t>(count, 1),
             true,          true,
             dir.isPackage, false};
    if (dir.isPackage || (dir.depth >= 1 && size < collapseBelow))
        return out; // a leaf: nothing below is made

    std::stable_sort(children.begin(), children.end(),
                     [](const Item* a, const Item* b) { return a->size > b->size; });
    // Only kept folders need their whole path: the parent's, rebuilt from the cache, and this name. A folder
    // keeps its children only while any of their paths fits in a system call; past that it is a leaf, so a
    // deep chain of big folders keeps what usable paths hold, not the square of its depth.
    const std::string& parentPath = dir.parent ? worker.paths.of(dir.parent) : dir.name;
    if (dir.parent && parentPath.size() + 1 + out.name.size() + 1 + NAME_MAX >= PATH_MAX) return out;
    std::string path = dir.parent ? Path::join(parentPath, out.name) : dir.name;
    std::vector<FileNode*> nodes;
    nodes.reserve(children.size());
    for (Item* child : children) {
        if (child->node) {
            nodes.push_back(child->node);
        } else if (child == &aggregate) {
            nodes.push_back(worker.writer.make(smallFilesName(dir.smallCount), path, false, false, true,
                                               dir.smallBytes, dir.smallCount, {}, false));
        } else {
            std::string url = Path::join(path, child->name);
            nodes.push_back(worker.writer.make(std::move(child->name), std::move(url), child->isDirectory,
                                               child->isPackage, false, child->size, child->count, {},
                                               child->isOtherDevice));
        }
    }
    std::string name = dir.depth > 0 ? std::move(out.name)
                       : path == "/" ? std::string("Macintosh HD")
                                     : Path::lastComponent(path);
    out.node = worker.writer.make(std::move(name), std::move(path), true, false, false, size, out.count,
                                  std::move(nodes), false);
    return out;
}

void Scan::complete(Worker& worker, Dir* dir) {
    // A finished folder may finish its parent, and so on up: no task ever waits for another.
    while (dir) {
        Item result = dir->decided ? std::move(dir->result) : makeDirectory(worker, *dir);
        Dir* parent = dir->parent;
        const uint32_t slot = dir->slot;
        closeOwn(dir);
        delete dir;
        if (!parent) {
            rootResult = std::move(result);
            pool.finish();
            return;
        }
        parent->subdirs[slot] = std::move(result);
        if (parent->pending.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
        dir = parent;
    }
}

// Half of the descriptors still free, less what each thread opens for a moment.
int descriptorBudget(unsigned threads) {
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 64;
    long open = 0;
    if (DIR* fds = ::opendir("/proc/self/fd")) {
        while (::readdir(fds))
            ++open;
        ::closedir(fds);
    }
    const long total = limit.rlim_cur == RLIM_INFINITY ? 1L << 20 : long(limit.rlim_cur);
    return int(std::clamp((total - open) / 2 - 3 * long(threads), 0L, 4096L));
}

} // namespace

std::shared_ptr<FileNode> scan(const std::string& root, std::shared_ptr<ScanProgress> progress,
                               const std::vector<std::string>& skipPaths, const GateFunction& isGated,
                               unsigned threads) {
    auto tree = SizeTree::create();
    if (isGated && isGated(root))
        return tree->share(tree->make(Path::lastComponent(root), root, true, false, false, 0, 1));

    threads = std::max(1u, threads);
    const unsigned lanes = threads == 1 ? 1 : threads * diskLanesPerThread;
    Scan scan{skipPaths, isGated, *progress, *tree, Pool(lanes)};
    scan.busyLanes = threads;
    scan.budget.store(descriptorBudget(lanes));
    auto* top = new Dir;
    top->listing = true;
    top->name = root;

    scan.workers.resize(lanes);
    scan.workers[0] = std::make_unique<Worker>(Worker{0, SizeTreeWriter(*tree)});
    // The caller takes part: it reads the root and then runs queued folders until the tree is done.
    const Job start{top};
    scan.pool.push(0, &start, 1);
    scan.run(*scan.workers[0]);
    // Every lane was started by a task, and every task ended before the root did.
    std::lock_guard guard(scan.lanesLock);
    for (auto& helper : scan.helpers)
        helper.join();
    return tree->share(scan.rootResult.node);
}

} // namespace DiskScanner
