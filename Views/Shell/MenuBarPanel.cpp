#include "Views/Shell/MenuBarPanel.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

MenuBarPanel::MenuBarPanel(AppState& state, MenuBarPanelActions actions, QWidget* parent)
    : QFrame(parent, Qt::Popup), state_(state), actions_(std::move(actions)) {
    setFrameShape(QFrame::StyledPanel);
    setObjectName(QStringLiteral("trayPanel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(2);
    auto* updates = new QPushButton(QStringLiteral("Buscar actualizaciones…"), this);
    updates->setObjectName(QStringLiteral("checkForUpdates"));
    auto* notes = new OpenChangelogButton(actions_.openWindow, this);
    notes->setObjectName(QStringLiteral("openChangelog"));
    for (QPushButton* b : {updates, static_cast<QPushButton*>(notes)}) {
        b->setFlat(true);
        b->setStyleSheet(QStringLiteral("text-align: left; padding: 6px 10px;"));
        column->addWidget(b);
        connect(b, &QPushButton::clicked, this, &QWidget::hide);
    }
    connect(updates, &QPushButton::clicked, this, [this] {
        if (actions_.checkForUpdates) actions_.checkForUpdates();
    });
    setMinimumWidth(240);
}

void MenuBarPanel::present(const QRect& icon) {
    state_.refreshDisk();
    adjustSize();
    QPoint at = QCursor::pos();
    if (icon.isValid()) at = QPoint(icon.center().x() - width() / 2, icon.bottom() + 4);
    if (const QScreen* screen = QGuiApplication::screenAt(at) ? QGuiApplication::screenAt(at)
                                                              : QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        if (at.y() + height() > area.bottom()) at.setY(std::max(area.top(), at.y() - height() - 8));
        at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - width())));
    }
    move(at);
    show();
}
