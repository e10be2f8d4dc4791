#include "Qt/QtURLOpener.h"

#include <QDesktopServices>
#include <QUrl>

#include "Foundation/NSLog.h"
#include "Foundation/NSURL.h"

bool QtURLOpener::openURL(const NSURL& url) {
    const std::string& text = url.absoluteString();
    if (text.empty())
        return false;
    if (text.size() > kMaxURLBytes) {
        NSLog("openURL: the URL is " + std::to_string(text.size()) +
              " bytes long, more than the desktop can be handed (" + std::to_string(kMaxURLBytes) +
              ")");
        return false;
    }
    const QUrl qurl = QUrl::fromEncoded(QByteArray::fromStdString(text), QUrl::StrictMode);
    if (!qurl.isValid() || qurl.scheme().isEmpty()) {
        NSLog("openURL: not a URL the desktop can open: " + text.substr(0, 200));
        return false;
    }
    return QDesktopServices::openUrl(qurl);
}
