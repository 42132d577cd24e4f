#pragma once
// A temporary folder under /tmp, removed with everything in it when the object goes.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

class TempTree {
  public:
    TempTree();
    ~TempTree();
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    [[nodiscard]] const std::string& root() const { return root_; }
    // Absolute path of `relative` inside the tree ("" is the root); creates nothing.
    [[nodiscard]] std::string path(std::string_view relative) const;

    // Each maker creates missing parent folders and returns the absolute path.
    // A file taking `allocated` bytes on disk (posix_fallocate; use multiples of 4096 for exact figures).
    std::string file(std::string_view relative, int64_t allocated = 0) const;
    std::string write(std::string_view relative, std::string_view content) const;
    std::string folder(std::string_view relative) const;
    std::string link(std::string_view relative, std::string_view target) const;
    std::string fifo(std::string_view relative) const;
    // A copy of the executable `source`, runnable from its new place.
    std::string program(std::string_view relative, const std::string& source) const;
    // `levels` nested folders named "d" below `relative` (made too), built through descriptors so the depth
    // may pass PATH_MAX. `atEachLevel` gets each new folder's descriptor and level (1 = the first "d"),
    // to add entries there. Returns the path of `relative`.
    std::string chain(std::string_view relative, int levels,
                      const std::function<void(int folder, int level)>& atEachLevel = {}) const;
    // A file of `allocated` bytes at `name` inside the open folder `folder`.
    static void fileAt(int folder, const char* name, int64_t allocated);

    // Whole content of a file ("" when unreadable).
    [[nodiscard]] static std::string read(const std::string& path);
    // Whether anything (a dangling link included) is at `path`.
    [[nodiscard]] static bool exists(const std::string& path);

  private:
    void makeParents(const std::string& path) const;
    std::string root_;
};
