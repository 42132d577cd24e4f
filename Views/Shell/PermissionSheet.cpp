/*
 * Shows the steps for granting Full Disk Access and watches for the moment it is granted. The
 * first showing starts a single-shot timer; each timeout refreshes the disk state, then either
 * accepts the dialog or arms the timer again. Accepting and rejecting both end in `closed`, which
 * stops the timer, clears the request in AppState and deletes the sheet. The sheet must therefore
 * be created with `new`, and callers must not hold a bare pointer to it after it closes.
 */
#include "Views/Shell/PermissionSheet.h"

#include "Views/Common/Controls.h"
#include "Views/Common/Form.h"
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

namespace {

// One numbered step of the permission sheet.
class Step : public QWidget {
  public:
    Step(int number, const QString& markdown, QWidget* parent) : QWidget(parent), number_(number) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(10);
        auto* badge = new QWidget(this);
        badge->setFixedSize(20, 20);
        // The badge is a plain QWidget, so its circle and number are drawn from this step's
        // `eventFilter` and need no subclass of their own.
        badge->installEventFilter(this);
        badge_ = badge;
        row->addWidget(badge, 0, Qt::AlignVCenter);
        auto* text = new QLabel(this);
        text->setObjectName(QStringLiteral("stepText"));
        text->setTextFormat(Qt::MarkdownText);
        text->setText(markdown);
        text->setWordWrap(true);
        row->addWidget(text, 1, Qt::AlignVCenter);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == badge_ && event->type() == QEvent::Paint) {
            QPainter p(badge_);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(Theme::color(NamedColor::blue));
            p.drawEllipse(QRectF(0, 0, 20, 20));
            p.setPen(Qt::white);
            p.setFont(Theme::font(Theme::TextStyle::caption, QFont::Bold));
            p.drawText(QRectF(0, 0, 20, 20), Qt::AlignCenter, QString::number(number_));
            // The paint event counts as handled here, so the badge's own paint handler does not
            // run afterwards.
            return true;
        }
        return QWidget::eventFilter(watched, event);
    }

  private:
    int number_;
    QWidget* badge_ = nullptr;
};

// The rounded box that holds the steps.
class StepsBox : public QWidget {
  public:
    using QWidget::QWidget;

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        QColor fill = Theme::foreground(Theme::Level::quaternary, palette());
        // Halves whatever alpha the theme colour has, so 0.10 becomes 0.05. The colour is looked
        // up at each paint and so follows a changed palette.
        fill.setAlphaF(fill.alphaF() * 0.5f);
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(rect()), 12, 12);
    }
};

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// PermissionSheet

