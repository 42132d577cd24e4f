#pragma once
// A private D-Bus session bus for one test process: its own dbus-daemon, made the session bus of this
// process (set before anything first connects to the session bus), ended with the object.
#include <string>
#include <sys/types.h>

class SessionBus {
  public:
    SessionBus();
    ~SessionBus();
    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;

    // Empty when no daemon could be started.
    [[nodiscard]] const std::string& address() const { return address_; }

  private:
    std::string address_;
    pid_t pid_ = -1;
};
