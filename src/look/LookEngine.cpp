#include "look/LookEngine.h"

#include "look/PasswordFieldAccessible.h"

#include <QFont>
#include <QQmlEngine>
#include <QQuickStyle>

namespace tessaryn {

void configureLookEngine(QQmlEngine &engine)
{
    // qt_add_qml_module places the modules under qrc:/Tessaryn/..., which 6.4 does not search.
    const QString resources = QStringLiteral("qrc:/");
    if (!engine.importPathList().contains(resources))
        engine.addImportPath(resources);
    if (QQuickStyle::name().isEmpty())
        QQuickStyle::setStyle(QStringLiteral("Basic"));
    // Chinese text falls back to the simplified-Chinese face, not whichever CJK face comes first.
    static const bool substituted = [] {
        for (const char *family : {"Lato", "DejaVu Sans Mono"})
            QFont::insertSubstitution(QString::fromLatin1(family), QStringLiteral("Noto Sans CJK SC"));
        return true;
    }();
    Q_UNUSED(substituted);
    // Masked fields (the provider keys) show accessibility clients their mask, not the key.
    PasswordFieldAccessible::install();
}

} // namespace tessaryn
