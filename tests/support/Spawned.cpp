/*
 * Starts a child with posix_spawn and tracks it through pid_ and reaped_. A failed start leaves
 * pid_ at -1, which the other methods treat as already ended. Once reaped_ is set, no more signals
 * or waits use the number, since the system may give it to another process.
 */
#include "support/Spawned.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

Spawned::Spawned(const std::string& path, const std::vector<std::string>& args,
                 const std::vector<std::string>& environment, int descriptor3) {
    std::vector<char*> argv{const_cast<char*>(path.c_str())};
    for (const auto& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    std::vector<std::string> merged;
    for (char** entry = environ; *entry; ++entry) {
        const char* equals = std::strchr(*entry, '=');
        // An entry without "=" counts as a name as a whole.
        const std::string name(*entry, equals ? std::size_t(equals - *entry) : std::strlen(*entry));
        bool replaced = false;
        // Comparing the "=" too keeps "PATH" from being replaced by an extra "PATHS=x".
        for (const auto& extra : environment)
            replaced = replaced || extra.compare(0, name.size() + 1, name + "=") == 0;
        if (!replaced) merged.emplace_back(*entry);
    }
    merged.insert(merged.end(), environment.begin(), environment.end());
    std::vector<char*> envp;
    for (auto& entry : merged)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // The file actions run in the order added, so the copy to 3 must come before the closing of
    // everything above it.
    if (descriptor3 >= 0) posix_spawn_file_actions_adddup2(&actions, descriptor3, 3);
    posix_spawn_file_actions_addclosefrom_np(&actions, descriptor3 >= 0 ? 4 : 3);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    // Ignored signals would stay ignored across exec, so all go back to their defaults.
    posix_spawnattr_setsigdefault(&attributes, &all);
    // Group 0 means a new group numbered like the child, which is what lets kill() signal -pid_.
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    if (posix_spawn(&pid, path.c_str(), &actions, &attributes, argv.data(), envp.data()) == 0) pid_ = pid;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
}

Spawned::~Spawned() {
    kill();
}

bool Spawned::running() const {
    if (pid_ <= 0 || reaped_) return false;
    siginfo_t info{};
    // With WNOHANG, waitid also returns 0 when nothing has ended; the zeroed si_pid tells the two
    // apart.
    return waitid(P_PID, id_t(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
}

bool Spawned::ended(int timeoutMs) {
    if (pid_ <= 0 || reaped_) return true;
    // Checks before sleeping, so a timeout of 0 looks once and 25 looks at 0, 10, 20 and 30 ms.
    for (int waited = 0;; waited += 10) {
        const pid_t answer = waitpid(pid_, nullptr, WNOHANG);
        // ECHILD means there is no such child left to wait for, so it counts as ended.
        if (answer == pid_ || (answer < 0 && errno == ECHILD)) {
            reaped_ = true;
            return true;
        }
        if (waited >= timeoutMs) return false;
        usleep(10000);
    }
}

void Spawned::kill() {
    if (pid_ <= 0 || reaped_) return;
    ::kill(-pid_, SIGKILL);
    ::kill(pid_, SIGKILL);
    while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
    reaped_ = true;
}
