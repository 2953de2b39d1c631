#include "model/HotkeyConfig.h"

#include "model/KeyPositions.h"
#include "model/StoredJson.h"

namespace tessaryn {

QJsonObject HotkeyConfig::toJson() const
{
    QJsonObject object;
    object.insert(QStringLiteral("keyCode"), int(keyCode));
    object.insert(QStringLiteral("modifiersRaw"), StoredJson::unsignedValue(modifiers));
    return object;
}

std::optional<HotkeyConfig> HotkeyConfig::fromJson(const QJsonValue &value, QString *error)
{
    JsonReader reader = JsonReader::fromValue(value, QStringLiteral("HotkeyConfig"));
    const auto code = reader.integer(QStringLiteral("keyCode"), 0, 0xFFFF);
    const auto flags = reader.unsignedInteger(QStringLiteral("modifiersRaw"));
    if (!reader.ok()) {
        if (error)
            *error = reader.error();
        return std::nullopt;
    }
    return HotkeyConfig(uint16_t(code), flags);
}

QString HotkeyConfig::keyName(uint16_t code)
{
    switch (code) {
    case 0: return QStringLiteral("A");
    case 1: return QStringLiteral("S");
    case 2: return QStringLiteral("D");
    case 3: return QStringLiteral("F");
    case 4: return QStringLiteral("H");
    case 5: return QStringLiteral("G");
    case 6: return QStringLiteral("Z");
    case 7: return QStringLiteral("X");
    case 8: return QStringLiteral("C");
    case 9: return QStringLiteral("V");
    case 11: return QStringLiteral("B");
    case 12: return QStringLiteral("Q");
    case 13: return QStringLiteral("W");
    case 14: return QStringLiteral("E");
    case 15: return QStringLiteral("R");
    case 16: return QStringLiteral("Y");
    case 17: return QStringLiteral("T");
    case 31: return QStringLiteral("O");
    case 32: return QStringLiteral("U");
    case 34: return QStringLiteral("I");
    case 35: return QStringLiteral("P");
    case KeyPositions::returnKey: return QStringLiteral("↩");
    case 37: return QStringLiteral("L");
    case 38: return QStringLiteral("J");
    case 40: return QStringLiteral("K");
    case 45: return QStringLiteral("N");
    case 46: return QStringLiteral("M");
    case KeyPositions::tab: return QStringLiteral("⇥");
    case 49: return QStringLiteral("Space");
    case KeyPositions::grave: return QStringLiteral("`");
    case 51: return QStringLiteral("⌫");
    case KeyPositions::escape: return QStringLiteral("⎋");
    default: return QStringLiteral("Key%1").arg(code);
    }
}

namespace {

QString modifierGlyphs(uint64_t modifiers)
{
    QString out;
    if (modifiers & ModifierFlag::control)
        out += QStringLiteral("⌃");
    if (modifiers & ModifierFlag::option)
        out += QStringLiteral("⌥");
    if (modifiers & ModifierFlag::shift)
        out += QStringLiteral("⇧");
    if (modifiers & ModifierFlag::command)
        out += QStringLiteral("⌘");
    return out;
}

} // namespace

QString HotkeyConfig::displayString() const
{
    QString out = modifierGlyphs(modifiers);
    if (keyCode != 0)
        out += keyName(keyCode);
    return out.isEmpty() ? QStringLiteral("Not Set") : out;
}

QString HotkeyConfig::keyDisplayString() const
{
    return modifierGlyphs(modifiers) + keyName(keyCode);
}

} // namespace tessaryn
