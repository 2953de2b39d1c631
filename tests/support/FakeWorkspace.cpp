#include "FakeWorkspace.h"

namespace tessaryn::test {

FrontmostApplication FakeWorkspace::editor()
{
    FrontmostApplication app;
    app.processIdentifier = 4242;
    app.bundleIdentifier = QStringLiteral("org.example.Editor");
    app.localizedName = QStringLiteral("Editor");
    app.windowId = 0x400001;
    app.windowClass = QStringLiteral("Editor");
    app.windowInstance = QStringLiteral("editor");
    app.windowTitle = QStringLiteral("Notes - Editor");
    return app;
}

} // namespace tessaryn::test
