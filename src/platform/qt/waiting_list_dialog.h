#pragma once
// The waiting list as a Qt dialog, on two pages. "Waiting": one row per record, the columns
// of the window's table (layout::kWaitingColumns), several rows selectable, and the buttons
// Try now and Set aside. "Delivered and set aside": the history, filtered by rows and time
// (looked up again by Filter or Enter in a bound), several rows selectable, Send again and
// its box "with their macros", off until ticked. Set aside and Send again need a selection
// and the settings open; while they are closed those buttons are disabled and their tool
// tips say why. Close, below both pages, closes it.

#include <QDialog>
#include <vector>

#include "platform/window_services.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTreeWidget;

namespace orvo::platform::qt {

class WaitingListDialog : public QDialog {
    Q_OBJECT

  public:
    // `twipsPerPixel` converts the columns' widths.
    WaitingListDialog(const std::vector<WaitingListRow>& rows, bool setAsideAllowed,
                      double twipsPerPixel, QWidget* parent = nullptr, HistoryView history = {});

    // What the user chose: the button, and for Set aside and Send again the selected records.
    WaitingListChoice choice() const { return choice_; }

    QTabWidget* pages() const { return pages_; }
    QTreeWidget* list() const { return list_; }
    QPushButton* tryNowButton() const { return tryNow_; }
    QPushButton* setAsideButton() const { return setAside_; }
    QPushButton* closeButton() const { return close_; }
    QTreeWidget* historyList() const { return history_; }
    // The filter's bounds: first row, last row, from, to.
    QLineEdit* filterField(int index) const { return filter_[index]; }
    QPushButton* filterButton() const { return applyFilter_; }
    QLabel* olderLabel() const { return older_; }
    QPushButton* sendAgainButton() const { return sendAgain_; }
    QCheckBox* withMacrosBox() const { return withMacros_; }

  private:
    QWidget* waitingPage();
    QWidget* historyPage();
    void fill(const std::vector<WaitingListRow>& rows, double twipsPerPixel);
    void findHistory();
    void finishWith(WaitingListAction action);
    static std::vector<std::uint64_t> selectedNumbers(const QTreeWidget* list);

    QTabWidget* pages_;
    QTreeWidget* list_;
    QPushButton* tryNow_;
    QPushButton* setAside_;
    QPushButton* close_;
    QTreeWidget* history_;
    QLineEdit* filter_[4];
    QPushButton* applyFilter_;
    QLabel* older_;
    QPushButton* sendAgain_;
    QCheckBox* withMacros_;
    const bool setAsideAllowed_;
    const HistoryView view_;
    WaitingListChoice choice_;
};

}  // namespace orvo::platform::qt
