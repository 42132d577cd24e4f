/*
 * Shows the installed version in a message box that does not block the window, and brings that box
 * forward when it is asked for again while open.
 */
#include "Platform/QtUpdater.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QMessageBox>

UpdaterController::UpdaterController(bool startingUpdater, QObject* parent) : QObject(parent) {
    if (startingUpdater) startUpdater();
}

void UpdaterController::startUpdater() {
    started_ = true;
}

QMessageBox* UpdaterController::checkForUpdates(QWidget* parent) {
    // Deleting the box on close empties this QPointer, so a closed dialog leads to a new one here
    // instead of a dangling pointer.
    if (shown_) {
        shown_->raise();
        shown_->activateWindow();
        return shown_;
    }
    auto* box = new QMessageBox(parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(QMessageBox::Information);
    box->setWindowTitle(QStringLiteral("Buscar actualizaciones"));
    box->setText(QStringLiteral("Versión instalada: Quon ") + QCoreApplication::applicationVersion());
    box->setInformativeText(QStringLiteral("Esta copia de Quon no busca versiones nuevas en internet."));
    box->setStandardButtons(QMessageBox::Ok);
    box->button(QMessageBox::Ok)->setText(QStringLiteral("Aceptar"));
    // With show() rather than exec(), the call returns while the box is still open.
    box->setWindowModality(Qt::NonModal);
    box->show();
    box->raise();
    box->activateWindow();
    shown_ = box;
    return box;
}
