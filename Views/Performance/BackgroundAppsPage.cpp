/*
 * Shows the apps macOS lets run in the background and offers what can be done about them. The
 * constructor builds the fixed parts once and connects the PerformanceModel's signals to
 * rebuildStatus() and rebuildList(), which empty a section and fill it again from the model. A row
 * works on its own copy of an app and makes its menu from PerformanceTexts::backgroundMenu(). Both
 * the footer button and an orphan's menu entry end in confirmReset(). The page changes no list
 * itself: it asks the model, and the model's signals bring the result back.
 */
#include "Views/Performance/BackgroundAppsPage.h"

#include "App/Models/AppState.h"
#include "App/Models/AppsModel.h"
#include "App/Models/PerformanceModel.h"
#include "Views/Common/Controls.h"
#include "Views/Common/Form.h"
#include "Views/Common/Symbols.h"
#include "Views/Common/Theme.h"
#include "Views/Home/Recommendations.h"
#include "Views/Performance/PerformanceTexts.h"
#include "Views/Performance/PerformanceWidgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
QString text(const std::string& s) {
    return QString::fromStdString(s);
}

// The words wrap and take the free width, while the symbol is held at the top so that it stays
// beside the first line when the text needs several.
QWidget* symbolText(const QString& symbol, const QString& words, const QColor& color, const QString& name) {
    auto* box = new QWidget;
    box->setObjectName(name);
    auto* line = new QHBoxLayout(box);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    auto* mark = new QLabel;
    mark->setPixmap(Theme::symbolPixmap(symbol, 14, color, box->devicePixelRatioF()));
    line->addWidget(mark, 0, Qt::AlignTop);
    auto* label = Form::label(words, Theme::TextStyle::body);
    label->setObjectName(QStringLiteral("text"));
    label->setWordWrap(true);
    Form::tint(label, color);
    line->addWidget(label, 1);
    return box;
}
} // namespace

// The row keeps a copy of the app, so it does not depend on the model's list staying unchanged.
// AppState is kept by reference and must outlive the row.
BackgroundAppRow::BackgroundAppRow(AppState& state, BackgroundApp app, PerformanceActions actions,
                                   std::function<void()> onRemoveOrphan, QWidget* parent)
    : QWidget(parent), state_(state), app_(std::move(app)), actions_(std::move(actions)),
      onRemoveOrphan_(std::move(onRemoveOrphan)) {
    setObjectName(QStringLiteral("background:") + text(app_.id));
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(0, 4, 0, 4);
    line->setSpacing(12);
    line->addWidget(new AppIcon(app_.url, QStringLiteral("app.dashed"), this));
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto* name = Form::label(text(app_.name), Theme::TextStyle::body);
    name->setObjectName(QStringLiteral("name"));
    // The name comes from outside the program. A QLabel guesses the format by default, so a name
    // with tags in it would be drawn as rich text.
    name->setTextFormat(Qt::PlainText);
    titles->addWidget(name);
    // The relative date is worked out once, from the clock at this moment. It moves on when the
    // list is rebuilt, not while the row stays on screen.
    auto* subtitle =
        new ElidedLabel(PerformanceTexts::backgroundSubtitle(app_, std::chrono::system_clock::now(),
                                                             Recommendations::currentLocale()),
                        Qt::ElideRight);
    subtitle->setObjectName(QStringLiteral("subtitle"));
    subtitle->setFont(Theme::font(Theme::TextStyle::caption));
    // For an orphan the subtitle is the note that the app is no longer installed, so it gets the
    // warning colour; otherwise it is plain secondary detail.
    if (app_.isOrphan())
        Form::tint(subtitle, Theme::color(NamedColor::orange));
    else
        Form::tint(subtitle, Theme::Level::secondary);
    titles->addWidget(subtitle);
    line->addLayout(titles, 1);
    auto* status = Form::label(app_.isAllowed ? QStringLiteral("Permitida") : QStringLiteral("Desactivada"),
                               Theme::TextStyle::caption);
    status->setObjectName(QStringLiteral("status"));
    if (app_.isAllowed)
        Form::tint(status, Theme::color(NamedColor::green));
    else
        Form::tint(status, Theme::Level::secondary);
    line->addWidget(status);
    button_ = new MenuButton(this);
    button_->setObjectName(QStringLiteral("actions"));
    // The button is a child of the row, so the builder can hold this. Entries are made in fill()
    // from app_, which stays as it was when the row was built.
    button_->setBuilder([this](QMenu* m) { fill(m); });
    line->addWidget(button_);
}

QMenu* BackgroundAppRow::menu() {
    return button_->freshMenu();
}

