#pragma once
// The notice floating over the pane after a deletion batch.
#include "App/Models/AppState.h"
#include "Views/Common/Symbols.h"

#include <QLabel>
#include <QWidget>

#include <optional>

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
