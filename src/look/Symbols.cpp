#include "look/Symbols.h"

#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPainter>

namespace tessaryn {

namespace {
const char *const fontFile =
    "/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf";
const char *const family = "Material Icons";

bool loadFont()
{
    if (QFontDatabase::families().contains(QString::fromLatin1(family)))
        return true;
    if (!QFile::exists(QString::fromLatin1(fontFile)))
        return false;
    return QFontDatabase::addApplicationFont(QString::fromLatin1(fontFile)) >= 0;
}
} // namespace

const QHash<QString, QString> &Symbols::table()
{
    static const QHash<QString, QString> symbols = {
        // status item and interaction HUD
        {"key.fill", "vpn_key"},
        {"text.cursor", "text_fields"},
        {"waveform", "graphic_eq"},
        {"video.fill", "videocam"},
        {"brain.head.profile", "psychology"},
        {"checkmark.circle.fill", "check_circle"},
        {"exclamationmark.triangle.fill", "warning"},
        {"sparkles", "auto_awesome"},
        {"checkmark", "check"},
        {"command", "keyboard_command_key"},
        {"film.fill", "movie"},
        {"bubble.left.and.bubble.right.fill", "forum"},
        // hotkeys HUD
        {"keyboard.fill", "keyboard"},
        {"keyboard", "keyboard_hide"},
        // dashboard
        {"bolt.fill", "bolt"},
        {"person.crop.circle.badge.plus", "person_add"},
        {"square.stack.3d.up.fill", "layers"},
        {"clock.fill", "schedule"},
        {"shield.fill", "shield"},
        {"magnifyingglass", "search"},
        {"globe", "language"},
        {"heart.fill", "favorite"},
        {"questionmark.circle.fill", "help"},
        {"xmark.circle.fill", "cancel"},
        {"plus.circle.fill", "add_circle"},
        {"arrow.right.circle.fill", "arrow_circle_right"},
        {"memorychip.fill", "memory"},
        {"wand.and.stars", "auto_fix_high"},
        {"chevron.down", "expand_more"},
        {"arrow.clockwise", "refresh"},
        {"link", "link"},
        {"doc.fill", "description"},
        {"tray.and.arrow.up.fill", "upload_file"},
        {"clock.arrow.circlepath", "history"},
        {"trash", "delete"},
        {"arrow.uturn.backward", "undo"},
        {"pencil", "edit"},
    };
    return symbols;
}

QString Symbols::fontFamily()
{
    static const bool loaded = loadFont();
    Q_UNUSED(loaded);
    return QString::fromLatin1(family);
}

bool Symbols::isAvailable()
{
    static const bool loaded = loadFont();
    return loaded;
}

QString Symbols::glyph(const QString &symbolName)
{
    return table().value(symbolName);
}

QImage Symbols::render(const QString &symbolName, int size, const QColor &color)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const QString text = glyph(symbolName);
    if (text.isEmpty() || !isAvailable())
        return image;
    QFont font(fontFamily());
    font.setPixelSize(size);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(QRect(0, 0, size, size), Qt::AlignCenter, text);
    return image;
}

} // namespace tessaryn
