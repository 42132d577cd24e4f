#pragma once
// Race fixtures: a thread that keeps exchanging two paths (renameat2 RENAME_EXCHANGE) until it is stopped,
// so that whatever reads one of them sees either entry at any moment.
#include <atomic>
#include <string>
#include <thread>

class Swapper {
  public:
    Swapper(std::string a, std::string b);
    ~Swapper(); // stops and leaves the two paths as they were at the start
    Swapper(const Swapper&) = delete;
    Swapper& operator=(const Swapper&) = delete;

    [[nodiscard]] long swaps() const { return swaps_.load(); }

  private:
    std::string a_, b_;
    std::atomic<bool> stop_{false};
    std::atomic<long> swaps_{0};
    std::thread thread_;
};