// Turns the entries from backgroundMenu() into actions in the same order. That function decides
// which entries an app gets; this one decides what they do.
void BackgroundAppRow::fill(QMenu* menu) {
    const QColor iconColor = menu->palette().color(QPalette::Text);
    for (const auto& entry : PerformanceTexts::backgroundMenu(app_)) {
        using A = PerformanceTexts::BackgroundAction;
        // A divider carries no text and no symbol, so it has to be caught before addAction(),
        // which would make an empty, clickable entry of it. Its case in the switch below is never
        // reached and completes the enum.
        if (entry.action == A::divider) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(Theme::symbolIcon(entry.symbol, iconColor), entry.text);
        switch (entry.action) {
        case A::removeOrphan:
            // Asks the page to clear the whole list, not to remove this one app. The handler reads
            // a member of the row, so the row is the connection's context and the connection ends
            // with it.
            connect(action, &QAction::triggered, this, [this] {
                if (onRemoveOrphan_) onRemoveOrphan_();
            });
            break;
        case A::settings:
            // The function is copied into the handler and tested first, because calling an empty
            // std::function throws. With an empty one the entry does nothing.
            connect(action, &QAction::triggered, this, [open = actions_.openLoginItemsSettings] {
                if (open) open();
            });
            break;
        case A::reveal:
            connect(action, &QAction::triggered, this, [reveal = actions_.reveal, url = app_.url] {
                if (reveal) reveal(url);
            });
            break;
        case A::uninstall:
            // Nothing is uninstalled here: the app's name becomes the query of the apps model, and
            // the window then moves to that pane. The handler holds the AppState's address and a
            // copy of the name, so it reads nothing from the row while the pane changes.
            connect(action, &QAction::triggered, this, [state = &state_, name = text(app_.name)] {
                // The apps pane does the uninstalling; it reads its list only when it has none.
                state->apps()->setQuery(name);
                state->apps()->load();
                state->setSection(Pane::apps);
            });
            break;
        case A::divider:
            break;
        }
    }
}

