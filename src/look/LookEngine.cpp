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
    // What the text faces lack comes from these, in this order: emoji from the colour face
    // (else a one-colour symbol face would take the few it also has, such as ⌨); the keyboard
    // glyphs ⌘ ⌥ ⇧ ⌃ all from one face, so they share a size; Chinese from the
    // simplified-Chinese face, not whichever CJK face comes first.
    static const bool substituted = [] {
        QFont::insertSubstitutions(QStringLiteral("Lato"), {QStringLiteral("Noto Color Emoji"),
                                                            QStringLiteral("DejaVu Sans"),
                                                            QStringLiteral("Noto Sans CJK SC")});
        QFont::insertSubstitutions(QStringLiteral("DejaVu Sans Mono"),
                                   {QStringLiteral("Noto Color Emoji"), QStringLiteral("Noto Sans CJK SC")});
        return true;
    }();
    Q_UNUSED(substituted);
    // Masked fields (the provider keys) show accessibility clients their mask, not the key.
    PasswordFieldAccessible::install();
}

} // namespace tessaryn
