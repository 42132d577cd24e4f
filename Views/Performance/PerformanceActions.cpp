/*
 * Binds the performance views' callbacks to the real calls for showing a file, copying text and
 * opening settings; callers keep their own copy of the struct, so a test can pass one with other
 * functions in it.
 */
#include "Views/Performance/PerformanceActions.h"

#include "Core/Background/PrivacyGrants.h"
#include "Core/Performance/LaunchItems.h"
#include "Platform/QtReveal.h"

#include <QClipboard>
#include <QGuiApplication>

PerformanceActions PerformanceActions::system() {
    PerformanceActions a;
    a.reveal = [](const std::string& path) { QtReveal::reveal(path); };
    a.copy = [](const std::string& text) {
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->clear();
        clipboard->setText(QString::fromStdString(text));
    };
    a.openLoginItemsSettings = [] { LaunchItems::openLoginItemsSettings(); };
    a.openPrivacySettings = [](const std::optional<std::string>& pane) { PrivacyGrants::openSettings(pane); };
    return a;
}
