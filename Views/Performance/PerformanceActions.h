#pragma once
// What the performance views do outside the program (file manager, clipboard, settings links), with the
// real calls as defaults so tests can watch them, and the one confirmation alert of these views.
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

// Shows a question over `parent` and returns it at once: `verb` (destructive) runs `action` once,
// "Cancelar" is the default and the escape button. Either button closes it.
QMessageBox* confirmAction(QWidget* parent, const QString& title, const QString& message, const QString& verb,
                           std::function<void()> action);
