// The peer of the window's first frame in the start-up benchmark: a bare Qt program that draws
// one screen of the same size as cardlet's (a title bar and a table of rows of text) into an
// image at the screen's density and writes it as a PNG, as `cardlet --screenshot FILE` does with
// its first frame.
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    QGuiApplication app(argc, argv);
    const qreal ratio = app.devicePixelRatio();
    QImage image(QSize(320, 480) * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(QRect(0, 0, 320, 480), QColor(0xef, 0xef, 0xf4));
    painter.fillRect(QRect(0, 0, 320, 64), QColor(0xf7, 0xf7, 0xf7));
    QFont title;
    title.setPixelSize(17);
    title.setBold(true);
    painter.setFont(title);
    painter.drawText(QRect(0, 20, 320, 44), Qt::AlignCenter, "Cardlet");
    QFont row;
    row.setPixelSize(17);
    painter.setFont(row);
    for (int i = 0; i < 8; ++i) {
        const QRect cell(0, 100 + i * 44, 320, 44);
        painter.fillRect(cell, Qt::white);
        painter.drawText(cell.adjusted(16, 0, -16, 0), Qt::AlignVCenter | Qt::AlignLeft,
                         QString("Row %1 of the first screen").arg(i + 1));
        painter.fillRect(QRect(16, cell.bottom(), 304, 1), QColor(0xc8, 0xc7, 0xcc));
    }
    painter.end();
    return image.save(QString::fromLocal8Bit(argv[1]), "PNG") ? 0 : 1;
}