BackgroundAppsPage::BackgroundAppsPage(AppState& state, PerformanceActions actions,
                                       std::function<void()> back, QWidget* parent)
    : QWidget(parent), state_(state), actions_(std::move(actions)) {
    setObjectName(QStringLiteral("backgroundPage"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new PaneHeader(QStringLiteral("Permitidas en segundo plano"), this);
    auto* backButton = new QToolButton(this);
    backButton->setObjectName(QStringLiteral("back"));
    backButton->setAutoRaise(true);
    backButton->setIcon(
        Theme::symbolIcon(QStringLiteral("chevron.left"), palette().color(QPalette::ButtonText)));
    backButton->setToolTip(QStringLiteral("Rendimiento"));
    header->addLeading(backButton);
    // The callback is moved into the handler and lives as long as the connection. The page does
    // not close itself; leaving it is up to whoever passed the callback.
    connect(backButton, &QToolButton::clicked, this, [back = std::move(back)] {
        if (back) back();
    });
    column->addWidget(header);
    auto* page = new FormPage(this);
    column->addWidget(page, 1);

    status_ = page->addSection();
    status_->setObjectName(QStringLiteral("statusSection"));
    list_ = page->addSection();
    list_->setObjectName(QStringLiteral("listSection"));

    auto* footer = new QWidget;
    auto* footerColumn = new QVBoxLayout(footer);
    footerColumn->setContentsMargins(4, 0, 4, 0);
    footerColumn->setSpacing(8);
    auto* words =
        Form::label(QStringLiteral("Apps que macOS deja trabajar en segundo plano. macOS no permite que "
                                   "otra app cambie estos interruptores: desactívalos en Ajustes o "
                                   "desinstala la app."),
                    Theme::TextStyle::footnote, Theme::Level::secondary);
    words->setObjectName(QStringLiteral("footerText"));
    words->setWordWrap(true);
    footerColumn->addWidget(words);
    // Empty until rebuildList() writes the count into it.
    orphanText_ = Form::label({}, Theme::TextStyle::footnote);
    orphanText_->setObjectName(QStringLiteral("orphanText"));
    clear_ = new QPushButton(QStringLiteral("Limpiar lista…"));
    clear_->setObjectName(QStringLiteral("clearList"));
    // The text and the button share one row, so rebuildList() shows or hides both by switching
    // orphanLine_ alone.
    orphanLine_ = PerformanceLayout::warningRow(orphanText_, clear_, 0);
    orphanLine_->setObjectName(QStringLiteral("orphanLine"));
    footerColumn->addWidget(orphanLine_);
    PerformanceLayout::addFooter(list_, footer);
    connect(clear_, &QPushButton::clicked, this, &BackgroundAppsPage::confirmReset);

    PerformanceModel* model = state_.performance();
    // Pointers to signals can share a braced list because they have the same type; a signal with
    // other parameters would need its own connect().
    for (auto signal :
         {&PerformanceModel::backgroundResetPendingChanged, &PerformanceModel::backgroundLoadedChanged})
        connect(model, signal, this, &BackgroundAppsPage::rebuildStatus);
    connect(model, &PerformanceModel::backgroundAppsChanged, this, &BackgroundAppsPage::rebuildList);
    // A running reset affects just the enabled state of the clear button, which rebuildList() sets
    // along with the rows.
    connect(model, &PerformanceModel::resettingBackgroundChanged, this, &BackgroundAppsPage::rebuildList);
    // The signals report later changes only, so the state the model is already in has to be drawn
    // here.
    rebuildStatus();
    rebuildList();
}

// Shows at most one row. A pending reset comes first, whatever has been loaded; then comes the
// prompt for a list that has not been read; a list that has been read needs no row.
void BackgroundAppsPage::rebuildStatus() {
    const PerformanceModel* model = state_.performance();
    status_->clearRows();
    if (model->backgroundResetPending()) {
        status_->addRow(symbolText(QStringLiteral("checkmark.circle.fill"),
                                   QStringLiteral("Lista vaciada. macOS la rehace con las apps instaladas al "
                                                  "reiniciar o volver a iniciar sesión."),
                                   Theme::color(NamedColor::green), QStringLiteral("resetNote")));
    } else if (model->backgroundLoaded() != true) {
        auto* ask = new QWidget;
        ask->setObjectName(QStringLiteral("readPrompt"));
        auto* line = new QHBoxLayout(ask);
        line->setContentsMargins(0, 2, 0, 2);
        line->setSpacing(12);
        line->addWidget(new IconTile(QStringLiteral("lock.fill"), Theme::color(NamedColor::gray)));
        auto* titles = new QVBoxLayout;
        titles->setSpacing(2);
        titles->addWidget(Form::label(QStringLiteral("macOS pide tu contraseña para leer esta lista"),
                                      Theme::TextStyle::body));
        auto* detail =
            Form::label(QStringLiteral("Es la misma que ves en Ajustes → General → Ítems de inicio. "
                                       "Quon sólo la lee cuando se lo pides."),
                        Theme::TextStyle::caption, Theme::Level::secondary);
        detail->setWordWrap(true);
        titles->addWidget(detail);
        line->addLayout(titles, 1);
        // This tests whether the optional holds a value, not what the value is. Empty means nobody
        // has asked yet, so the button is offered; false means a reading is under way, so a
        // spinner takes its place. True does not reach this branch.
        if (!model->backgroundLoaded()) {
            auto* read = new QPushButton(QStringLiteral("Leer lista"));
            read->setObjectName(QStringLiteral("readList"));
            Form::glass(read);
            // The guarded pointer becomes null when the model is destroyed, so a late click does
            // nothing.
            QPointer<PerformanceModel> target(state_.performance());
            connect(read, &QPushButton::clicked, read, [target] {
                if (target) target->loadBackground();
            });
            line->addWidget(read);
        } else {
            auto* spinner = new Spinner(16);
            spinner->setObjectName(QStringLiteral("reading"));
            line->addWidget(spinner);
        }
        status_->addRow(ask);
    }
    // Once the list is read and no reset is pending the section has no rows, and it is hidden
    // instead of leaving an empty box.
    status_->setVisible(status_->rowCount() > 0);
}

// Replaces all rows instead of comparing old with new, so a change to an app shows up without a
// row having to update itself. Pointers to rows must not be kept across this call.
void BackgroundAppsPage::rebuildList() {
    const PerformanceModel* model = state_.performance();
    list_->clearRows();
    for (const auto& app : model->backgroundApps())
        list_->addRow(new BackgroundAppRow(state_, app, actions_, [this] { confirmReset(); }));
    const auto orphans = model->orphanedBackground();
    // Without orphans the whole line goes, and the clear button with it, since clearing is offered
    // for their sake.
    orphanLine_->setVisible(!orphans.empty());
    orphanText_->setText(PerformanceTexts::backgroundOrphanLine(int(orphans.size())));
    // The button stays off while the model is resetting; resettingBackgroundChanged runs this
    // function again and turns it back on.
    clear_->setEnabled(!model->resettingBackground());
}

void BackgroundAppsPage::confirmReset() {
    // One question at a time. The pointer is a QPointer, so it becomes null by itself when the box
    // is destroyed, and the next request gets through.
    if (confirmation_) return;
    // The answer comes later, after this function has returned, so the callback holds a guarded
    // pointer and checks that the model still exists.
    QPointer<PerformanceModel> model(state_.performance());
    confirmation_ = confirmAction(
        this, QStringLiteral("¿Quitar las apps que ya no existen?"),
        QStringLiteral(
            "macOS no deja borrar una sola entrada: vacía su lista y la rehace con las apps que siguen "
            "instaladas. Esas vuelven a aparecer permitidas y pueden avisar una vez."),
        QStringLiteral("Limpiar lista"), [model] {
            if (model) model->resetBackground();
        });
}
