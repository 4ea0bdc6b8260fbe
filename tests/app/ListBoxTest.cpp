// The list as the user meets it: the keys with nothing selected, the look of the current row,
// and the tooltip of a shortened row.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QScrollBar>
#include <QToolTip>
#include <QTreeWidget>

#include "ListBox.h"
#include "TestWindow.h"

namespace {

class ListBoxTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = &NewWindow([](TestWindow& w) { w.Add<ListBox>("List", {0, 0, 200, 100}); });
        list = &window->Control<ListBox>("List");
        list->SetHasHeading(false);
        list->SetHasBorder(false);
        tree = static_cast<QTreeWidget*>(list->Widget());
        window->Show();
    }
    void TearDown() override {
        QToolTip::hideText();
        Window::DiscardAll();
    }

    void Press(Qt::Key key) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(tree, &press);
    }
    void Rows(int count, const std::string& text = "Row") {
        for (int i = 0; i < count; ++i) list->AddRow(text);
    }
    // The rectangle of `row` in the view's coordinates.
    QRect RowRect(int row) const { return tree->visualItemRect(tree->topLevelItem(row)); }

    TestWindow* window = nullptr;
    ListBox* list = nullptr;
    QTreeWidget* tree = nullptr;
};

// With nothing selected each key selects the row it names, as if the list stood before its first
// row, wherever the current row is: Page Down lands where it lands from the first row.
TEST_F(ListBoxTest, KeysWithNothingSelectedSelectTheRowTheyName) {
    Rows(40);
    // Where Page Down goes from the first row, the list at its top.
    tree->selectionModel()->setCurrentIndex(tree->model()->index(0, 0),
                                            QItemSelectionModel::ClearAndSelect);
    Press(Qt::Key_PageDown);
    const int pageBelowFirst = list->ListIndex();
    ASSERT_GT(pageBelowFirst, 1);
    ASSERT_LT(pageBelowFirst, 39);

    const struct {
        Qt::Key key;
        const char* name;
        int row;
    } cases[] = {
        {Qt::Key_Down, "Down", 0},     {Qt::Key_Up, "Up", 39},
        {Qt::Key_Home, "Home", 0},     {Qt::Key_End, "End", 39},
        {Qt::Key_PageUp, "PageUp", 0}, {Qt::Key_PageDown, "PageDown", pageBelowFirst},
    };
    for (const auto& c : cases) {
        // Nothing current (a fresh list), and a current row in the middle, scrolled away.
        for (const int current : {-1, 20}) {
            SCOPED_TRACE(std::string(c.name) + " with current row " + std::to_string(current));
            tree->selectionModel()->clear();
            if (current >= 0)
                tree->selectionModel()->setCurrentIndex(tree->model()->index(current, 0),
                                                        QItemSelectionModel::NoUpdate);
            tree->verticalScrollBar()->setValue(current >= 0 ? 10 * list->RowHeight() : 0);
            ASSERT_EQ(list->SelCount(), 0);
            Press(c.key);
            EXPECT_EQ(list->ListIndex(), c.row);
            EXPECT_EQ(list->SelCount(), 1);
            // The selected row is in view.
            EXPECT_TRUE(tree->viewport()->rect().contains(RowRect(c.row)));
        }
    }
    // With a selection the keys move it as the list always did.
    list->SetListIndex(5);
    Press(Qt::Key_Down);
    EXPECT_EQ(list->ListIndex(), 6);
    Press(Qt::Key_Up);
    Press(Qt::Key_Up);
    EXPECT_EQ(list->ListIndex(), 4);
}

// The current row with the keyboard focus, unselected, looks like every other unselected row;
// selected, it looks selected.
TEST_F(ListBoxTest, AnUnselectedCurrentRowLooksLikeAnyOther) {
    Rows(4);
    QApplication::setActiveWindow(tree->window());
    tree->setFocus();
    ASSERT_TRUE(tree->hasFocus());
    const auto rowImage = [&](int row) {
        const QImage shot = tree->viewport()->grab().toImage();
        return shot.copy(RowRect(row));
    };
    for (const int current : {0, 2}) {
        SCOPED_TRACE(current);
        tree->selectionModel()->clear();
        tree->selectionModel()->setCurrentIndex(tree->model()->index(current, 0),
                                                QItemSelectionModel::NoUpdate);
        ASSERT_EQ(list->SelCount(), 0);
        EXPECT_EQ(rowImage(current), rowImage(1 + (current == 1)))
            << "the current row is drawn differently";
        EXPECT_EQ(rowImage(current), rowImage(3));
    }
    list->SetListIndex(2);
    tree->selectionModel()->setCurrentIndex(tree->model()->index(2, 0),
                                            QItemSelectionModel::NoUpdate);
    EXPECT_NE(rowImage(2), rowImage(3));
}

// A row whose text does not fit shows its whole text (as the row shows it) as its tooltip; a row
// that fits shows none.
TEST_F(ListBoxTest, AShortenedRowShowsItsWholeTextAsItsTooltip) {
    const std::string longName =
        "Wedding 2026 multicam edit as first reviewed by the client - final";
    const std::string otherLongName =
        "Wedding 2026 multicam edit as twice reviewed by the client - final";
    const std::string notUtf8 = "Wedding 2026 multicam edit \xE9 reviewed by the client - final";
    list->AddRow(longName);
    list->AddRow(otherLongName);
    list->AddRow("Short");
    list->AddRow(notUtf8);
    // The tooltip shown on a rest over `row`; empty for none.
    const auto tooltipAt = [&](int row) {
        QToolTip::hideText();
        QElapsedTimer clock;
        clock.start();
        while (QToolTip::isVisible() && clock.elapsed() < 5000)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        const QPoint at = RowRect(row).center();
        QHelpEvent help(QEvent::ToolTip, at, tree->viewport()->mapToGlobal(at));
        QApplication::sendEvent(tree->viewport(), &help);
        return QToolTip::isVisible() ? QToolTip::text().toStdString() : std::string();
    };
    EXPECT_EQ(tooltipAt(0), longName);
    EXPECT_EQ(tooltipAt(1), otherLongName);
    EXPECT_EQ(tooltipAt(2), "");
    EXPECT_EQ(tooltipAt(3), ListBox::DisplayText(notUtf8));
    // Wide enough, the long name fits and has none.
    window->SetWidth(900);
    list->SetWidth(880);
    QApplication::processEvents();
    EXPECT_EQ(tooltipAt(0), "");
}

}  // namespace
