/*
 * Reads and writes the clipboard as UTF-8 text; without a clipboard, writing does nothing and
 * reading gives nullopt, not an empty string.
 */
#include "Qt/QtPasteboard.h"

#include <QClipboard>
#include <QGuiApplication>

void QtPasteboard::setString(const std::string& text) {
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(QString::fromStdString(text));
}

std::optional<std::string> QtPasteboard::string() const {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return std::nullopt;
    return clipboard->text().toStdString();
}
