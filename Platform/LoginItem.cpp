/*
 * Keeps a desktop entry that starts the program at login, and reads it back to tell whether it is
 * in force. registerItem quotes the program path with execArgument and swaps the finished file
 * into place; isEnabled parses the file and undoes that quoting in reverse order, unescapeValue
 * first and firstArgument second. A change to one side of the quoting needs its match on the
 * other, or a registered program would no longer be recognised.
 */
#include "Platform/LoginItem.h"

#include "Core/Format.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::size_t maxEntryBytes = 64 * 1024;

// Reads errno, so it must be called before anything else can change it.
LoginItem::Outcome failure(const std::string& what) {
    return {false, what + ": " + std::strerror(errno)};
}

// One argument of an Exec line (desktop entry quoting), then the string-level escapes of a value.
std::string execArgument(const std::string& program) {
    std::string argument;
    // An empty argument must be written as "" or it would vanish from the line.
    bool quote = program.empty();
    for (const char c : program) {
        if (std::strchr(" \t\n\"'\\><~|&;$*?#()`", c)) quote = true;
        // These four characters are also in the set above, so quote is already true when one is
        // met. For /opt/my $app the argument becomes "/opt/my \$app" in quotes, and the second
        // pass doubles the backslash: "/opt/my \\$app".
        if (quote && std::strchr("\"`$\\", c)) argument += '\\';
        // A single % would start a field code in an Exec line; doubled, it stands for itself.
        if (c == '%') argument += '%';
        argument += c;
    }
    if (quote) argument = '"' + argument + '"';
    std::string value;
    for (const char c : argument) {
        if (c == '\\')
            value += "\\\\";
        else if (c == '\n')
            value += "\\n";
        else if (c == '\t')
            value += "\\t";
        else if (c == '\r')
            value += "\\r";
        else
            value += c;
    }
    return value;
}

// Undoes the second pass of execArgument: \\$ becomes \$. An unknown escape yields its second
// character, and a lone backslash at the end is kept.
std::string unescapeValue(std::string_view value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        const char next = value[++i];
        out += next == 's' ? ' ' : next == 'n' ? '\n' : next == 't' ? '\t' : next == 'r' ? '\r' : next;
    }
    return out;
}

// The program an Exec line starts: its first argument, quotes and escapes undone.
std::string firstArgument(const std::string& exec) {
    std::string out;
    std::size_t i = 0;
    if (!exec.empty() && exec.front() == '"') {
        for (i = 1; i < exec.size() && exec[i] != '"'; ++i) {
            if (exec[i] == '\\' && i + 1 < exec.size()) ++i;
            out += exec[i];
        }
    } else {
        for (; i < exec.size() && exec[i] != ' ' && exec[i] != '\t'; ++i)
            out += exec[i];
    }
    // Turns %% back into %; a single % is kept as it is.
    std::string program;
    for (std::size_t j = 0; j < out.size(); ++j) {
        program += out[j];
        if (out[j] == '%' && j + 1 < out.size() && out[j + 1] == '%') ++j;
    }
    return program;
}

std::optional<std::string> readEntry(const std::string& file) {
    // O_NONBLOCK keeps a FIFO at this path from blocking the open; the regular-file test below
    // then turns it away.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    std::optional<std::string> text;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && std::size_t(st.st_size) <= maxEntryBytes) {
        std::string data(std::size_t(st.st_size), '\0');
        std::size_t got = 0;
        while (got < data.size()) {
            const ssize_t n = ::read(fd, data.data() + got, data.size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += std::size_t(n);
        }
        // The file may have shrunk since fstat, so the text is cut to the bytes really read.
        data.resize(got);
        text = std::move(data);
    }
    ::close(fd);
    return text;
}

// Creates missing parents first, by recursion that ends at an existing entry or at the root. An
// existing entry that is not a folder gives false.
bool makeFolders(const std::string& folder) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    if (folder == "/" || folder.empty()) return false;
    if (!makeFolders(Path::parent(folder))) return false;
    // EEXIST means another process made the folder between the stat and this call.
    return ::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

} // namespace

namespace LoginItem {

std::string defaultFile() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored, just like an unset one.
    const std::string folder = config && config[0] == '/' ? std::string(config) : Home::path(".config");
    return Path::join(folder, "autostart/quon.desktop");
}

std::string ownProgram() {
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer);
    // readlink writes no terminator, so the length comes from n. A failure gives an empty string,
    // for which isEnabled answers false.
    return n > 0 ? std::string(buffer, std::size_t(n)) : std::string();
}

bool isEnabled(const std::string& file, const std::string& program) {
    const auto text = readEntry(file);
    if (!text || program.empty()) return false;
    std::string_view rest = *text;
    bool inGroup = false, hidden = false;
    std::optional<std::string> exec;
    while (!rest.empty()) {
        // The last line may lack its newline: find then gives npos, and both min calls hold the
        // cut within the text.
        const std::size_t end = std::min(rest.find('\n'), rest.size());
        std::string_view line = rest.substr(0, end);
        rest.remove_prefix(std::min(end + 1, rest.size()));
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!line.empty() && line.front() == '[') {
            // Keys in other groups, which may have an Exec of their own, are ignored. Within this
            // group a later key replaces an earlier one.
            inGroup = line == "[Desktop Entry]";
            continue;
        }
        const std::size_t equals = line.find('=');
        if (!inGroup || equals == std::string_view::npos) continue;
        std::string_view key = line.substr(0, equals), value = line.substr(equals + 1);
        while (!key.empty() && key.back() == ' ')
            key.remove_suffix(1);
        while (!value.empty() && value.front() == ' ')
            value.remove_prefix(1);
        if (key == "Exec") exec = unescapeValue(value);
        if (key == "Hidden") hidden = value == "true";
    }
    return exec && !hidden && firstArgument(*exec) == program;
}

Outcome registerItem(const std::string& file, const std::string& program) {
    const std::string folder = Path::parent(file);
    if (!makeFolders(folder)) return failure("No se pudo crear " + folder);
    const std::string text =
        "[Desktop Entry]\nType=Application\nName=Quon\nExec=" + execArgument(program) + "\nTerminal=false\n";
    // Made in the target's own folder, because rename cannot cross file systems.
    std::string temporary = file + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return failure("No se pudo escribir " + file);
    std::size_t done = 0;
    // mkostemp creates the file with mode 0600, so the wider mode is set explicitly.
    bool written = ::fchmod(fd, 0644) == 0;
    while (written && done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        written = n > 0;
        if (written) done += std::size_t(n);
    }
    // Synced before the rename, so that the new name does not reach the disk ahead of its content.
    written = written && ::fsync(fd) == 0;
    // close and unlink may change errno, so the write's error is kept for the message.
    const int saved = errno;
    written = ::close(fd) == 0 && written;
    // Renamed over the old entry (a link in its place included): never half a file under its name.
    if (!written || ::rename(temporary.c_str(), file.c_str()) != 0) {
        const int error = written ? errno : saved;
        ::unlink(temporary.c_str());
        errno = error;
        return failure("No se pudo escribir " + file);
    }
    return {true, {}};
}

Outcome unregisterItem(const std::string& file) {
    if (::unlink(file.c_str()) != 0 && errno != ENOENT) return failure("No se pudo borrar " + file);
    return {true, {}};
}

} // namespace LoginItem
