#include "Core/Remover.h"

#include "Core/FileSystem.h"
#include "Core/Format.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using FileSystem::Identity;

bool isPermission(int error) {
    return error == EACCES || error == EPERM;
}

// Descriptors ran out: the walk gives back what it can spare and tries again a few times before it reports
// the shortage, which is never taken for an unreadable folder.
template <typename Open, typename Spare> int retryingOpen(Open open, Spare spare) {
    for (int attempt = 0;; ++attempt) {
        const int fd = open();
        const int error = errno;
        if (fd >= 0 || (error != EMFILE && error != ENFILE) || attempt == 50) {
            errno = error;
            return fd;
        }
        if (!spare()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// A folder on the walk's stack: its name in its parent and what it was when entered. Its descriptor is
// closed once it lies deeper than the window of open folders below the top.
struct Frame {
    std::string name;
    Identity id;
    int fd = -1;
    std::string pending; // entry names still to visit, each ended by a NUL
    std::size_t next = 0;
    int failuresBefore = 0;
};

class Walk {
  public:
    Walk(int parentFd, std::size_t maxOpen) : parentFd_(parentFd), maxOpen_(maxOpen < 2 ? 2 : maxOpen) {}
    ~Walk() {
        for (auto& frame : stack_)
            if (frame.fd >= 0) ::close(frame.fd);
    }

    int run(const std::string& name) {
        const auto parent = FileSystem::identify(parentFd_, "");
        if (!parent) return errno;
        const auto id = FileSystem::identify(parentFd_, name.c_str());
        if (!id) return errno;
        if (!id->isFolder()) {
            if (::unlinkat(parentFd_, name.c_str(), 0) != 0) return errno;
            return 0;
        }
        // The entry itself the root of a mount: another file system, or the same one bound here.
        if (id->mountRoot || id->mount != parent->mount || id->device != parent->device) return EXDEV;
        start_ = *id;
        enter(parentFd_, name, *id);
        while (!stack_.empty() && !aborted_)
            step();
        return other_ ? other_ : permission_;
    }

  private:
    void note(int error) {
        if (error == 0) error = EIO; // a failure is never success
        ++failures_;
        if (isPermission(error)) {
            if (!permission_) permission_ = error;
        } else if (!other_) {
            other_ = error;
        }
    }

    // The open descriptors are those of the frames from `lowestOpen_` to the top.
    void closeBelow(std::size_t index) {
        for (; lowestOpen_ < index && lowestOpen_ < stack_.size(); ++lowestOpen_)
            if (stack_[lowestOpen_].fd >= 0) {
                ::close(stack_[lowestOpen_].fd);
                stack_[lowestOpen_].fd = -1;
            }
    }

    // Closes the lowest descriptor of the window; false when only the top is open.
    bool spare() {
        if (stack_.size() < 2 || lowestOpen_ + 1 >= stack_.size()) return false;
        closeBelow(lowestOpen_ + 1);
        return true;
    }

    // Opens the folder `name` of `folderFd`, seen as `id`, and pushes it with its entry names.
    void enter(int folderFd, const std::string& name, const Identity& id) {
        const int fd = retryingOpen(
            [&] { return ::openat(folderFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); },
            [&] { return spare(); });
        if (fd < 0) {
            const int openError = errno;
            if (openError == EMFILE || openError == ENFILE) {
                note(openError);
                return;
            }
            // An empty folder we may not read can still go.
            if (::unlinkat(folderFd, name.c_str(), AT_REMOVEDIR) != 0)
                note(errno == ENOTEMPTY || errno == EEXIST ? openError : errno);
            return;
        }
        const auto opened = FileSystem::identify(fd, "");
        if (!opened || !opened->sameAs(id)) {
            ::close(fd);
            note(ESTALE); // swapped while we looked
            return;
        }
        Frame frame;
        frame.name = name;
        frame.id = id;
        frame.fd = fd;
        frame.failuresBefore = failures_;
        // Names first: removing while reading the same stream may skip entries.
        char buffer[32768];
        for (;;) {
            const long n = ::getdents64(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) note(errno);
            if (n <= 0) break;
            for (long at = 0; at < n;) {
                const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
                at += entry->d_reclen;
                const char* entryName = entry->d_name;
                if (std::strcmp(entryName, ".") == 0 || std::strcmp(entryName, "..") == 0) continue;
                frame.pending.append(entryName);
                frame.pending.push_back('\0');
            }
        }
        stack_.push_back(std::move(frame));
        if (stack_.size() > maxOpen_) closeBelow(stack_.size() - maxOpen_);
    }

    void step() {
        Frame& top = stack_.back();
        if (top.next < top.pending.size()) {
            const std::string name(top.pending.c_str() + top.next);
            top.next += name.size() + 1;
            const int fd = top.fd;
            const auto id = FileSystem::identify(fd, name.c_str());
            if (!id) {
                if (errno != ENOENT) note(errno);
                return;
            }
            if (!id->isFolder()) {
                if (::unlinkat(fd, name.c_str(), 0) != 0 && errno != ENOENT) note(errno);
                return;
            }
            // Never into another mount, even a bind mount of this very disk.
            if (id->mountRoot || id->mount != start_.mount || id->device != start_.device) {
                note(EXDEV);
                return;
            }
            enter(fd, name, *id);
            return;
        }

        // Every entry visited: the folder goes from its parent.
        Frame done = std::move(stack_.back());
        stack_.pop_back();
        int parentFd = parentFd_;
        if (!stack_.empty()) {
            Frame& parent = stack_.back();
            if (lowestOpen_ >= stack_.size()) lowestOpen_ = stack_.size() - 1;
            if (parent.fd < 0) {
                // Back up through "..", which must still be the folder we came from.
                parent.fd =
                    retryingOpen([&] { return ::openat(done.fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC); },
                                 [&] { return spare(); });
                const int openError = errno;
                const auto back = parent.fd >= 0 ? FileSystem::identify(parent.fd, "") : std::nullopt;
                if (!back || !back->sameAs(parent.id)) {
                    note(parent.fd < 0 ? openError : ESTALE);
                    aborted_ = true; // moved away beneath us: nothing above can be trusted
                }
            }
            parentFd = parent.fd;
        }
        ::close(done.fd);
        if (aborted_) return;
        // A folder left non-empty by a failure below already carries that failure.
        if (::unlinkat(parentFd, done.name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT &&
            failures_ == done.failuresBefore)
            note(errno);
    }

    int parentFd_;
    std::size_t maxOpen_;
    Identity start_;
    std::vector<Frame> stack_;
    std::size_t lowestOpen_ = 0;
    bool aborted_ = false;
    int permission_ = 0;
    int other_ = 0;
    int failures_ = 0;
};

} // namespace

namespace Remover {

int remove(const std::string& path, std::size_t maxOpen) {
    const std::string name = Path::lastComponent(path);
    if (path.empty() || path.front() != '/' || name.empty() || name == "/" || name == "." || name == "..")
        return EINVAL;
    const int parentFd = FileSystem::openFolderWithoutLinks(Path::parent(path));
    if (parentFd < 0) return errno;
    const int error = Walk(parentFd, maxOpen).run(name);
    ::close(parentFd);
    return error;
}

} // namespace Remover
