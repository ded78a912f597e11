#pragma once
// The waiting list as a Qt dialog: one row per record, the columns of the window's table
// (layout::kWaitingColumns), several rows selectable, and the buttons Try now, Set aside
// and Close. Set aside needs a selection and the settings open; while they are closed
// the button is disabled and its tool tip says why.

#include <QDialog>
#include <vector>

#include "platform/window_services.h"

class QPushButton;
class QTreeWidget;

namespace orvo::platform::qt {

class WaitingListDialog : public QDialog {
    Q_OBJECT

  public:
    // `twipsPerPixel` converts the columns' widths.
    WaitingListDialog(const std::vector<WaitingListRow>& rows, bool setAsideAllowed,
                      double twipsPerPixel, QWidget* parent = nullptr);

    // What the user chose: the button, and for Set aside the selected records.
    WaitingListChoice choice() const { return choice_; }

    QTreeWidget* list() const { return list_; }
    QPushButton* tryNowButton() const { return tryNow_; }
    QPushButton* setAsideButton() const { return setAside_; }
    QPushButton* closeButton() const { return close_; }

  private:
    void fill(const std::vector<WaitingListRow>& rows, double twipsPerPixel);
    void finishWith(WaitingListAction action);
    std::vector<std::uint64_t> selectedNumbers() const;

    QTreeWidget* list_;
    QPushButton* tryNow_;
    QPushButton* setAside_;
    QPushButton* close_;
    const bool setAsideAllowed_;
    WaitingListChoice choice_;
};

}  // namespace orvo::platform::qt
