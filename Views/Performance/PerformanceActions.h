#pragma once
// What the performance views do outside the program (file manager, clipboard, settings links), with the
// real calls as defaults so tests can watch them. Their confirmations are the shared `confirmAction`.
#include "Views/Common/Controls.h"

#include <QMessageBox>
#include <QString>
#include <functional>
#include <optional>
#include <string>

struct PerformanceActions {
    std::function<void(const std::string&)> reveal;
    std::function<void(const std::string&)> copy; // the general clipboard, as plain text
    std::function<void()> openLoginItemsSettings;
    std::function<void(const std::optional<std::string>& pane)> openPrivacySettings;

    // The real ones.
    [[nodiscard]] static PerformanceActions system();
};
