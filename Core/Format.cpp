/*
 * Turns byte counts, paths and raw bytes into text, and measures files on disk. The Path functions
 * work on characters alone and never touch the disk. The locale's separators and the folder behind
 * Home::url are read once and then kept, so the locale must be set before the first size is
 * formatted. allocatedSize, modificationDate and tildePath ask the system on each call, and the
 * first two look at a link itself, never at its target.
 */
#include "Core/Format.h"

#include <array>
#include <cctype>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <fts.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// `divisor` must be a multiple of 10^decimals, because scaled() divides by their quotient.
struct Unit {
    const char* name;
    uint64_t divisor; // bytes per unit
    int decimals;     // adaptive precision
};

// Decimal steps of 1000, KB to TB only.
constexpr std::array<Unit, 4> units{{
    {"KB", 1000ULL, 0},
    {"MB", 1000ULL * 1000, 1},
    {"GB", 1000ULL * 1000 * 1000, 2},
    {"TB", 1000ULL * 1000 * 1000 * 1000, 2},
}};

constexpr uint64_t pow10(int n) {
    uint64_t r = 1;
    while (n-- > 0)
        r *= 10;
    return r;
}

// Rounded value of `bytes` in `unit`, as an integer count of 10^-decimals steps (half up).
uint64_t scaled(uint64_t bytes, const Unit& unit) {
    // 1,550,000 bytes in MB: the step is 1,000,000 / 10 = 100,000, which gives 15 and a rest of
    // 50,000. That is half a step, so the result is 16, read as 1.6 MB.
    const uint64_t step = unit.divisor / pow10(unit.decimals);
    return bytes / step + (bytes % step >= (step + 1) / 2 ? 1 : 0);
}

// An absolute HOME wins; an unset or relative one gives way to the user's password entry, and "/"
// is the last resort. Trailing slashes are removed, which tildePath relies on when it cuts the
// home part off by length.
std::string homeFromSystem() {
    std::string home;
    if (const char* env = std::getenv("HOME"); env && env[0] == '/') {
        home = env;
    } else {
        std::vector<char> buffer(16384);
        passwd entry{};
        passwd* found = nullptr;
        // A return of 0 does not mean an entry was found; `found` stays null when the user has
        // none. The strings lie in `buffer`, so the folder is copied out before it goes.
        if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
            found->pw_dir && found->pw_dir[0] == '/')
            home = found->pw_dir;
    }
    if (home.empty()) return "/";
    while (home.size() > 1 && home.back() == '/')
        home.pop_back();
    return home;
}

int64_t blocksOf(const struct stat& st) {
    // st_blocks counts units of 512 bytes whatever the file system's block size, so this is the
    // space taken, not the file's length.
    return int64_t(st.st_blocks) * 512;
}

} // namespace

