#pragma once
// The sidebar of panes with its two cards: the disk's figures and the way to Full Disk Access.
#include "App/Models/AppState.h"
#include "Views/Shell/Panes.h"

#include <QColor>
#include <QLabel>
#include <QWidget>

#include <functional>
#include <optional>

class QListWidget;

class Sidebar : public QWidget {
    Q_OBJECT
  public:
    Sidebar(AppState& state, std::function<void()> openSettings, QWidget* parent = nullptr);

    // The trailing text of a pane's row: the map's marked count, the clean pane's selected bytes.
    [[nodiscard]] static std::optional<QString> badge(Pane pane, size_t markedCount, int64_t totalSelected);
    [[nodiscard]] QListWidget* list() const { return list_; }
    [[nodiscard]] QWidget* fullDiskAccessCard() const { return fullDiskAccessCard_; }
    [[nodiscard]] QWidget* diskCard() const { return diskCard_; }
    // The badge each row shows now.
    [[nodiscard]] std::optional<QString> shownBadge(Pane pane) const;

  private:
    void showSection();
    void updateBadges();

    AppState& state_;
    QListWidget* list_;
    QWidget* fullDiskAccessCard_;
    QWidget* diskCard_;
};

class DiskCard : public QWidget {
    Q_OBJECT
  public:
    explicit DiskCard(AppState& state, QWidget* parent = nullptr);

    // The bar's colour: the accent below 75 %, orange below 90 %, red from there.
    [[nodiscard]] static QColor tint(double fraction);
    // "… disponibles de …"
    [[nodiscard]] static QString figures(const DiskInfo& disk);
    // "Liberado hoy: …", only once something was freed.
    [[nodiscard]] static std::optional<QString> freedLine(int64_t totalFreed);

  private:
    void refresh();

    AppState& state_;
    QWidget* bar_;
    QLabel* figures_;
    QLabel* freed_;
};

class FullDiskAccessCard : public QWidget {
    Q_OBJECT
  public:
    FullDiskAccessCard(AppState& state, std::function<void()> openSettings, QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;
};
