/*
 * Shows the desktop's message box and folder chooser. QtDialogHost::ShowMessageDialog maps a
 * MessageDialog's icon and buttons onto a QMessageBox and maps the clicked button back to a
 * Pressed value. SelectFolderDialog::ShowModal builds a folders-only QFileDialog, which PlaceOver
 * sizes and places over the window it belongs to. Both run their dialog inside a DialogScope, and
 * the chooser hands the call to a test responder when one is set.
 */
#include "Dialogs.h"

#include <algorithm>

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

#include "Window.h"

namespace {

// An icon that was never set shows no icon; an icon that is set but matches none of the three
// cases shows Information.
QMessageBox::Icon ToQtIcon(const MessageDialog& d) {
    if (!d.iconSet)
        return QMessageBox::NoIcon;
    switch (d.icon) {
        case MessageDialog::kIconCaution:
            return QMessageBox::Warning;
        case MessageDialog::kIconStop:
            return QMessageBox::Critical;
        case MessageDialog::kIconQuestion:
            return QMessageBox::Question;
        default:
            return QMessageBox::Information;
    }
}

SelectFolderDialog::Responder& FolderResponder() {
    static SelectFolderDialog::Responder responder;
    return responder;
}

}  // namespace

MessageDialog::Pressed QtDialogHost::ShowMessageDialog(const MessageDialog& d) {
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(d.title.empty() ? QApplication::applicationDisplayName()
                                       : QString::fromStdString(d.title));
    box.setIcon(ToQtIcon(d));
    box.setTextFormat(Qt::PlainText);
    box.setText(QString::fromStdString(d.message));
    box.setInformativeText(QString::fromStdString(d.explanation));
    // The box guesses rich text (with live links) from the explanation's contents; it may hold
    // file names or a command's output, shown as they are.
    if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
        label->setTextFormat(Qt::PlainText);
        label->setOpenExternalLinks(false);
    }
    QAbstractButton* action = nullptr;
    QAbstractButton* cancel = nullptr;
    QAbstractButton* alternate = nullptr;
    if (d.alternateActionButton.visible)
        alternate = box.addButton(QString::fromStdString(d.alternateActionButton.caption),
                                  QMessageBox::DestructiveRole);
    if (d.cancelButton.visible)
        cancel =
            box.addButton(QString::fromStdString(d.cancelButton.caption), QMessageBox::RejectRole);
    // The action button is also added when neither cancel nor alternate is visible, so the box
    // always has a button to close it, even with every button hidden.
    if (d.actionButton.visible || (!cancel && !alternate)) {
        auto* b =
            box.addButton(QString::fromStdString(d.actionButton.caption), QMessageBox::AcceptRole);
        box.setDefaultButton(b);
        action = b;
    }
    if (cancel)
        box.setEscapeButton(cancel);
    {
        const DialogScope scope;
        box.exec();
    }
    const QAbstractButton* clicked = box.clickedButton();
    if (clicked && clicked == action)
        return MessageDialog::Pressed::Action;
    if (clicked && clicked == alternate)
        return MessageDialog::Pressed::Alternate;
    if (clicked && clicked == cancel)
        return MessageDialog::Pressed::Cancel;
    // The box closed without a click counts as Cancel when there is a cancel button, and as None
    // otherwise.
    return cancel ? MessageDialog::Pressed::Cancel : MessageDialog::Pressed::None;
}

void QtDialogHost::Beep() {
    QApplication::beep();
}

void MsgBox(const std::string& text) {
    MessageDialog d;
    d.message = text;
    d.ShowModal();
}

namespace {

// Puts a dialog over the window it belongs to: centred on it, made smaller (not below its
// smallest size) where the window is smaller than the dialog, and kept on the screen. A sheet
// stands at its window's top edge, so a dialog of a sheet goes over the sheet's window.
void PlaceOver(QDialog& dialog, QWidget* owner) {
    // Without an owner the dialog keeps the size and place the toolkit gives it.
    if (!owner)
        return;
    QWidget* over = owner->window();
    while (over->parentWidget()) over = over->parentWidget()->window();
    const QRect window = over->frameGeometry();
    const QSize least = dialog.minimumSizeHint().expandedTo(dialog.minimumSize());
    // The preferred size is capped by the window, then raised back to the least size; e.g. a
    // 600x400 hint in a 300x200 window with a least size of 400x250 gives 400x250, wider than the
    // window.
    QSize size = dialog.sizeHint().boundedTo(window.size()).expandedTo(least);
    QRect place(QPoint(0, 0), size);
    place.moveCenter(window.center());
    if (const QScreen* screen = over->screen()) {
        const QRect room = screen->availableGeometry();
        // Right and bottom are pulled in first and left and top after, so a dialog larger than the
        // screen keeps its top-left corner on the screen.
        place.moveRight(std::min(place.right(), room.right()));
        place.moveBottom(std::min(place.bottom(), room.bottom()));
        place.moveLeft(std::max(place.left(), room.left()));
        place.moveTop(std::max(place.top(), room.top()));
    }
    dialog.resize(place.size());
    dialog.move(place.topLeft());
}

}  // namespace

FolderItem SelectFolderDialog::ShowModal() const {
    // The responder replaces the chooser entirely, and none of the fields below is applied.
    if (FolderResponder())
        return FolderResponder()(*this);
    Window* front = Window::Front();
    // The front framework window owns the chooser; without one, it goes to whatever Qt window is
    // active, possibly none.
    QWidget* owner = front ? front->Widget() : QApplication::activeWindow();
    QFileDialog dialog(owner, QString::fromStdString(title));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    if (!promptText.empty())
        dialog.setLabelText(QFileDialog::LookIn, QString::fromStdString(promptText));
    if (!actionButtonCaption.empty())
        dialog.setLabelText(QFileDialog::Accept, QString::fromStdString(actionButtonCaption));
    if (!cancelButtonCaption.empty())
        dialog.setLabelText(QFileDialog::Reject, QString::fromStdString(cancelButtonCaption));
    if (!initialDirectory.IsNil())
        dialog.setDirectory(QString::fromStdString(initialDirectory.POSIXPath()));
    PlaceOver(dialog, owner);
    int result = QDialog::Rejected;
    {
        const DialogScope scope;
        result = dialog.exec();
    }
    // Cancel, or an accept with nothing selected, gives a default FolderItem.
    if (result != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    // Only the first selected path is used.
    return FolderItem(dialog.selectedFiles().front().toStdString());
}

void SelectFolderDialog::SetResponderForTesting(Responder responder) {
    FolderResponder() = std::move(responder);
}
