#include "platform/qt/waiting_list_dialog.h"

#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cmath>

#include "platform/qt/qt_text.h"
#include "platform/window_layout.h"

namespace orvo::platform::qt {

WaitingListDialog::WaitingListDialog(const std::vector<WaitingListRow>& rows, bool setAsideAllowed,
                                     double twipsPerPixel, QWidget* parent)
    : QDialog(parent),
      list_(new QTreeWidget(this)),
      tryNow_(new QPushButton(QString::fromLatin1(layout::kTryNow), this)),
      setAside_(new QPushButton(QString::fromLatin1(layout::kSetAside), this)),
      close_(new QPushButton(QString::fromLatin1(layout::kCloseList), this)),
      setAsideAllowed_(setAsideAllowed) {
    setWindowTitle(QString::fromLatin1(layout::kWaitingListTitle));
    list_->setRootIsDecorated(false);
    list_->setUniformRowHeights(true);
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    fill(rows, twipsPerPixel);

    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(tryNow_, QDialogButtonBox::ActionRole);
    buttons->addButton(setAside_, QDialogButtonBox::ActionRole);
    buttons->addButton(close_, QDialogButtonBox::RejectRole);
    close_->setDefault(true);
    if (!setAsideAllowed_)
        setAside_->setToolTip(QString::fromLatin1(layout::kSetAsideNeedsSettings));
    setAside_->setEnabled(false);  // until a row is selected
    connect(list_, &QTreeWidget::itemSelectionChanged, this, [this] {
        setAside_->setEnabled(setAsideAllowed_ && !list_->selectedItems().isEmpty());
    });
    connect(tryNow_, &QPushButton::clicked, this,
            [this] { finishWith(WaitingListAction::TryNow); });
    connect(setAside_, &QPushButton::clicked, this,
            [this] { finishWith(WaitingListAction::SetAside); });
    connect(close_, &QPushButton::clicked, this, [this] { finishWith(WaitingListAction::Close); });

    auto* column = new QVBoxLayout(this);
    column->addWidget(list_);
    column->addWidget(buttons);
}

// One row per record, its number kept with it; the columns as wide as the table says.
void WaitingListDialog::fill(const std::vector<WaitingListRow>& rows, double twipsPerPixel) {
    QStringList headings;
    for (const layout::Column& column : layout::kWaitingColumns)
        headings << QString::fromLatin1(column.heading);
    list_->setHeaderLabels(headings);
    int width = 0;
    for (int index = 0; const layout::Column& column : layout::kWaitingColumns) {
        const int pixels = static_cast<int>(std::lround(column.width / twipsPerPixel));
        list_->setColumnWidth(index++, pixels);
        width += pixels;
    }
    for (const WaitingListRow& row : rows) {
        auto* item =
            new QTreeWidgetItem(list_, {toQt(row.target), toQt(row.row), toQt(row.received),
                                        toQt(row.reason), toQt(row.text)});
        item->setData(0, Qt::UserRole, QVariant::fromValue<qulonglong>(row.number));
        item->setToolTip(0, toQt(row.target));
        item->setToolTip(4, toQt(row.text));
    }
    list_->setMinimumWidth(width + list_->frameWidth() * 2 + 20);
}

void WaitingListDialog::finishWith(WaitingListAction action) {
    choice_.action = action;
    if (action == WaitingListAction::SetAside) choice_.numbers = selectedNumbers();
    if (action == WaitingListAction::Close) {
        reject();
    } else {
        accept();
    }
}

// In the list's order, oldest first, whatever order they were selected in.
std::vector<std::uint64_t> WaitingListDialog::selectedNumbers() const {
    std::vector<std::uint64_t> numbers;
    for (int index = 0; index < list_->topLevelItemCount(); ++index) {
        const QTreeWidgetItem* item = list_->topLevelItem(index);
        if (item->isSelected()) numbers.push_back(item->data(0, Qt::UserRole).toULongLong());
    }
    return numbers;
}

}  // namespace orvo::platform::qt
