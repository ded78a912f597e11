/*
 * Builds the waiting-list dialog from two tree lists whose rows each carry their record number
 * under Qt::UserRole in column 0, which selectedNumbers reads back when an action ends the dialog.
 * The constructor fills the waiting list, builds the history page only when view_.find is set, and
 * runs a first lookup; findHistory runs again each time the filter button is pressed. Every button
 * routes through finishWith, which records choice_ and then accepts or rejects the dialog, so
 * choice() reports it afterwards.
 */
#include "platform/qt/waiting_list_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <span>

#include "platform/qt/qt_text.h"
#include "platform/window_layout.h"

namespace orvo::platform::qt {

namespace {

// Rows are flat, so no root decoration; ExtendedSelection with SelectRows lets Ctrl and Shift pick
// several whole rows.
QTreeWidget* recordList(QWidget* parent) {
    auto* list = new QTreeWidget(parent);
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    return list;
}

// The headings and widths of the table; the list made wide enough for them.
void setColumns(QTreeWidget* list, std::span<const layout::Column> columns, double twipsPerPixel) {
    QStringList headings;
    int width = 0;
    for (const layout::Column& column : columns) headings << QString::fromLatin1(column.heading);
    list->setHeaderLabels(headings);
    for (int index = 0; const layout::Column& column : columns) {
        const int pixels = static_cast<int>(std::lround(column.width / twipsPerPixel));
        list->setColumnWidth(index++, pixels);
        width += pixels;
    }
    // The minimum width is the columns' sum plus both frame sides and 20 pixels more.
    list->setMinimumWidth(width + list->frameWidth() * 2 + 20);
}

// A button that acts on the selected rows, only while allowed; its tool tip says why not.
void enableOnSelection(QTreeWidget* list, QPushButton* button, bool allowed, const char* why) {
    // The tool tip is set only when the action is not allowed.
    if (!allowed) button->setToolTip(QString::fromLatin1(why));
    button->setEnabled(false);  // until a row is selected
    // `allowed` is captured by value, so a disallowed button stays disabled whatever is selected;
    // otherwise it follows the selection. The connection's context is the button, so it ends with
    // the button.
    QObject::connect(list, &QTreeWidget::itemSelectionChanged, button, [list, button, allowed] {
        button->setEnabled(allowed && !list->selectedItems().isEmpty());
    });
}

}  // namespace

WaitingListDialog::WaitingListDialog(const std::vector<WaitingListRow>& rows, bool setAsideAllowed,
                                     double twipsPerPixel, QWidget* parent, HistoryView history)
    : QDialog(parent),
      pages_(new QTabWidget(this)),
      list_(recordList(this)),
      tryNow_(new QPushButton(QString::fromLatin1(layout::kTryNow), this)),
      setAside_(new QPushButton(QString::fromLatin1(layout::kSetAside), this)),
      close_(new QPushButton(QString::fromLatin1(layout::kCloseList), this)),
      history_(recordList(this)),
      filter_{new QLineEdit(this), new QLineEdit(this), new QLineEdit(this), new QLineEdit(this)},
      applyFilter_(new QPushButton(QString::fromLatin1(layout::kApplyFilter), this)),
      older_(new QLabel(this)),
      sendAgain_(new QPushButton(QString::fromLatin1(layout::kSendAgain), this)),
      withMacros_(new QCheckBox(QString::fromLatin1(layout::kWithMacros), this)),
      setAsideAllowed_(setAsideAllowed),
      view_(std::move(history)) {
    setWindowTitle(QString::fromLatin1(layout::kWaitingListTitle));
    // fill sets the waiting list's columns before adding its rows.
    fill(rows, twipsPerPixel);
    setColumns(history_, layout::kHistoryColumns, twipsPerPixel);
    history_->setSortingEnabled(true);
    history_->sortByColumn(-1,
                           Qt::AscendingOrder);  // by time, as found, until a heading is clicked

    pages_->addTab(waitingPage(), QString::fromLatin1(layout::kWaitingPage));
    // Without a find callback the dialog has the waiting page alone. The first lookup runs with
    // every bound empty, and an empty waiting list opens on the history page, index 1.
    if (view_.find) {
        pages_->addTab(historyPage(), QString::fromLatin1(layout::kHistoryPage));
        findHistory();
        if (rows.empty()) pages_->setCurrentIndex(1);
    }

    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(close_, QDialogButtonBox::RejectRole);
    // Enter closes the list, but on the history page it runs the filter typed.
    const auto setDefault = [this](int page) {
        applyFilter_->setDefault(page == 1);
        close_->setDefault(page != 1);
    };
    // Applied once for the opening page and again on each change of tab.
    setDefault(pages_->currentIndex());
    connect(pages_, &QTabWidget::currentChanged, this, setDefault);
    // Close goes through finishWith, so choice_.action is Close and the dialog is rejected.
    connect(close_, &QPushButton::clicked, this, [this] { finishWith(WaitingListAction::Close); });

    auto* column = new QVBoxLayout(this);
    column->addWidget(pages_);
    column->addWidget(buttons);
}

QWidget* WaitingListDialog::waitingPage() {
    // The buttons built in the constructor are reparented into this page's button box.
    auto* page = new QWidget(this);
    auto* buttons = new QDialogButtonBox(page);
    buttons->addButton(tryNow_, QDialogButtonBox::ActionRole);
    buttons->addButton(setAside_, QDialogButtonBox::ActionRole);
    // Only Set aside depends on the selection; Try now is never disabled here.
    enableOnSelection(list_, setAside_, setAsideAllowed_, layout::kSetAsideNeedsSettings);
    connect(tryNow_, &QPushButton::clicked, this,
            [this] { finishWith(WaitingListAction::TryNow); });
    connect(setAside_, &QPushButton::clicked, this,
            [this] { finishWith(WaitingListAction::SetAside); });
    auto* column = new QVBoxLayout(page);
    column->addWidget(list_);
    column->addWidget(buttons);
    return page;
}

QWidget* WaitingListDialog::historyPage() {
    auto* page = new QWidget(this);
    auto* filter = new QHBoxLayout;
    // Each bound adds its caption, the lower field, the "to" label and the upper field, so filter_
    // holds first row, last row, from time and to time in that order.
    const auto bounds = [&](const char* caption, QLineEdit* from, QLineEdit* to) {
        filter->addWidget(new QLabel(QString::fromLatin1(caption), page));
        filter->addWidget(from);
        filter->addWidget(new QLabel(QString::fromLatin1(layout::kFilterTo), page));
        filter->addWidget(to);
    };
    bounds(layout::kFilterRows, filter_[0], filter_[1]);
    bounds(layout::kFilterTimes, filter_[2], filter_[3]);
    filter->addWidget(applyFilter_);
    // Only the two time fields carry the hint.
    for (QLineEdit* time : {filter_[2], filter_[3]})
        time->setPlaceholderText(QString::fromLatin1(layout::kFilterTimeHint));
    // The filter button is this page's default, so Enter in a bound also runs the lookup.
    connect(applyFilter_, &QPushButton::clicked, this, [this] { findHistory(); });

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(older_, 1);
    buttons->addWidget(withMacros_);
    buttons->addWidget(sendAgain_);
    // Send again is gated by view_.sendAgainAllowed rather than setAsideAllowed_.
    enableOnSelection(history_, sendAgain_, view_.sendAgainAllowed,
                      layout::kSendAgainNeedsSettings);
    connect(sendAgain_, &QPushButton::clicked, this,
            [this] { finishWith(WaitingListAction::SendAgain); });

    auto* column = new QVBoxLayout(page);
    column->addLayout(filter);
    column->addWidget(history_);
    column->addLayout(buttons);
    return page;
}

// One row per record, its number kept with it.
void WaitingListDialog::fill(const std::vector<WaitingListRow>& rows, double twipsPerPixel) {
    setColumns(list_, layout::kWaitingColumns, twipsPerPixel);
    for (const WaitingListRow& row : rows) {
        auto* item =
            new QTreeWidgetItem(list_, {toQt(row.target), toQt(row.row), toQt(row.received),
                                        toQt(row.reason), toQt(row.text)});
        // The record number is stored on column 0 under Qt::UserRole; selectedNumbers reads it
        // from there, never from the columns' text.
        item->setData(0, Qt::UserRole, QVariant::fromValue<qulonglong>(row.number));
        // Tool tips show the full target and text when their columns cut them.
        item->setToolTip(0, toQt(row.target));
        item->setToolTip(4, toQt(row.text));
    }
}

void WaitingListDialog::findHistory() {
    // The four bounds are passed trimmed, in field order; an empty field goes on as an empty
    // string for find to interpret.
    const HistoryFilter filter{
        fromQt(filter_[0]->text().trimmed()), fromQt(filter_[1]->text().trimmed()),
        fromQt(filter_[2]->text().trimmed()), fromQt(filter_[3]->text().trimmed())};
    const HistoryRows found = view_.find(filter);
    // Clearing first replaces the previous lookup's rows instead of adding to them.
    history_->clear();
    const QString setAside = QString::fromLatin1(layout::kSetAsideMark);
    for (const HistoryRow& row : found.rows) {
        // An empty delivery time marks a set-aside record, shown with kSetAsideMark in the
        // delivered column.
        const QString delivered = row.delivered.empty() ? setAside : toQt(row.delivered);
        auto* item =
            new QTreeWidgetItem(history_, {toQt(row.target), toQt(row.row), toQt(row.received),
                                           delivered, toQt(row.macro), toQt(row.text)});
        item->setData(0, Qt::UserRole, QVariant::fromValue<qulonglong>(row.number));
        item->setToolTip(0, toQt(row.target));
        item->setToolTip(5, toQt(row.text));
    }
    // Scrolls to the last row so the end of the returned list is in view; an empty result scrolls
    // nowhere.
    if (!found.rows.empty())
        history_->scrollToItem(history_->topLevelItem(history_->topLevelItemCount() - 1));
    // found.more counts the older rows left out: 0 clears the label, 12 shows "12 " followed by
    // kOlderNotShown.
    older_->setText(found.more == 0 ? QString()
                                    : QString::number(found.more) + QLatin1Char(' ') +
                                          QString::fromLatin1(layout::kOlderNotShown));
}

void WaitingListDialog::finishWith(WaitingListAction action) {
    choice_.action = action;
    // Try now and Close carry no record numbers; Set aside takes them from the waiting list, Send
    // again from the history with the macros box.
    if (action == WaitingListAction::SetAside) choice_.numbers = selectedNumbers(list_);
    if (action == WaitingListAction::SendAgain) {
        choice_.numbers = selectedNumbers(history_);
        choice_.withMacros = withMacros_->isChecked();
    }
    if (action == WaitingListAction::Close) {
        // Close rejects; each other action accepts, ending exec with Accepted.
        reject();
    } else {
        accept();
    }
}

// Oldest first, whatever order they were selected in or the list is sorted by: the numbers
// follow the records' order.
std::vector<std::uint64_t> WaitingListDialog::selectedNumbers(const QTreeWidget* list) {
    std::vector<std::uint64_t> numbers;
    // selectedItems follows the selection order, hence the sort: picking 42 and then 7 returns {7,
    // 42}.
    for (const QTreeWidgetItem* item : list->selectedItems())
        numbers.push_back(item->data(0, Qt::UserRole).toULongLong());
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

}  // namespace orvo::platform::qt
