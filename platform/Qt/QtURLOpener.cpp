/*
 * Hands URLs to the desktop or, for scripted runs, appends them to a file. Both openers first pass
 * handable(), so they refuse the same empty or overlong URLs.
 */
#include "Qt/QtURLOpener.h"

#include <fstream>

#include <QDesktopServices>
#include <QUrl>

#include "Foundation/NSLog.h"
#include "Foundation/NSURL.h"

namespace {

// What no desktop could be handed: an empty URL, or one longer than one program argument.
bool handable(const std::string& text) {
    if (text.empty())
        return false;
    if (text.size() > QtURLOpener::kMaxURLBytes) {
        NSLog("openURL: the URL is " + std::to_string(text.size()) +
              " bytes long, more than the desktop can be handed (" +
              std::to_string(QtURLOpener::kMaxURLBytes) + ")");
        return false;
    }
    return true;
}

}  // namespace

bool QtRecordingURLOpener::openURL(const NSURL& url) {
    const std::string& text = url.absoluteString();
    if (!handable(text))
        return false;
    // Appending keeps the lines of earlier calls; flushing before the state is read lets a failed
    // write answer false.
    std::ofstream out(file_, std::ios::app | std::ios::binary);
    out << text << '\n';
    out.flush();
    return static_cast<bool>(out);
}

bool QtURLOpener::openURL(const NSURL& url) {
    const std::string& text = url.absoluteString();
    if (!handable(text))
        return false;
    // Strict mode rejects malformed text where the tolerant mode would repair it. A relative URL
    // can be valid, so the scheme is checked too.
    const QUrl qurl = QUrl::fromEncoded(QByteArray::fromStdString(text), QUrl::StrictMode);
    if (!qurl.isValid() || qurl.scheme().isEmpty()) {
        NSLog("openURL: not a URL the desktop can open: " + text.substr(0, 200));
        return false;
    }
    return QDesktopServices::openUrl(qurl);
}
