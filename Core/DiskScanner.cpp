#include "Core/DiskScanner.h"

#include <algorithm>
#include <new>

// ---- FileNode

FileNode::FileNode(std::string name, std::string url, bool isDirectory, bool isPackage, bool isAggregate,
                   int64_t size, int64_t itemCount, std::vector<FileNode*> children, bool isOtherDevice)
    : name(std::move(name)), url(std::move(url)), isDirectory(isDirectory), isPackage(isPackage),
      isAggregate(isAggregate), isOtherDevice(isOtherDevice), size(size), itemCount(itemCount),
      children(std::move(children)) {
    for (FileNode* child : this->children) child->parent = this;
}

std::vector<FileNode*> FileNode::ancestors() const {
    std::vector<FileNode*> chain;
    for (auto* node = const_cast<FileNode*>(this); node; node = node->parent) chain.push_back(node);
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
}

// ---- SizeTree: nodes in fixed chunks, never moved, destroyed with the tree.

struct SizeTree::Chunk {
    static constexpr size_t capacity = 256;
    alignas(FileNode) unsigned char storage[capacity * sizeof(FileNode)];
    size_t used = 0;
    FileNode* at(size_t i) { return std::launder(reinterpret_cast<FileNode*>(storage) + i); }
};

std::shared_ptr<SizeTree> SizeTree::create() { return std::shared_ptr<SizeTree>(new SizeTree()); }

SizeTree::~SizeTree() {
    for (Chunk* chunk : chunks_) {
        for (size_t i = 0; i < chunk->used; ++i) chunk->at(i)->~FileNode();
        delete chunk;
    }
}

SizeTree::Chunk* SizeTree::newChunk() {
    auto* chunk = new Chunk;
    std::lock_guard guard(lock_);
    chunks_.push_back(chunk);
    return chunk;
}

FileNode* SizeTree::make(std::string name, std::string url, bool isDirectory, bool isPackage, bool isAggregate,
                         int64_t size, int64_t itemCount, std::vector<FileNode*> children, bool isOtherDevice) {
    std::lock_guard guard(lock_);
    if (!shared_ || shared_->used == Chunk::capacity) {
        shared_ = new Chunk;
        chunks_.push_back(shared_);
    }
    return new (shared_->at(shared_->used++)) FileNode(std::move(name), std::move(url), isDirectory, isPackage,
                                                       isAggregate, size, itemCount, std::move(children),
                                                       isOtherDevice);
}

std::shared_ptr<FileNode> SizeTree::share(FileNode* node) { return std::shared_ptr<FileNode>(shared_from_this(), node); }

size_t SizeTree::nodeCount() const {
    std::lock_guard guard(lock_);
    size_t n = 0;
    for (const Chunk* chunk : chunks_) n += chunk->used;
    return n;
}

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

bool ScanProgress::isCancelled() const { return cancelled_.load(std::memory_order_acquire); }

ScanProgress::Snapshot ScanProgress::snapshot() const {
    std::lock_guard guard(lock_);
    return {files_, bytes_, current_};
}

// ---- DiskScanner

namespace DiskScanner {

const std::vector<std::string>& skipPaths() {
    static const std::vector<std::string> paths = {"/System/Volumes", "/Volumes", "/dev", "/net", "/home",
                                                   "/private/var/vm/sleepimage"};
    return paths;
}

bool isPackageExtension(std::string_view extension) { return false; }

std::shared_ptr<FileNode> scan(const std::string& root, std::shared_ptr<ScanProgress> progress,
                               const std::vector<std::string>& skipPaths, const GateFunction& isGated,
                               unsigned threads) {
    auto tree = SizeTree::create();
    return tree->share(tree->make(root, root, true, false, false, 0, 1));
}

} // namespace DiskScanner
