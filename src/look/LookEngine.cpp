#include "look/LookEngine.h"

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
}

} // namespace tessaryn
