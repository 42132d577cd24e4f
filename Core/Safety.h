#pragma once
// The single judge of whether a location may be deleted.
#include <string>
#include <utility>

namespace Safety {

struct Verdict {
    enum class Kind { denied, allowed };
    Kind kind = Kind::allowed;
    std::string reason; // Spanish reason when denied, empty when allowed

    static Verdict allow() { return {Kind::allowed, {}}; }
    static Verdict deny(std::string why) { return {Kind::denied, std::move(why)}; }
    [[nodiscard]] bool allowed() const { return kind == Kind::allowed; }
    bool operator==(const Verdict&) const = default;
};

// A verdict with the path it was reached on: the real path of the parent plus the unresolved last
// component, which is what a removal must act on.
struct Judgement {
    Verdict verdict;
    std::string path;
    bool resolved = false; // the parent's real path was found (else `path` is the standardised text)
    bool operator==(const Judgement&) const = default;
};

// Accepts an absolute path, or a "file://" URL; anything else with a scheme is not a local file.
[[nodiscard]] Judgement judge(const std::string& location);
[[nodiscard]] Verdict check(const std::string& location);
[[nodiscard]] bool isAllowed(const std::string& location);

// The home folder, a folder that holds it, or a protected root: never a place whose content may be offered
// wholesale (the per-user temporary folder must not be one).
[[nodiscard]] bool isKeptFolder(const std::string& path);

} // namespace Safety
