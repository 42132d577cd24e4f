/*
 * Lays out a folder's children as packed circles whose areas follow their sizes, and turns these
 * local layouts into circles in the root's units. The packer seeds two or three circles, then fits
 * each further one against a closed chain of outer circles held as index links. The layout class
 * feeds it square roots of sizes, shrinks the result into a unit circle and composes it down from
 * the root. Its caches are keyed by node address, so reset must see the new revision before nodes
 * of a changed tree are looked up.
 */
#include "Core/CirclePack.h"

#include "Core/DiskScanner.h"

#include <algorithm>
#include <cmath>

namespace CirclePack {

namespace {

constexpr double minRadius = 1e-9;
constexpr double overlapTolerance = 1e-6;

// Moves c so that it touches p and q from outside.
void place(const PackedCircle& p, const PackedCircle& q, PackedCircle& c) {
    // Solves the triangle of centres: t is the fraction along the line between p and q, h the
    // offset across it. With p (1, 0), q (-1, 0) and all radii 1, d2 = q2 = p2 = 4, so t = 0.5, h
    // = 0.866 and c lands at (0, 1.732). Both branches choose the same side, but swapping p and q
    // mirrors c.
    const double dx = p.x - q.x;
    const double dy = p.y - q.y;
    const double d2 = dx * dx + dy * dy;
    if (!(d2 > 0)) {
        c.x = q.x + c.r;
        c.y = q.y;
        return;
    }
    const double q2 = (q.r + c.r) * (q.r + c.r);
    const double p2 = (p.r + c.r) * (p.r + c.r);
    if (p2 >= q2) {
        const double t = (d2 + q2 - p2) / (2 * d2);
        // Rounding can take the difference below zero when the centres are nearly in line; the
        // clamp keeps the root from becoming NaN.
        const double h = std::sqrt(std::max(0.0, q2 / d2 - t * t));
        c.x = q.x + t * dx - h * dy;
        c.y = q.y + t * dy + h * dx;
    } else {
        const double t = (d2 + p2 - q2) / (2 * d2);
        const double h = std::sqrt(std::max(0.0, p2 / d2 - t * t));
        c.x = p.x - t * dx - h * dy;
        c.y = p.y - t * dy + h * dx;
    }
}

bool overlaps(const PackedCircle& a, const PackedCircle& b) {
    // Shortening the sum by the tolerance keeps rounding from reporting a mere contact as an
    // overlap.
    const double e = a.r + b.r - overlapTolerance;
    if (!(e > 0)) return false;
    const double dx = a.x - b.x;
    const double dy = a.y - b.y;
    return dx * dx + dy * dy < e * e;
}

// Squared distance from the origin of the weighted point between m and its successor n.
double score(const PackedCircle& m, const PackedCircle& n) {
    // For touching circles this is the contact point: m at x 0 with radius 3 and n at x 4 with
    // radius 1 give (0 * 1 + 4 * 3) / 4 = 3.
    const double w = m.r + n.r;
    const double x = (m.x * n.r + n.x * m.r) / w;
    const double y = (m.y * n.r + n.y * m.r) / w;
    return x * x + y * y;
}

// Centres the bounding box on the origin; returns the extent from the origin.
double center(std::vector<PackedCircle>& circles) {
    double minX = circles[0].x - circles[0].r, maxX = circles[0].x + circles[0].r;
    double minY = circles[0].y - circles[0].r, maxY = circles[0].y + circles[0].r;
    for (const auto& c : circles) {
        minX = std::min(minX, c.x - c.r);
        maxX = std::max(maxX, c.x + c.r);
        minY = std::min(minY, c.y - c.r);
        maxY = std::max(maxY, c.y + c.r);
    }
    const double cx = (minX + maxX) / 2;
    const double cy = (minY + maxY) / 2;
    double extent = 0;
    for (auto& c : circles) {
        c.x -= cx;
        c.y -= cy;
        extent = std::max(extent, c.r + std::sqrt(c.x * c.x + c.y * c.y));
    }
    return extent;
}

} // namespace

Packing pack(const std::vector<double>& radii) {
    Packing out;
    out.circles.reserve(radii.size());
    for (double r : radii)
        out.circles.push_back({0, 0, r > minRadius ? r : minRadius});
    auto& c = out.circles;
    const size_t n = c.size();
    if (n == 0) return out;
    if (n == 1) {
        out.radius = c[0].r;
        return out;
    }

    // The first two touch on the x axis: radii 3 and 1 get centres -1 and 3, meeting at x 2.
    c[0].x = -c[1].r;
    c[1].x = c[0].r;
    if (n > 2) {
        place(c[1], c[0], c[2]);
        std::vector<size_t> next(n), prev(n);
        next[0] = 1, next[1] = 2, next[2] = 0;
        prev[0] = 2, prev[1] = 0, prev[2] = 1;
        size_t a = 0, b = 1;

        for (size_t i = 3; i < n; ++i) {
            bool restart = true;
            while (restart) {
                restart = false;
                place(c[a], c[b], c[i]);
                // Walks the chain both ways from the gap, advancing the side with less radius
                // summed so far. A hit at j or k drops the circles between it and the gap from the
                // chain and places the new one again; each cut shortens the chain, so the retries
                // end.
                size_t j = next[b], k = prev[a];
                double sj = c[b].r, sk = c[a].r;
                while (j != next[k]) {
                    if (sj <= sk) {
                        if (overlaps(c[j], c[i])) {
                            b = j;
                            next[a] = b, prev[b] = a;
                            restart = true;
                            break;
                        }
                        sj += c[j].r;
                        j = next[j];
                    } else {
                        if (overlaps(c[k], c[i])) {
                            a = k;
                            next[a] = b, prev[b] = a;
                            restart = true;
                            break;
                        }
                        sk += c[k].r;
                        k = prev[k];
                    }
                }
            }

            prev[i] = a, next[i] = b, next[a] = i, prev[b] = i;

            // The next circle goes into the scored gap nearest the origin, which keeps the pack
            // round. The pair that starts at i is not scored.
            size_t best = a;
            double bestScore = score(c[a], c[next[a]]);
            for (size_t m = next[i]; m != i; m = next[m]) {
                const double s = score(c[m], c[next[m]]);
                if (s < bestScore) best = m, bestScore = s;
            }
            a = best;
            b = next[a];
        }
    }

    out.radius = std::max(0.0, center(c));
    return out;
}

} // namespace CirclePack

