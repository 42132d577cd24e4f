#pragma once
// Front-chain circle packing of sibling circles, and the per-folder layout cache of the bubble map.
#include <cstdint>
#include <unordered_map>
#include <vector>

class FileNode;

struct PackedCircle {
    double x = 0;
    double y = 0;
    double r = 0;
    bool operator==(const PackedCircle&) const = default;
};

namespace CirclePack {
struct Packing {
    std::vector<PackedCircle> circles; // one per radius, in input order
    double radius = 0;                 // of a circle about the origin holding them all
};
// Packs circles of the given radii tightly around the origin, without overlap.
[[nodiscard]] Packing pack(const std::vector<double>& radii);
} // namespace CirclePack

// Packed children per folder and absolute circles per node (root circle (0, 0, 1)), cached by node
// identity until the tree revision changes. Main thread only.
class BubbleLayout {
  public:
    static constexpr int maxChildren = 80;

    struct PackedChild {
        FileNode* node = nullptr;
        PackedCircle circle; // relative to the folder's own circle (centre at origin, radius 1)
        bool operator==(const PackedChild&) const = default;
    };

    // Empties both caches when `revision` differs from the stored one.
    void reset(int64_t revision);
    // The folder's largest non-empty children (at most maxChildren), largest first. The reference stays
    // valid until the next reset that empties the cache.
    [[nodiscard]] const std::vector<PackedChild>& packedChildren(const FileNode& folder);
    // The node's circle in root units; a child that was not packed gets its parent's circle.
    [[nodiscard]] PackedCircle circle(const FileNode& node);
    [[nodiscard]] int64_t revision() const { return revision_; }

  private:
    std::unordered_map<const FileNode*, std::vector<PackedChild>> children_;
    std::unordered_map<const FileNode*, PackedCircle> absolute_;
    int64_t revision_ = -1;
};
