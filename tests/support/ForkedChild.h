#pragma once
// Runs a piece of work in a forked child and brings back the text it returned.
#include <functional>
#include <optional>
#include <string>

// `prepare` runs first in the child (dropping rights, a namespace of its own); when it fails the child ends
// at once. Absent when the child could not be made or prepared, or did not end normally.
[[nodiscard]] std::optional<std::string> inForkedChild(const std::function<bool()>& prepare,
                                                       const std::function<std::string()>& work);
