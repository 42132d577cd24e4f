/*
 * Turns the text files under a /proc-shaped folder into numbers, and sends signals to processes it
 * has checked. The per-process readers build a path with entry, load the file through readFile and
 * pick out values with parse or field; a file they cannot use comes back as absent or false.
 * Counts in kibibytes, pages and ticks become bytes and nanoseconds, held at the largest value
 * instead of wrapping. The signalling step relies on the same readers for start time and owner,
 * run while a pidfd is already open.
 */
#include "Platform/ProcessTable.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// No file of the table is near this; a fixture that is must not cost more.
constexpr std::size_t maxFileBytes = 64 * 1024;

// A null name gives the process's own folder: root "/proc" and pid 42 make "/proc/42", and with
// "stat" it is "/proc/42/stat".
std::string entry(const std::string& root, int32_t pid, const char* name) {
    std::string path = root;
    path += '/';
    path += std::to_string(pid);
    if (name) {
        path += '/';
        path += name;
    }
    return path;
}

std::optional<std::string> readFile(const std::string& path) {
    // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer, and O_CLOEXEC keeps the
    // descriptor out of child processes.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    std::string data;
    char buffer[4096];
    bool failed = false;
    // Reads until end of file, since files of /proc report no useful size beforehand. The limit is
    // tested before a read, so the text can pass 64 KiB by up to 4095 bytes; the rest is left
    // unread and the call still succeeds.
    while (data.size() < maxFileBytes) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) failed = true;
        if (n <= 0) break;
        data.append(buffer, std::size_t(n));
    }
    ::close(fd);
    // A read can fail midway, for instance when the process exits; the part already read is then
    // dropped, so callers don't parse half a file.
    if (failed) return std::nullopt;
    return data;
}

// from_chars skips no blanks, hence the loop. Text after the number is ignored: "   16318000 kB"
// gives 16318000. A number too large for T fails, and on failure value keeps what it held.
template <class T> bool parse(std::string_view text, T& value) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end != text.data();
}

// The number after "Key:" on its own line ("MemTotal:   16318000 kB").
std::optional<int64_t> field(std::string_view text, std::string_view key) {
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        const std::string_view line = text.substr(at, end - at);
        // The colon must follow the key at once, so a longer key with the same beginning does not
        // match. The size test comes first because it makes reading line[key.size()] valid.
        if (line.size() > key.size() && line.substr(0, key.size()) == key && line[key.size()] == ':') {
            int64_t value = 0;
            if (parse(line.substr(key.size() + 1), value)) return value;
            return std::nullopt;
        }
        // Past the last line this is one more than the size, which ends the loop.
        at = end + 1;
    }
    return std::nullopt;
}

// Negative counts become 0 and counts above INT64_MAX / 1024 become INT64_MAX; 3 gives 3072.
int64_t kibibytes(int64_t count) {
    return count > INT64_MAX / 1024 ? INT64_MAX : count < 0 ? 0 : count * 1024;
}

// Asked of the system once. The result is at least 1, which stat needs because it divides by it.
uint64_t ticksPerSecond() {
    static const uint64_t value = [] {
        const long hz = sysconf(_SC_CLK_TCK);
        return hz > 0 ? uint64_t(hz) : uint64_t(100);
    }();
    return value;
}

int64_t pageSize() {
    static const int64_t value = [] {
        const long size = sysconf(_SC_PAGESIZE);
        return size > 0 ? int64_t(size) : int64_t(4096);
    }();
    return value;
}

} // namespace

namespace ProcessTable {

std::optional<std::vector<int32_t>> list(const std::string& root, std::size_t limit) {
    DIR* folder = ::opendir(root.c_str());
    if (!folder) return std::nullopt;
    std::vector<int32_t> pids;
    // The reservation is capped apart from the limit, so a huge limit costs no memory up front.
    pids.reserve(std::min<std::size_t>(limit, 1024));
    while (pids.size() < limit) {
        const dirent* item = ::readdir(folder);
        if (!item) break;
        const std::string_view name = item->d_name;
        // Drops ".", "..", "self" and other names that are not numbers before parsing, and also
        // numbers with a leading zero.
        if (name.empty() || name.front() < '1' || name.front() > '9') continue;
        int32_t pid = 0;
        const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
        // The whole name must be the number: "12ab" stops early and is refused, as is a value past
        // 32 bits.
        if (error == std::errc() && end == name.data() + name.size() && pid > 0) pids.push_back(pid);
    }
    ::closedir(folder);
    return pids;
}

std::optional<std::string> executable(int32_t pid, const std::string& root) {
    char buffer[PATH_MAX];
    // readlink writes no terminating zero, so the string below is built from the returned length.
    const ssize_t n = ::readlink(entry(root, pid, "exe").c_str(), buffer, sizeof buffer);
    if (n < 1) return std::nullopt;
    std::string path(buffer, std::size_t(n));
    constexpr std::string_view deleted = " (deleted)";
    // Strictly longer, so that cutting the suffix never leaves an empty path.
    if (path.size() > deleted.size() &&
        path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0)
        path.resize(path.size() - deleted.size());
    return path;
}

std::optional<Stat> stat(int32_t pid, const std::string& root) {
    const auto text = readFile(entry(root, pid, "stat"));
    if (!text) return std::nullopt;
    // "pid (comm) S ppid ...": comm may hold spaces and parentheses of its own, so it ends at the last ')'.
    const std::size_t open = text->find('(');
    const std::size_t close = text->rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) return std::nullopt;
    Stat result;
    result.command = text->substr(open + 1, close - open - 1);
    // Fields from 3 (state) on, each after one space.
    std::string_view rest = std::string_view(*text).substr(close + 1);
    // Index i holds field i + 3 of the file, because pid and comm are already behind: 11 and 12
    // are fields 14 and 15 (user and system time), 19 is field 22 (start time).
    std::vector<std::string_view> fields;
    fields.reserve(24);
    while (!rest.empty() && fields.size() < 20) {
        while (!rest.empty() && rest.front() == ' ')
            rest.remove_prefix(1);
        const std::size_t end = std::min(rest.find(' '), rest.size());
        // Only spaces were left, so there is no further field.
        if (end == 0) break;
        fields.push_back(rest.substr(0, end));
        rest.remove_prefix(end);
    }
    if (fields.size() < 20 || fields[0].size() != 1) return std::nullopt;
    // At 100 ticks a second, 250 user and 50 system ticks give 3,000,000,000 ns. The start time
    // stays in ticks, exactly as read, since it is compared for equality.
    uint64_t user = 0, system = 0;
    if (!parse(fields[11], user) || !parse(fields[12], system) || !parse(fields[19], result.startTime))
        return std::nullopt;
    result.state = fields[0][0];
    // Ticks to nanoseconds without overflow; a sum past 64 bits stays at the largest value.
    const unsigned __int128 ns = ((unsigned __int128)user + system) * 1'000'000'000u / ticksPerSecond();
    result.cpuTime = ns > UINT64_MAX ? UINT64_MAX : uint64_t(ns);
    return result;
}

