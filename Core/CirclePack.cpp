#include "Core/CirclePack.h"

#include "Core/DiskScanner.h"

namespace CirclePack {
Packing pack(const std::vector<double>& radii) { return {}; }
} // namespace CirclePack

void BubbleLayout::reset(int64_t revision) {
    if (revision == revision_) return;
    children_.clear();
    absolute_.clear();
    revision_ = revision;
}

const std::vector<BubbleLayout::PackedChild>& BubbleLayout::packedChildren(const FileNode& folder) {
    return children_[&folder];
}

PackedCircle BubbleLayout::circle(const FileNode& node) { return {0, 0, 1}; }
