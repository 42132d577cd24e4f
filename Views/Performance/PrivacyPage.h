#pragma once
// "Permisos de privacidad": every application or loose program holding privacy permissions, a filter for
// the entries worth attention, and removing permissions one, some or all at a time.
#include "Core/Background/PrivacyGrants.h"
#include "Views/Performance/PerformanceActions.h"
#include "Views/Performance/PerformanceTexts.h"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>

class AppState;
class FormSection;
class MenuButton;
class QButtonGroup;
class QLabel;
class QMenu;
class QPushButton;

class PrivacyClientRow : public QWidget {
    Q_OBJECT
  public:
    PrivacyClientRow(AppState& state, PrivacyClient client, PerformanceActions actions,
                     std::function<bool(const std::string&)> fileExists, QWidget* parent = nullptr);
    [[nodiscard]] const PrivacyClient& client() const { return client_; }
    [[nodiscard]] QMenu* menu();
    [[nodiscard]] MenuButton* menuButton() const { return button_; }
    [[nodiscard]] bool confirming() const { return confirmation_ != nullptr; }
    [[nodiscard]] QMessageBox* confirmation() const { return confirmation_; }

  private:
    void fill(QMenu* menu);
    void confirmRemoveAll();

    AppState& state_;
    PrivacyClient client_;
    PerformanceActions actions_;
    std::function<bool(const std::string&)> fileExists_;
    MenuButton* button_;
    QPointer<QMessageBox> confirmation_;
};

class PrivacyPage : public QWidget {
    Q_OBJECT
  public:
    // `fileExists` answers whether a loose program's file is there (the real check by default).
    PrivacyPage(AppState& state, PerformanceActions actions, std::function<void()> back,
                QWidget* parent = nullptr, std::function<bool(const std::string&)> fileExists = {});
    [[nodiscard]] PerformanceTexts::Filter filter() const { return filter_; }
    void setFilter(PerformanceTexts::Filter filter);
    // The rows on screen, in order.
    [[nodiscard]] std::vector<PrivacyClientRow*> rows() const;

  private:
    void rebuild();

    AppState& state_;
    PerformanceActions actions_;
    std::function<bool(const std::string&)> fileExists_;
    PerformanceTexts::Filter filter_ = PerformanceTexts::Filter::all;
    QButtonGroup* segments_;
    FormSection* orphans_;
    QLabel* orphanText_;
    QPushButton* removeOrphans_;
    FormSection* list_;
    QLabel* empty_;
    std::map<std::string, PrivacyClientRow*> rows_; // by client, so a row keeps its alert as the list changes
};