namespace Bytes {

// Starts at KB and moves up while the rounded value reaches 1000: 999,500 bytes round to 1000 KB,
// then to 10 tenths of a MB, shown as "1 MB". TB has no next unit, so only there can the whole
// part exceed three digits and need grouping. Zero and negative counts read "0 KB".
std::string string(int64_t bytes, char decimalSeparator, std::string_view groupSeparator) {
    if (bytes < 1) return "0 KB";
    const auto value = uint64_t(bytes);
    size_t index = 0;
    uint64_t rounded = scaled(value, units[0]);
    // A value that rounds to 1000 of a unit is shown in the next one ("1 MB", never "1000 KB").
    while (index + 1 < units.size() && rounded >= 1000 * pow10(units[index].decimals)) {
        ++index;
        rounded = scaled(value, units[index]);
    }
    const Unit& unit = units[index];
    // A positive count never reads as zero.
    if (rounded == 0) rounded = 1;
    const uint64_t factor = pow10(unit.decimals);
    std::string text = std::to_string(rounded / factor);
    // Works from the right, so the offsets still to come stay valid: "9223372" becomes "9223,372",
    // then "9,223,372".
    if (!groupSeparator.empty())
        for (auto at = text.size(); at > 3; at -= 3)
            text.insert(at - 3, groupSeparator);
    if (unit.decimals > 0) {
        // As a number the remainder has lost its leading zeros: 1,050,000,000 bytes are 105
        // hundredths of a GB, and the remainder 5 must be padded to "05" to read 1.05 GB, not 1.5.
        std::string fraction = std::to_string(rounded % factor);
        fraction.insert(0, size_t(unit.decimals) - fraction.size(), '0');
        while (!fraction.empty() && fraction.back() == '0')
            fraction.pop_back();
        if (!fraction.empty()) text += decimalSeparator + fraction;
    }
    return text + " " + unit.name;
}

std::string string(int64_t bytes) {
    return string(bytes, decimalSeparator(), groupSeparator());
}

const std::string& groupSeparator() {
    static const std::string& separator = *new std::string([] {
        // The text belongs to localeconv and may change with later calls, so it is copied. An
        // empty separator turns grouping off.
        const lconv* conv = std::localeconv();
        return std::string(conv && conv->thousands_sep ? conv->thousands_sep : "");
    }());
    return separator;
}

char decimalSeparator() {
    // Read on first use: by then the application has adopted the user's locale (setlocale(LC_ALL, "")).
    static const char separator = [] {
        const lconv* conv = std::localeconv();
        // Only a one-byte decimal point fits the char; a longer one is replaced by '.'.
        if (conv && conv->decimal_point && conv->decimal_point[0] && !conv->decimal_point[1])
            return conv->decimal_point[0];
        return '.';
    }();
    return separator;
}

} // namespace Bytes

namespace Home {

const std::string& url() {
    // Fixed at first use: a later change of HOME shows in tildePath but not here.
    static const std::string& home = *new std::string(homeFromSystem());
    return home;
}

std::string path(std::string_view relative) {
    if (relative.empty()) return url();
    return Path::join(url(), relative);
}

} // namespace Home

namespace Path {

// Leaves exactly one slash at the seam: "/" and "a" give "/a". An empty folder gives "/a" as well,
// and an empty name leaves the slash at the end.
std::string join(std::string_view folder, std::string_view name) {
    while (!folder.empty() && folder.back() == '/')
        folder.remove_suffix(1);
    while (!name.empty() && name.front() == '/')
        name.remove_prefix(1);
    std::string out(folder);
    out += '/';
    out += name;
    return out;
}

// "/a/b//" gives "b", and a path of slashes alone gives "/".
std::string lastComponent(std::string_view path) {
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    if (path == "/") return "/";
    const auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// "/a//b/" gives "/a". "/" is its own parent and a bare name has the parent "", so a loop that
// climbs must stop at both.
std::string parent(std::string_view path) {
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    const auto slash = path.rfind('/');
    if (slash == std::string_view::npos) return "";
    if (slash == 0) return "/";
    auto out = path.substr(0, slash);
    while (out.size() > 1 && out.back() == '/')
        out.remove_suffix(1);
    return std::string(out);
}

std::string extension(std::string_view path, bool lowercase) {
    const std::string name = lastComponent(path);
    const auto dot = name.rfind('.');
    // A leading dot belongs to the name and a final dot has nothing behind it, so ".npm" and "a."
    // have no extension; "a.tar.gz" has "gz".
    if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) return "";
    std::string ext = name.substr(dot + 1);
    if (lowercase)
        for (char& c : ext)
            if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return ext;
}

// Drops the folders too: "x/a.tar.gz" gives "a.tar". The extra 1 in the new length is the dot.
std::string deletingExtension(std::string_view name) {
    std::string last = lastComponent(name);
    const std::string ext = extension(last);
    if (ext.empty()) return last;
    last.resize(last.size() - ext.size() - 1);
    return last;
}

// Purely textual, links are not resolved. "/a/../../b" gives "/b", since ".." at the top of an
// absolute path is dropped, while a relative "../a" keeps it. "a/.." gives ".", and an empty path
// stays empty.
std::string standardize(std::string_view path) {
    const bool absolute = !path.empty() && path.front() == '/';
    std::vector<std::string_view> parts;
    size_t pos = 0;
    while (pos <= path.size()) {
        auto next = path.find('/', pos);
        if (next == std::string_view::npos) next = path.size();
        const auto piece = path.substr(pos, next - pos);
        pos = next + 1;
        if (piece.empty() || piece == ".") continue;
        if (piece == "..") {
            if (!parts.empty() && parts.back() != "..")
                parts.pop_back();
            else if (!absolute)
                parts.push_back(piece);
            continue;
        }
        parts.push_back(piece);
    }
    std::string out = absolute ? "/" : "";
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += '/';
        out += parts[i];
    }
    if (out.empty() && !path.empty()) return std::string(1, '.');
    return out;
}

