/*
 * Runs a dbus-daemon that forks into the background, so its address and process id are read from
 * the captured output; the destructor ends it by that id.
 */
#include "support/SessionBus.h"

#include "Platform/Process.h"

#include <csignal>
#include <cstdlib>
#include <sstream>

SessionBus::SessionBus() {
    Process::Options options;
    options.captureOutput = true;
    options.timeout = 10;
    options.drainSeconds = 0.5;
    const auto started = Process::run("/usr/bin/dbus-daemon",
                                      {"--session", "--fork", "--print-address=1", "--print-pid=1"}, options);
    std::istringstream lines(started.output);
    std::string address;
    long pid = -1;
    // Without both lines, address_ stays empty, pid_ stays -1 and the environment is untouched.
    if (!std::getline(lines, address) || !(lines >> pid) || address.empty()) return;
    address_ = address;
    pid_ = pid_t(pid);
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
}

SessionBus::~SessionBus() {
    if (pid_ > 0) ::kill(pid_, SIGTERM);
}
