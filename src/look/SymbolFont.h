#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QString>

namespace tessaryn {

// The symbol table for QML: SymbolFont.family and SymbolFont.glyph("bolt.fill").
class SymbolFont : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString family READ family CONSTANT)
public:
    using QObject::QObject;
    QString family() const;
    Q_INVOKABLE QString glyph(const QString &symbolName) const;
};

} // namespace tessaryn
