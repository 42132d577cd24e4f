#pragma once
// Size trees made by hand, bottom-up: a folder sums its children and lists them largest first (stable),
// as the scanner leaves them. Names are the last component of the given path.
#include "Core/DiskScanner.h"
#include "Core/Format.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

class SizeTreeBuilder {
  public:
    SizeTreeBuilder() : tree_(SizeTree::create()) {}

    FileNode* file(const std::string& path, int64_t size) {
        return tree_->make(Path::lastComponent(path), path, false, false, false, size, 1);
    }
    // A package: one leaf with its whole size.
    FileNode* package(const std::string& path, int64_t size, int64_t itemCount = 1) {
        return tree_->make(Path::lastComponent(path), path, true, true, false, size, itemCount);
    }
    // A folder's small files: located at the folder itself.
    FileNode* aggregate(const std::string& folder, int64_t size, int64_t count) {
        const std::string name =
            count == 1 ? "1 archivo pequeño" : std::to_string(count) + " archivos pequeños";
        return tree_->make(name, folder, false, false, true, size, count);
    }
    FileNode* folder(const std::string& path, std::vector<FileNode*> children = {},
                     bool otherDevice = false) {
        std::stable_sort(children.begin(), children.end(),
                         [](const FileNode* a, const FileNode* b) { return a->size > b->size; });
        int64_t size = 0, count = 0;
        for (const FileNode* c : children)
            size += c->size, count += c->itemCount;
        return tree_->make(Path::lastComponent(path), path, true, false, false, size,
                           std::max<int64_t>(count, 1), std::move(children), otherDevice);
    }
    // A handle that keeps the whole tree alive.
    std::shared_ptr<FileNode> share(FileNode* root) { return tree_->share(root); }

  private:
    std::shared_ptr<SizeTree> tree_;
};
