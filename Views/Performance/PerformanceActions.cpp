#include "Views/Performance/PerformanceActions.h"

#include "Core/Background/PrivacyGrants.h"
#include "Core/Performance/LaunchItems.h"
#include "Platform/QtReveal.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPushButton>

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

QMessageBox* confirmAction(QWidget* parent, const QString& title, const QString& message, const QString& verb,
                           std::function<void()> action) {
    auto* box = new QMessageBox(parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(QStringLiteral("Quon"));
    box->setText(title);
    box->setInformativeText(message);
    box->setStyleSheet(
        QStringLiteral("QLabel#qt_msgbox_label, QLabel#qt_msgbox_informativelabel { min-width: 300px; }"));
    QPushButton* confirm = box->addButton(verb, QMessageBox::DestructiveRole);
    QPushButton* cancel = box->addButton(QStringLiteral("Cancelar"), QMessageBox::RejectRole);
    confirm->setObjectName(QStringLiteral("confirm"));
    cancel->setObjectName(QStringLiteral("cancel"));
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    QObject::connect(box, &QMessageBox::buttonClicked, box,
                     [confirm, action = std::move(action)](QAbstractButton* b) {
                         if (b == confirm && action) action();
                     });
    box->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    box->open();
    return box;
}