// Compares text only, so both paths should be standardized first. The folder counts as inside
// itself, and an empty folder contains nothing.
bool isInside(std::string_view path, std::string_view folder) {
    while (folder.size() > 1 && folder.back() == '/')
        folder.remove_suffix(1);
    if (folder.empty()) return false;
    if (path == folder) return true;
    if (folder == "/") return !path.empty() && path.front() == '/';
    // Without the slash test "/ab" would count as inside "/a".
    return path.size() > folder.size() && path.substr(0, folder.size()) == folder &&
           path[folder.size()] == '/';
}

std::optional<std::string> fileLocation(std::string_view location) {
    // A plain path is returned untouched; a % in it is part of the name and is not decoded.
    if (!location.empty() && location.front() == '/') return std::string(location);
    constexpr std::string_view scheme = "file://";
    if (location.size() < scheme.size()) return std::nullopt;
    for (size_t i = 0; i < scheme.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(location[i])) != scheme[i]) return std::nullopt;
    auto rest = location.substr(scheme.size());
    // Only the local host: "file:///p" or "file://localhost/p".
    if (rest.substr(0, 9) == "localhost") rest.remove_prefix(9);
    if (rest.empty() || rest.front() != '/') return std::nullopt;
    // Cut before decoding, so that an escaped "%3F" stays in the name as a question mark.
    auto cut = rest.find_first_of("?#");
    if (cut != std::string_view::npos) rest = rest.substr(0, cut);
    std::string out;
    out.reserve(rest.size());
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (size_t i = 0; i < rest.size(); ++i) {
        // "%41" becomes 4 * 16 + 1 = 65, "A". A % without two hex digits behind it is kept as it
        // is.
        if (rest[i] == '%' && i + 2 < rest.size() && hex(rest[i + 1]) >= 0 && hex(rest[i + 2]) >= 0) {
            out += char(hex(rest[i + 1]) * 16 + hex(rest[i + 2]));
            i += 2;
        } else {
            out += rest[i];
        }
    }
    // A zero byte would end the path early in C calls such as lstat.
    if (out.find('\0') != std::string::npos) return std::nullopt;
    return out;
}

} // namespace Path

namespace Text {

// The pieces are views into `text`, which must outlive them. Empty pieces are dropped: "a,,b"
// split at ',' gives "a" and "b".
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> out;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(separator, start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start) out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

std::string removingAll(std::string text, std::string_view what) {
    // An empty `what` would be found again at the same place forever, as erasing it removes
    // nothing.
    if (what.empty()) return text;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at))
        text.erase(at, what.size());
    return text;
}

