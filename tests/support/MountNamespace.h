#pragma once
// Runs work in a forked child with a private mount namespace, so a test can mount a file system of its
// own (another device) inside its temporary folder without touching the host's mounts.
#include <functional>
#include <optional>
#include <string>

// The text `work` returned; absent when the child could not get a private namespace (no rights) or did not
// end normally.
[[nodiscard]] std::optional<std::string> inMountNamespace(const std::function<std::string()>& work);
// Mounts a small tmpfs at `path` (inside the child of inMountNamespace); false when it fails. Trees that
// are slow to remove from a disk (very deep ones) go there: they vanish with the namespace.
bool mountTmpfs(const std::string& path, const std::string& size = "16m");
// Binds `source` (a folder or a file) at `target` (inside the child of inMountNamespace): the same disk seen
// a second time; false when it fails.
bool bindMount(const std::string& source, const std::string& target);