PermissionSheet::PermissionSheet(AppState& state, std::function<void()> openSettings, int pollMilliseconds,
                                 QWidget* parent)
    : QDialog(parent), state_(state), wait_(new QTimer(this)) {
    setObjectName(QStringLiteral("permissionSheet"));
    setWindowTitle(QStringLiteral("Quon"));
    setWindowModality(Qt::WindowModal);
    setFixedWidth(440);
    // Single-shot, so the next wait begins only when `check` arms it again. A slow disk refresh
    // lengthens the cycle and cannot make checks pile up.
    wait_->setSingleShot(true);
    wait_->setInterval(pollMilliseconds);
    connect(wait_, &QTimer::timeout, this, &PermissionSheet::check);
    // QDialog emits `finished` after accept and reject alike, which gives every such ending the
    // same cleanup.
    connect(this, &QDialog::finished, this, &PermissionSheet::closed);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(28, 28, 28, 28);
    column->setSpacing(18);

    column->addSpacing(8);
    column->addWidget(
        new SymbolLabel(QStringLiteral("lock.shield.fill"), 54, Theme::color(NamedColor::blue), this), 0,
        Qt::AlignHCenter);

    auto* titles = new QVBoxLayout;
    titles->setSpacing(6);
    auto* title = Form::plainLabel(QStringLiteral("Dale a Quon acceso al disco"),
                                   Theme::font(Theme::TextStyle::title2, QFont::DemiBold),
                                   palette().color(QPalette::WindowText), this);
    title->setAlignment(Qt::AlignHCenter);
    titles->addWidget(title);
    auto* body = Form::plainLabel(
        QStringLiteral("Con un solo permiso, macOS deja de preguntarte carpeta por carpeta y Quon puede "
                       "revisar la Papelera, Descargas, Mail y los datos que dejan las apps."),
        font(), Theme::foreground(Theme::Level::secondary, palette()), this);
    body->setAlignment(Qt::AlignHCenter);
    body->setWordWrap(true);
    titles->addWidget(body);
    column->addLayout(titles);

    auto* steps = new StepsBox(this);
    auto* stepsColumn = new QVBoxLayout(steps);
    stepsColumn->setContentsMargins(14, 14, 14, 14);
    stepsColumn->setSpacing(10);
    stepsColumn->addWidget(new Step(1, QStringLiteral("Pulsa «Abrir Ajustes»."), steps));
    stepsColumn->addWidget(new Step(2, QStringLiteral("Activa **Quon** en Acceso total al disco."), steps));
    stepsColumn->addWidget(new Step(3, QStringLiteral("Vuelve aquí: Quon lo detecta solo."), steps));
    column->addWidget(steps);

    auto* privacy = new QHBoxLayout;
    privacy->setSpacing(5);
    privacy->addStretch(1);
    privacy->addWidget(new SymbolLabel(QStringLiteral("hand.raised.fill"), 12,
                                       Theme::foreground(Theme::Level::secondary, palette()), this),
                       0, Qt::AlignVCenter);
    privacy->addWidget(Form::plainLabel(QStringLiteral("Quon nunca envía nada fuera de tu Mac."),
                                        Theme::font(Theme::TextStyle::caption),
                                        Theme::foreground(Theme::Level::secondary, palette()), this),
                       0, Qt::AlignVCenter);
    privacy->addStretch(1);
    column->addLayout(privacy);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addStretch(1);
    auto* notNow = new QPushButton(QStringLiteral("Ahora no"), this);
    notNow->setObjectName(QStringLiteral("notNow"));
    // Push buttons in a dialog are auto-default and would take Return when focused. With that off,
    // Return still presses "Abrir Ajustes" while the focus is on this button.
    notNow->setAutoDefault(false);
    auto* open = new QPushButton(QStringLiteral("Abrir Ajustes"), this);
    open->setObjectName(QStringLiteral("openSettings"));
    open->setDefault(true);
    for (auto* b : {notNow, open}) {
        b->setMinimumHeight(30);
        b->setMinimumWidth(120);
    }
    buttons->addWidget(notNow);
    buttons->addWidget(open);
    buttons->addStretch(1);
    column->addLayout(buttons);

    connect(notNow, &QPushButton::clicked, this, &QDialog::reject);
    // Leaves the sheet open, so the timer keeps looking for access while the user is in the
    // settings. The callback may be empty, and the constructor's parameter has been moved from
    // after this line.
    connect(open, &QPushButton::clicked, this, [openSettings = std::move(openSettings)] {
        if (openSettings) openSettings();
    });
    open->setFocus();
}

void PermissionSheet::showEvent(QShowEvent* event) {
    // The height its wrapped lines take at the sheet's width; the size hint guesses another width.
    if (layout()->hasHeightForWidth()) setFixedHeight(heightForWidth(width()));
    QDialog::showEvent(event);
    // A dialog can be shown more than once; only the first showing starts the wait, so a later one
    // does not restart a running countdown.
    if (started_) return;
    started_ = true;
    wait_->start();
}

// Runs at each timeout. The refresh comes before the access question so that the decision follows
// the newest look at the disk.
void PermissionSheet::check() {
    state_.refreshDisk();
    // Without this return, a sheet closed during the refresh would arm the timer that `closed` has
    // just stopped.
    if (!isVisible()) return; // closed meanwhile
    if (state_.hasFullDiskAccess()) {
        accept();
        return;
    }
    wait_->start();
}

void PermissionSheet::closed() {
    // Read before `stop`, which clears it. Closing 1.2 seconds into a 2-second wait gives true,
    // and so one more refresh. When `check` accepts, the single-shot timer has already fired, so
    // this is false and the refresh just made is not repeated.
    const bool waiting = wait_->isActive();
    wait_->stop();
    // The dialog is already hidden when `finished` arrives, so if this change leads back to
    // `RootView::followPermissions`, its visibility test stops a second reject.
    state_.setShowPermissions(false);
    // The cancelled wait still ends in one last look at the figures.
    if (waiting) state_.refreshDisk();
    // Deferred because this runs inside the dialog's own signal, and possibly beneath `check`,
    // which still has to return through this object.
    deleteLater();
}