std::string fromUtf8Lossy(std::string_view bytes) {
    static constexpr std::string_view replacement = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(bytes.size());
    size_t i = 0;
    const size_t n = bytes.size();
    while (i < n) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            out += char(lead);
            ++i;
            continue;
        }
        // The narrowed second-byte ranges refuse overlong forms (E0, F0), surrogates (ED) and
        // values above U+10FFFF (F4). A lead that fits no branch, such as a stray continuation
        // byte, keeps `need` at 0 and is replaced alone.
        int need = 0;
        unsigned char low = 0x80, high = 0xBF; // allowed range of the second byte
        if (lead >= 0xC2 && lead <= 0xDF)
            need = 1;
        else if (lead == 0xE0)
            need = 2, low = 0xA0;
        else if (lead >= 0xE1 && lead <= 0xEC)
            need = 2;
        else if (lead == 0xED)
            need = 2, high = 0x9F;
        else if (lead >= 0xEE && lead <= 0xEF)
            need = 2;
        else if (lead == 0xF0)
            need = 3, low = 0x90;
        else if (lead >= 0xF1 && lead <= 0xF3)
            need = 3;
        else if (lead == 0xF4)
            need = 3, high = 0x8F;
        if (need == 0) {
            out += replacement;
            ++i;
            continue;
        }
        // Consume the longest valid prefix; an incomplete one becomes a single replacement.
        size_t j = i + 1;
        int got = 0;
        while (got < need && j < n) {
            const auto c = static_cast<unsigned char>(bytes[j]);
            const unsigned char lo = got == 0 ? low : 0x80;
            const unsigned char hi = got == 0 ? high : 0xBF;
            // The byte that breaks a sequence is left for the next round: E2 82 41 gives one
            // replacement, then "A".
            if (c < lo || c > hi) break;
            ++j;
            ++got;
        }
        if (got == need)
            out.append(bytes.substr(i, j - i));
        else
            out += replacement;
        i = j;
    }
    return out;
}

} // namespace Text

int64_t allocatedSize(const std::string& path) {
    struct stat st {};
    // A failed lookup and a link both give 0, so 0 does not prove that a file exists and is empty.
    if (lstat(path.c_str(), &st) != 0) return 0;
    if (S_ISLNK(st.st_mode)) return 0;
    if (!S_ISDIR(st.st_mode)) return blocksOf(st);

    // Physical walk: links are never followed; FTS_XDEV keeps it on the starting file system.
    std::string root = path;
    // fts_open takes a null-terminated list of writable strings, which the const `path` cannot
    // supply. FTS_NOCHDIR leaves the working directory alone, which all threads share.
    char* roots[] = {root.data(), nullptr};
    FTS* walk = fts_open(roots, FTS_PHYSICAL | FTS_NOCHDIR | FTS_XDEV, nullptr);
    if (!walk) return 0;
    int64_t total = 0;
    while (FTSENT* entry = fts_read(walk)) {
        switch (entry->fts_info) {
        case FTS_F:
        case FTS_DEFAULT:
            if (entry->fts_statp) total += blocksOf(*entry->fts_statp);
            break;
        default: // folders, links and unreadable entries add nothing
            break;
        }
    }
    fts_close(walk);
    return total;
}

std::optional<std::chrono::system_clock::time_point> modificationDate(const std::string& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) return std::nullopt;
    using namespace std::chrono;
    // The clock may tick more coarsely than nanoseconds, so the conversion has to be explicit; any
    // finer part is cut off.
    return system_clock::time_point(
        duration_cast<system_clock::duration>(seconds(st.st_mtim.tv_sec) + nanoseconds(st.st_mtim.tv_nsec)));
}

std::string tildePath(const std::string& path) {
    // Asked afresh on every call, like the file manager's answer.
    const std::string home = homeFromSystem();
    // With "/" as home every absolute path would count as inside it, and "/x" would turn into
    // "~x".
    if (home == "/") return path;
    if (path == home) return "~";
    if (Path::isInside(path, home)) {
        std::string out = "~";
        // `home` has no trailing slash, so the rest begins with one: with home "/home/u",
        // "/home/u/x" gives "~/x".
        out.append(path, home.size(), std::string::npos);
        return out;
    }
    return path;
}
