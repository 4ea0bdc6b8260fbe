/*
 * Sends every desktop open through Open: ShowURL and Launch make a QUrl, and Open passes its text
 * to the test opener when one is set, otherwise to QDesktopServices.
 */
#include "Desktop.h"

#include <QDesktopServices>
#include <QUrl>

#include "Exceptions.h"

namespace Desktop {

namespace {
std::function<bool(const std::string&)>& Opener() {
    // Starts empty, so the desktop handles every open until a test sets an opener.
    static std::function<bool(const std::string&)> opener;
    return opener;
}

bool Open(const QUrl& url) {
    if (Opener())
        return Opener()(url.toString().toStdString());
    return QDesktopServices::openUrl(url);
}
}  // namespace

bool ShowURL(const std::string& url) {
    return Open(QUrl(QString::fromStdString(url)));
}

bool Launch(const FolderItem& item, bool) {
    if (item.IsNil())
        throw NilObjectException();
    // The desktop's handler brings what it opens to the front by itself.
    return Open(QUrl::fromLocalFile(QString::fromStdString(item.POSIXPath())));
}

void SetOpenerForTesting(std::function<bool(const std::string&)> opener) {
    Opener() = std::move(opener);
}

}  // namespace Desktop
