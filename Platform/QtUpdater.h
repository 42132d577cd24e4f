#pragma once
// Stands in for the update framework: one controller, started at launch with no delegates. A check shows the
// installed version and contacts nothing.
#include <QObject>
#include <QPointer>

class QMessageBox;
class QWidget;

class UpdaterController : public QObject {
    Q_OBJECT
  public:
    explicit UpdaterController(bool startingUpdater = true, QObject* parent = nullptr);

    void startUpdater();
    [[nodiscard]] bool isStarted() const { return started_; }
    // The user-initiated check; answers the dialog it shows (one at a time).
    QMessageBox* checkForUpdates(QWidget* parent = nullptr);

  private:
    bool started_ = false;
    QPointer<QMessageBox> shown_;
};