std::optional<int64_t> footprint(int32_t pid, const std::string& root) {
    // The status counters, not smaps_rollup: that one walks every page table of the process, tens of
    // milliseconds for a large one on every refresh.
    if (const auto status = readFile(entry(root, pid, "status"))) {
        if (const auto anonymous = field(*status, "RssAnon")) {
            // A status without VmSwap counts as nothing swapped; only a missing or unreadable
            // RssAnon leads to statm.
            const int64_t swapped = kibibytes(field(*status, "VmSwap").value_or(0));
            // The room left is compared before adding, because signed overflow would be undefined.
            return kibibytes(*anonymous) > INT64_MAX - swapped ? INT64_MAX : kibibytes(*anonymous) + swapped;
        }
    }
    const auto statm = readFile(entry(root, pid, "statm"));
    if (!statm) return std::nullopt;
    std::string_view text = *statm;
    // The first three numbers are total, resident and shared pages. With "5000 1200 300" and
    // 4096-byte pages the answer is 900 * 4096 = 3,686,400 bytes.
    int64_t values[3] = {};
    for (auto& value : values) {
        while (!text.empty() && text.front() == ' ')
            text.remove_prefix(1);
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (error != std::errc()) return std::nullopt;
        text.remove_prefix(std::size_t(end - text.data()));
    }
    const int64_t pages = values[1] - values[2];
    if (pages <= 0) return 0;
    return pages > INT64_MAX / pageSize() ? INT64_MAX : pages * pageSize();
}

bool isOurs(int32_t pid, const std::string& root) {
    const auto status = readFile(entry(root, pid, "status"));
    if (!status) return false;
    // The newline in the search text ties the match to the start of a line; the 5 below is the
    // length of "\nUid:".
    const std::size_t at = status->find("\nUid:");
    if (at == std::string::npos) return false;
    std::string_view line = std::string_view(*status).substr(at + 5);
    line = line.substr(0, line.find('\n'));
    uint32_t real = 0, effective = 0;
    if (!parse(line, real)) return false;
    // Steps over the blanks and then the first number, so the next parse lands on the second:
    // "\t1000\t0" gives real 1000, effective 0. find returns npos when nothing is found, and min
    // turns that into the end of the line.
    line.remove_prefix(std::min(line.find_first_not_of(" \t"), line.size()));
    line.remove_prefix(std::min(line.find_first_of(" \t"), line.size()));
    if (!parse(line, effective)) return false;
    const uid_t us = ::getuid();
    // Both must match: a set-user-id program started by us has our real id but another effective
    // one.
    return real == us && effective == us;
}

int64_t physicalMemory() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    return pages > 0 ? int64_t(pages) * pageSize() : 0;
}

Memory memory(const std::string& root) {
    Memory result;
    const auto text = readFile(root + "/meminfo");
    const auto total = text ? field(*text, "MemTotal") : std::nullopt;
    const auto available = text ? field(*text, "MemAvailable") : std::nullopt;
    result.total = total ? kibibytes(*total) : physicalMemory();
    // Needs both figures; otherwise used stays 0 even with a known total. Totals of 16318000 kB
    // with 10000000 kB available give 6318000 * 1024 = 6,469,632,000 bytes used.
    if (total && available) result.used = std::max<int64_t>(0, result.total - kibibytes(*available));
    return result;
}

// Has no relation to the time of day, so only differences between two readings mean anything.
uint64_t now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1'000'000'000u + uint64_t(ts.tv_nsec);
}

bool signal(int32_t pid, uint64_t startTime, int number) {
    if (!isRealPid(pid)) return false;
    // Pinned first: from here on the pid cannot name another process without the pidfd's one having ended,
    // and then the signal below fails instead of reaching the newcomer.
    // Raw calls: the C library's header of this release lacks C++ linkage for them.
    const int fd = int(::syscall(SYS_pidfd_open, pid_t(pid), 0u));
    if (fd < 0) return false;
    // Read from the default root, not a parameter, because the signal goes to a process of the
    // running system.
    const auto current = stat(pid);
    // An absent stat makes this false before its start time is read, and the owner is looked up
    // only once the start time fits.
    const bool same = current && current->startTime == startTime && isOurs(pid);
    const bool sent = same && ::syscall(SYS_pidfd_send_signal, fd, number, nullptr, 0u) == 0;
    ::close(fd);
    return sent;
}

} // namespace ProcessTable
