#pragma once
// A fake home folder with a macOS-style Library in a temporary tree. It becomes $HOME for the process
// (every test runs in its own process, before anything reads the home folder) and Full Disk Access is
// taken as granted unless a test says otherwise.
#include "Core/Cleanup.h"
#include "support/OwnProcess.h"
#include "support/TempTree.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

class FakeHome {
  public:
    FakeHome();

    [[nodiscard]] const TempTree& tree() const { return tree_; }
    [[nodiscard]] const std::string& root() const { return tree_.root(); }
    [[nodiscard]] std::string path(std::string_view relative) const { return tree_.path(relative); }
    std::string file(std::string_view relative, int64_t allocated = 4096) const {
        return tree_.file(relative, allocated);
    }
    std::string folder(std::string_view relative) const { return tree_.folder(relative); }
    std::string link(std::string_view relative, std::string_view target) const {
        return tree_.link(relative, target);
    }

    // Catalogue roots inside this home: no per-user temporary folder, the shared one at "tmp-shared",
    // application folders "Applications" and "System-Applications", no tool folders, xcrun at "bin/xcrun".
    [[nodiscard]] CleanCatalog::CatalogRoots roots() const;

  private:
    TempTree tree_;
};

// Sets the modification and access dates of `path` itself (a link is not followed).
void setDates(const std::string& path, std::chrono::system_clock::time_point modified,
              std::chrono::system_clock::time_point accessed);
void setDates(const std::string& path, std::chrono::system_clock::time_point both);
