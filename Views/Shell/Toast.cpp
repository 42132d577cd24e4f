/*
 * Draws the pill-shaped notice about a deletion batch: a symbol, a headline and, when something
 * failed, a second line. setToast() is the way in: it stores the toast, fills the labels through
 * the static text helpers, resizes the widget and bounces the symbol for a new toast. The view
 * starts hidden and neither shows nor places itself, so its owner has to do both.
 */
#include "Views/Shell/Toast.h"

#include "Views/Common/Controls.h"
#include "Views/Common/Form.h"
#include "Views/Common/Springs.h"
#include "Views/Common/Symbols.h"
#include "Views/Common/Theme.h"

#include <QApplication>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPainter>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

// ---------------------------------------------------------------------------------------------------------------
// ToastView

ToastView::ToastView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("toast"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(18, 11, 18, 11);
    row->setSpacing(10);
    symbol_ =
        new SymbolLabel(QStringLiteral("checkmark.circle.fill"), 22, Theme::color(NamedColor::green), this);
    row->addWidget(symbol_, 0, Qt::AlignVCenter);
    auto* column = new QVBoxLayout;
    column->setSpacing(1);
    headline_ = Form::plainLabel({}, Theme::font(Theme::TextStyle::headline),
                                 palette().color(QPalette::WindowText), this);
    headline_->setObjectName(QStringLiteral("toastHeadline"));
    failures_ = Form::plainLabel({}, Theme::font(Theme::TextStyle::caption),
                                 Theme::foreground(Theme::Level::secondary, palette()), this);
    failures_->setObjectName(QStringLiteral("toastFailures"));
    column->addWidget(headline_);
    column->addWidget(failures_);
    row->addLayout(column);
    // A child hidden explicitly stays hidden when its parent is shown, so an empty notice never
    // appears with the window.
    hide();
}

QString ToastView::headline(const Toast& toast) {
    if (toast.freed >= 1) return Theme::bytes(toast.freed) + QStringLiteral(" liberados");
    return QStringLiteral("Nada que liberar");
}

// One failure needs its own singular sentence; 3 gives "3 elementos no se pudieron borrar", and
// zero gives nullopt.
std::optional<QString> ToastView::failureLine(const Toast& toast) {
    if (toast.failures < 1) return std::nullopt;
    if (toast.failures == 1) return QStringLiteral("1 elemento no se pudo borrar");
    return QString::number(toast.failures) + QStringLiteral(" elementos no se pudieron borrar");
}

QString ToastView::symbolName(const Toast& toast) {
    return toast.failures == 0 ? QStringLiteral("checkmark.circle.fill")
                               : QStringLiteral("exclamationmark.triangle.fill");
}

void ToastView::setToast(const Toast& toast) {
    // Must be worked out before toast_ is overwritten. A toast with the same id only updates the
    // content and does not bounce again.
    const bool isNew = !toast_ || toast_->id != toast.id;
    toast_ = toast;
    symbol_->setSymbol(symbolName(toast), toast.failures == 0 ? Theme::color(NamedColor::green)
                                                              : Theme::color(NamedColor::orange));
    headline_->setText(headline(toast));
    const auto failures = failureLine(toast);
    failures_->setText(failures.value_or(QString()));
    failures_->setVisible(failures.has_value());
    // Applies the new texts and the shown or hidden failure line at once; otherwise the size hint
    // read next could still be the old one.
    layout()->activate();
    resize(sizeHint()); // adjustSize() of a hidden child keeps a stale width
    if (isNew) {
        // Every new toast bounces its symbol.
        auto* bounce = new QPropertyAnimation(symbol_, "scale", symbol_);
        // The scale goes from 1.0 to 1.25 and back. The easing curve covers the whole run, so
        // progress 0.35 is reached after about 19 % of the time: a quick rise, then a slower
        // return.
        bounce->setDuration(Animation::snappyUI().durationMs());
        bounce->setKeyValueAt(0, 1.0);
        bounce->setKeyValueAt(0.35, 1.25);
        bounce->setKeyValueAt(1, 1.0);
        bounce->setEasingCurve(QEasingCurve::OutQuad);
        // The animation deletes itself at the end; as a child of the symbol it also goes if the
        // symbol is destroyed first.
        bounce->start(QAbstractAnimation::DeleteWhenStopped);
    }
}

void ToastView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half pixel inset puts the 1 pixel outline wholly inside the widget instead of cutting it
    // at the edge.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor glass = palette().color(QPalette::Base);
    glass.setAlphaF(0.94f);
    p.setBrush(glass);
    p.setPen(QPen(Theme::foreground(Theme::Level::quaternary, palette()), 1));
    // A radius of half the height makes the ends full semicircles, whether the notice has one line
    // or two.
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
}
