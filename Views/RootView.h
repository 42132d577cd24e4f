#pragma once
// The main window's content: the sidebar of panes with its two cards, the chosen pane, the deletion notice
// floating over it, and the sheet that guides the user to Full Disk Access.
#include "App/Models/AppState.h"
#include "Views/Panes.h"

#include <QColor>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QListWidget;
class QAbstractAnimation;
class QTimer;
class QVBoxLayout;
class SizeText;

// Calls outside the program that the views make; tests pass their own.
struct RootViewServices {
    PaneFactory panes = makePaneView;
    std::function<void()> openSettings = [] { Permissions::openFullDiskAccessSettings(); };
    int permissionPollMilliseconds = 2000;
};

// A system symbol drawn at a fixed size in one colour.
class SymbolLabel : public QWidget {
    Q_OBJECT
    Q_PROPERTY(qreal scale READ scale WRITE setScale)
  public:
    SymbolLabel(QString symbol, int size, QColor color, QWidget* parent = nullptr);
    void setSymbol(const QString& symbol, const QColor& color);
    [[nodiscard]] QString symbol() const { return symbol_; }
    [[nodiscard]] QColor color() const { return color_; }
    [[nodiscard]] qreal scale() const { return scale_; }
    void setScale(qreal scale);
    [[nodiscard]] QSize sizeHint() const override { return {size_, size_}; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString symbol_;
    int size_;
    QColor color_;
    qreal scale_ = 1;
};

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

// The notice after a deletion batch.
class ToastView : public QWidget {
    Q_OBJECT
  public:
    explicit ToastView(QWidget* parent = nullptr);
    void setToast(const Toast& toast);

    // "… liberados" or "Nada que liberar".
    [[nodiscard]] static QString headline(const Toast& toast);
    // "1 elemento no se pudo borrar", "N elementos no se pudieron borrar", or nothing.
    [[nodiscard]] static std::optional<QString> failureLine(const Toast& toast);
    [[nodiscard]] static QString symbolName(const Toast& toast);

    [[nodiscard]] const std::optional<Toast>& toast() const { return toast_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::optional<Toast> toast_;
    SymbolLabel* symbol_;
    QLabel* headline_;
    QLabel* failures_;
};

// The guide to Full Disk Access. While it is shown it checks again 2 seconds after each check has finished
// and closes itself once access is there; closing it while a wait is pending checks once more.
class PermissionSheet : public QDialog {
    Q_OBJECT
  public:
    PermissionSheet(AppState& state, std::function<void()> openSettings, int pollMilliseconds = 2000,
                    QWidget* parent = nullptr);

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void check();
    void closed();

    AppState& state_;
    QTimer* wait_;
    bool started_ = false;
};

class RootView : public QWidget {
    Q_OBJECT
  public:
    explicit RootView(AppState& state, RootViewServices services = {}, QWidget* parent = nullptr);
    ~RootView() override;

    [[nodiscard]] Sidebar* sidebar() const { return sidebar_; }
    // The chosen pane's view.
    [[nodiscard]] QWidget* paneView() const { return pane_; }
    [[nodiscard]] ToastView* toastView() const { return toast_; }
    [[nodiscard]] PermissionSheet* permissionSheet() const { return sheet_; }
    // Closes the sheet as the user would (the main window is going away).
    void dismissSheet();

  protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void showPane();
    void followToast();
    void placeToast();
    void followPermissions();

    AppState& state_;
    RootViewServices services_;
    Sidebar* sidebar_;
    QWidget* detail_;
    QVBoxLayout* detailLayout_;
    QPointer<QWidget> pane_;
    std::optional<Pane> paneShown_;
    ToastView* toast_;
    QPointer<QAbstractAnimation> toastMotion_;
    QPointer<PermissionSheet> sheet_;
};
