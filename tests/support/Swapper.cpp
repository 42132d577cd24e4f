/*
 * Exchanges the two paths in a loop on its own thread. The destructor joins before it reads the
 * count: after 3 swaps the paths are reversed, so a fourth puts them back.
 */
#include "support/Swapper.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio.h>

Swapper::Swapper(std::string a, std::string b) : a_(std::move(a)), b_(std::move(b)) {
    thread_ = std::thread([this] {
        while (!stop_.load()) {
            if (::renameat2(AT_FDCWD, a_.c_str(), AT_FDCWD, b_.c_str(), RENAME_EXCHANGE) != 0) {
                ADD_FAILURE() << "cannot exchange " << a_ << " and " << b_;
                return;
            }
            ++swaps_;
        }
    });
}

Swapper::~Swapper() {
    stop_ = true;
    thread_.join();
    if (swaps_ % 2 != 0) ::renameat2(AT_FDCWD, a_.c_str(), AT_FDCWD, b_.c_str(), RENAME_EXCHANGE);
}
