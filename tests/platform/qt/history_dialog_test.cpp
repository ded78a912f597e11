// The history in the Qt dialog, offscreen, on the delivery of the fake platform: records
// delivered, lost by the sheet, then found with the dialog's filter and sent again with
// Send again, with their macros only when the box is ticked; without the settings open the
// button stays disabled and says why.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <functional>

#include "core/macro.h"
#include "excel/excel_harness.h"
#include "excel/history.h"
#include "excel/language_choice.h"
#include "excel/waiting_list.h"
#include "platform/qt/main_window_view.h"
#include "platform/qt/qt_window_services.h"
#include "platform/qt/waiting_list_dialog.h"
#include "platform/window_layout.h"

namespace orvo::testing {
namespace {

using platform::qt::WaitingListDialog;

class HistoryDialogTest : public ::testing::Test, public ExcelHarness {
  protected:
    HistoryDialogTest() {
        form.SW_LANGUE.select(excel::language::kEnglish);
        form.SW_ADD_DATE.setValue(0);
        form.SW_ADD_TIME.setValue(0);
        serveWorkbook();
        fake.excel.macros.insert("M");
        for (const char* text : {"a", "b", "c", "d"}) {
            excel.POKE_RECORD(form.INP_CUR_ROW.text(), form.INP_THE_COL.text(), text,
                              macroCommand("M"));
            excel.NEXT_ROW();
            ++fake.process.now.tm_sec;
        }
        fake.excel.taken.clear();  // closed without saving
    }

    // Clicks the waiting count; `act` runs on the dialog once it shows.
    void openList(std::function<void(WaitingListDialog*)> act) {
        bool acted = false;
        QTimer::singleShot(0, qApp, [&] {
            auto* dialog = qobject_cast<WaitingListDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            act(dialog);
            acted = true;
            if (dialog->isVisible()) dialog->reject();
        });
        form.AFF_DDE_WAITING.click();
        EXPECT_TRUE(acted) << "the dialog showed";
    }
    static QStringList column(const QTreeWidget* list, int index) {
        QStringList texts;
        for (int row = 0; row < list->topLevelItemCount(); ++row)
            texts << list->topLevelItem(row)->text(index);
        return texts;
    }

    bool settingsOpen = true;
    platform::qt::MainWindowView view{form};
    platform::qt::QtWindowServices window{view};
    excel::History history{fake.files, fake.process, [] { return std::string(kConfigFolder); }};
    excel::WaitingList list{form,
                            excel.delivery(),
                            history,
                            window,
                            fake.process,
                            fake.files,
                            [this] { return settingsOpen; },
                            [] { return std::string(kSetAside); }};
};

struct SendAgainCase {
    const char* label;
    bool enter;  // the filter runs at Enter in a bound, else at its button
    bool tick;
    std::vector<std::string> landed;
};

class HistoryDialogSendAgainTest : public HistoryDialogTest,
                                   public ::testing::WithParamInterface<SendAgainCase> {};

// Rows 2 and 3 found with the filter, both chosen: they go into their own rows again. Enter
// in a bound filters and leaves the dialog open.
TEST_P(HistoryDialogSendAgainTest, TheFilteredRecordsChosenGoIntoTheirRows) {
    QStringList all, rows, delivered;
    bool enabledBeforeSelection = true;
    openList([&](WaitingListDialog* dialog) {
        EXPECT_EQ(dialog->pages()->currentIndex(), 1) << "nothing waits: the history shows";
        all = column(dialog->historyList(), 1);
        QTest::keyClicks(dialog->filterField(0), "2");
        QTest::keyClicks(dialog->filterField(1), "3");
        if (GetParam().enter) {
            QTest::keyClick(dialog->filterField(1), Qt::Key_Return);
        } else {
            QTest::mouseClick(dialog->filterButton(), Qt::LeftButton);
        }
        rows = column(dialog->historyList(), 1);
        delivered = column(dialog->historyList(), 3);
        enabledBeforeSelection = dialog->sendAgainButton()->isEnabled();
        EXPECT_FALSE(dialog->withMacrosBox()->isChecked()) << "off until ticked";
        dialog->historyList()->selectAll();
        if (GetParam().tick) QTest::mouseClick(dialog->withMacrosBox(), Qt::LeftButton);
        QTest::mouseClick(dialog->sendAgainButton(), Qt::LeftButton);
    });

    EXPECT_EQ(all, (QStringList{"1", "2", "3", "4"}));
    EXPECT_EQ(rows, (QStringList{"2", "3"}));
    EXPECT_EQ(delivered, (QStringList{"2026-03-04 09:05:31", "2026-03-04 09:05:32"}));
    EXPECT_FALSE(enabledBeforeSelection);
    EXPECT_EQ(fake.excel.taken, GetParam().landed);
    EXPECT_EQ(form.INP_CUR_ROW.text(), "5") << "the row cursor stays";
}

INSTANTIATE_TEST_SUITE_P(
    Macros, HistoryDialogSendAgainTest,
    ::testing::Values(SendAgainCase{"BoxLeft", false, false, {"R2C1:R2C1 b", "R3C1:R3C1 c"}},
                      SendAgainCase{
                          "BoxTickedFilterAtEnter",
                          true,
                          true,
                          {"R2C1:R2C1 b", "[RUN(\"M\")]", "R3C1:R3C1 c", "[RUN(\"M\")]"}}),
    NamedByLabel());

// Closed settings: Send again stays disabled whatever is selected, and its tip says why. A
// picture of the page lands beside the window's.
TEST_F(HistoryDialogTest, SendAgainNeedsTheSettings) {
    for (const bool open : {false, true}) {
        settingsOpen = open;
        bool enabled = !open;
        QString tip = "unread";
        openList([&](WaitingListDialog* dialog) {
            dialog->historyList()->topLevelItem(1)->setSelected(true);
            enabled = dialog->sendAgainButton()->isEnabled();
            tip = dialog->sendAgainButton()->toolTip();
            if (open) {
                const QString folder = QStringLiteral(ORVO_SCREENSHOT_DIR);
                QDir().mkpath(folder);
                EXPECT_TRUE(dialog->grab().save(folder + QStringLiteral("/history.png")));
            }
            QTest::mouseClick(dialog->sendAgainButton(), Qt::LeftButton);
        });
        EXPECT_EQ(enabled, open);
        EXPECT_EQ(tip.toStdString(), open ? "" : layout::kSendAgainNeedsSettings);
        EXPECT_EQ(fake.excel.taken.size(), open ? 1u : 0u);
    }
}

}  // namespace
}  // namespace orvo::testing

// The widgets need the application, made before the first of them and ended after the last.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