void BubbleLayout::reset(int64_t revision) {
    if (revision == revision_) return;
    children_.clear();
    absolute_.clear();
    revision_ = revision;
}

const std::vector<BubbleLayout::PackedChild>& BubbleLayout::packedChildren(const FileNode& folder) {
    if (auto hit = children_.find(&folder); hit != children_.end()) return hit->second;

    std::vector<FileNode*> kept;
    for (FileNode* child : folder.children) {
        // Children are taken in stored order without sorting, so the largest come first only if
        // the tree already holds them that way.
        if (kept.size() == static_cast<size_t>(maxChildren)) break;
        if (child->size > 0) kept.push_back(child);
    }
    std::vector<double> radii;
    radii.reserve(kept.size());
    for (const FileNode* child : kept)
        radii.push_back(std::sqrt(static_cast<double>(child->size)));

    const auto packing = CirclePack::pack(radii);
    // Leaves a 6% margin inside the parent. Sizes 9 and 1 give radii 3 and 1, a pack radius of 4
    // and a scale of 0.235, hence 0.705 and 0.235.
    const double scale = packing.radius > 0 ? 0.94 / packing.radius : 0;
    std::vector<PackedChild> list;
    list.reserve(kept.size());
    for (size_t i = 0; i < kept.size(); ++i) {
        const auto& c = packing.circles[i];
        list.push_back({kept[i], {c.x * scale, c.y * scale, c.r * scale}});
    }
    return children_.emplace(&folder, std::move(list)).first->second;
}

PackedCircle BubbleLayout::circle(const FileNode& node) {
    if (auto hit = absolute_.find(&node); hit != absolute_.end()) return hit->second;
    if (!node.parent) return absolute_[&node] = {0, 0, 1};

    const PackedCircle pc = circle(*node.parent);
    for (const auto& entry : packedChildren(*node.parent)) {
        if (entry.node != &node) continue;
        const auto& c = entry.circle;
        return absolute_[&node] = {pc.x + pc.r * c.x, pc.y + pc.r * c.y, pc.r * c.r};
    }
    // This fallback is not cached, so each call for such a node searches the siblings again.
    return pc;
}
