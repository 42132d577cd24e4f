#pragma once
// Byte text, home paths, path helpers and on-disk sizes.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Bytes {
// The one text of a byte count: decimal units KB..TB, adaptive precision, the locale's
// decimal separator; "0 KB" for zero and every negative count.
[[nodiscard]] std::string string(int64_t bytes);
// Same, with explicit separators (tests; the program uses the locale's). Whole units are grouped by
// thousands with `groupSeparator` (only terabytes ever need it).
[[nodiscard]] std::string string(int64_t bytes, char decimalSeparator, std::string_view groupSeparator = {});
// The user's locale decimal separator: LC_NUMERIC's, read once on first use (the application adopts the
// user's locale when it starts, before anything is formatted); "." when it is not a single character.
[[nodiscard]] char decimalSeparator();
// The locale's thousands separator (LC_NUMERIC), read once; empty in the C locale.
[[nodiscard]] const std::string& groupSeparator();
} // namespace Bytes

namespace Home {
// The user's home folder (from $HOME, else the password database), read once, no trailing "/".
[[nodiscard]] const std::string& url();
// The home folder with `relative` appended unchanged ("Library/Caches" -> "/home/u/Library/Caches").
[[nodiscard]] std::string path(std::string_view relative);
} // namespace Home

namespace Path {
// Joins a folder and a name with exactly one "/" ("/" + "x" is "/x", never "//x").
[[nodiscard]] std::string join(std::string_view folder, std::string_view name);
// Last path component ("/a/b/" -> "b", "/" -> "/").
[[nodiscard]] std::string lastComponent(std::string_view path);
// Parent folder ("/a/b" -> "/a", "/a" -> "/", "/" -> "/").
[[nodiscard]] std::string parent(std::string_view path);
// Extension of the last component without the dot, lower-cased ASCII only if asked;
// "" when none ("a." -> "", ".bashrc" -> "").
[[nodiscard]] std::string extension(std::string_view path, bool lowercase = false);
// The last component without its extension.
[[nodiscard]] std::string deletingExtension(std::string_view name);
// Resolves "." and ".." textually and removes duplicate and trailing "/"; keeps a leading "/".
[[nodiscard]] std::string standardize(std::string_view path);
// true when `path` equals `folder` or lies below it (whole components).
[[nodiscard]] bool isInside(std::string_view path, std::string_view folder);
// The path of a local location: an absolute path as it is, or a "file://" URL (local host, percent-decoded);
// absent for anything else.
[[nodiscard]] std::optional<std::string> fileLocation(std::string_view location);
} // namespace Path

namespace Text {
// Bytes as UTF-8 text; every maximal invalid subsequence becomes one U+FFFD.
[[nodiscard]] std::string fromUtf8Lossy(std::string_view bytes);
// `text` with every occurrence of `what` removed.
[[nodiscard]] std::string removingAll(std::string text, std::string_view what);
// The non-empty pieces of `text` between `separator`s, viewing `text`.
[[nodiscard]] std::vector<std::string_view> split(std::string_view text, char separator);
} // namespace Text

// Bytes the item takes on disk (st_blocks * 512). A link counts 0; a folder counts the files below it,
// hidden files and package contents included, never crossing into another file system. 0 when unreadable.
[[nodiscard]] int64_t allocatedSize(const std::string& path);
// Content modification date; absent when the item cannot be read.
[[nodiscard]] std::optional<std::chrono::system_clock::time_point> modificationDate(const std::string& path);
// "~" + rest when the path is the home folder or lies below it (whole components); else unchanged.
[[nodiscard]] std::string tildePath(const std::string& path);
