#pragma once
// The selected application's detail: its header with tags, the removal list ("Se eliminará") whose rows the
// user keeps or leaves ticked, the total with its hint, and "Desinstalar" behind the delete confirmation.
#include "Core/Apps.h"
#include "Core/Cleanup.h"
#include "Views/Apps/AppsTexts.h"

#include <QAbstractButton>
#include <QIcon>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

class AppState;
class CheckCircle;
class FormSection;
class QPushButton;
class SizeText;
class Spinner;

// What the apps pane calls outside the program; tests pass their own.
struct AppsViewServices {
    // Shows a location selected in the file manager; the default asks the desktop's.
    std::function<void(const std::string& location)> reveal;
    // Whether the application runs now; asked each time the detail's header is refreshed.
    std::function<bool(const InstalledApp&)> isRunning;
    // The desktop's icon for a bundle.
    std::function<QIcon(const std::string& location)> icon;
    // The clock of the rows' last-use dates.
    std::function<std::chrono::system_clock::time_point()> now;

    // Fills in the real one for every call left empty.
    [[nodiscard]] AppsViewServices withDefaults() const;
};

// A small coloured capsule of the header ("App Store", "Abierta").
class Tag : public QLabel {
    Q_OBJECT
  public:
    Tag(const QString& text, const QColor& color, QWidget* parent = nullptr);
    [[nodiscard]] QColor color() const { return color_; }
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QColor color_;
};

// The reveal button of a removal row: drawn only while the pointer is over its row or the keyboard is on
// it; it keeps its place either way.
class RevealButton : public QAbstractButton {
    Q_OBJECT
  public:
    explicit RevealButton(QWidget* parent = nullptr);
    void setShown(bool shown);
    // Drawn now: over its row, or focused.
    [[nodiscard]] bool isShown() const { return shown_ || hasFocus(); }
    [[nodiscard]] QSize sizeHint() const override { return {26, 26}; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    bool shown_ = false;
};

// One line of the removal list: a click anywhere on it, outside its two buttons, ticks or unticks it.
class RemovalRow : public QWidget {
    Q_OBJECT
  public:
    RemovalRow(AppState& state, CleanItem item, bool isApp, std::function<void(const std::string&)> reveal,
               QWidget* parent = nullptr);
    [[nodiscard]] const CleanItem& item() const { return item_; }
    [[nodiscard]] bool isApp() const { return isApp_; }
    [[nodiscard]] bool isHovered() const { return hover_; }
    // The check circle and the dimming follow the model's unticked rows.
    void refresh();
    [[nodiscard]] double opacity() const;

  protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    void setHover(bool hover);

    AppState& state_;
    CleanItem item_;
    bool isApp_;
    CheckCircle* check_;
    RevealButton* reveal_ = nullptr;
    bool hover_ = false;
};

class AppDetail : public QWidget {
    Q_OBJECT
  public:
    AppDetail(AppState& state, InstalledApp app, AppsViewServices services, QWidget* parent = nullptr);

    [[nodiscard]] const InstalledApp& app() const { return app_; }
    // The removal rows still ticked, the application's own included.
    [[nodiscard]] int chosenCount() const;
    [[nodiscard]] QPushButton* uninstallButton() const { return uninstall_; }
    [[nodiscard]] QMessageBox* confirmation() const { return confirmation_; }
    // Opens the confirmation for the rows ticked now, when "Desinstalar" can be pressed.
    void confirm();
    // The header's tags, the rows and the bottom bar from the model.
    void refresh();

  private:
    void rebuildRows();

    AppState& state_;
    InstalledApp app_;
    AppsViewServices services_;
    QWidget* tags_;
    std::vector<AppsTexts::Tag> tagsShown_;
    FormSection* removal_;
    std::vector<RemovalRow*> rows_;
    std::vector<CleanItem> shown_; // what the rows were built from
    bool shownSearching_ = false;
    SizeText* total_;
    QLabel* hint_;
    QPushButton* reveal_;
    QPushButton* uninstall_;
    Spinner* spinner_;
    QPointer<QMessageBox> confirmation_;
};
