#pragma once
// The single judge of whether a location may be deleted.
#include <string>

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

// Accepts an absolute path, or a "file://" URL; anything else with a scheme is not a local file.
[[nodiscard]] Verdict check(const std::string& location);
[[nodiscard]] bool isAllowed(const std::string& location);

} // namespace Safety
