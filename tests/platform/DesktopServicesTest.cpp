#include "platform/DesktopEntryIndex.h"
#include "platform/FrontmostApplication.h"
#include "platform/qt/QtClipboard.h"
#include "platform/x11/X11KeySynthesizer.h"
#include "platform/x11/X11ScreenCapture.h"
#include "platform/x11/X11Workspace.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tessaryn;

namespace {

void writeEntry(const QString &folder, const QString &relative, const QByteArray &body)
{
    const QString path = folder + QStringLiteral("/applications/") + relative;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(body);
}

} // namespace

TEST(DesktopEntryIndex, IdentifiesWindowsByGtkIdThenWmClassThenClass)
{
    QTemporaryDir home, system;
    writeEntry(home.path(), "org.gnome.TextEditor.desktop", "[Desktop Entry]\nName=Text Editor\n");
    writeEntry(system.path(), "org.gnome.TextEditor.desktop", "[Desktop Entry]\nName=Shadowed\n");
    writeEntry(system.path(), "org.kde.kwrite.desktop",
               "[Desktop Entry]\nName=KWrite\nStartupWMClass=kwrite\n[Desktop Action new]\nName=New\n");
    writeEntry(system.path(), "firefox-esr.desktop", "[Desktop Entry]\nName=Firefox ESR\n");
    writeEntry(system.path(), "kde/konsole.desktop", "[Desktop Entry]\nName=Konsole\n");
    writeEntry(system.path(), "libreoffice-writer.desktop",
               "[Desktop Entry]\nName=LibreOffice Writer\nStartupWMClass=libreoffice-writer\n");

    struct Case {
        const char *name;
        QString gtkId, windowClass, instance;
        std::optional<QString> id, appName;
    };
    const Case cases[] = {
        {"GTK application id", "org.gnome.TextEditor", "gnome-text-editor", "gnome-text-editor",
         QStringLiteral("org.gnome.TextEditor"), QStringLiteral("Text Editor")},
        {"StartupWMClass", {}, "kwrite", "kwrite", QStringLiteral("org.kde.kwrite"), QStringLiteral("KWrite")},
        {"file name, any case", {}, "Firefox-esr", "Navigator", QStringLiteral("firefox-esr"),
         QStringLiteral("Firefox ESR")},
        {"sub-folder id", {}, "kde-konsole", "x", QStringLiteral("kde-konsole"), QStringLiteral("Konsole")},
        {"GTK id without an entry, window class with one", "org.libreoffice", "libreoffice-writer", "libreoffice",
         QStringLiteral("libreoffice-writer"), QStringLiteral("LibreOffice Writer")},
        {"GTK id without any entry", "org.tessaryn.Probe", "python3", "python3", QStringLiteral("org.tessaryn.Probe"),
         QStringLiteral("python3")},
        {"no entry: class in lower case", {}, "Gtk3_target.py", "gtk3_target.py",
         QStringLiteral("gtk3_target.py"), QStringLiteral("Gtk3_target.py")},
        {"nothing known", {}, {}, {}, std::nullopt, std::nullopt},
    };
    DesktopEntryIndex index({home.path(), system.path()});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto identity = index.identify(c.gtkId, c.windowClass, c.instance);
        EXPECT_EQ(identity.id, c.id);
        EXPECT_EQ(identity.name, c.appName);
    }
}

TEST(FrontmostApplication, TerminalClasses)
{
    for (const char *cls : {"XTerm", "konsole", "Alacritty", "xfce4-terminal", "org.wezfurlong.wezterm"})
        EXPECT_TRUE(FrontmostApplication::isTerminalWindowClass(cls)) << cls;
    for (const char *cls : {"", "Firefox-esr", "stalonetray", "Gedit"})
        EXPECT_FALSE(FrontmostApplication::isTerminalWindowClass(cls)) << cls;
}

// Without an X display every backend answers "nothing" at once.
TEST(X11Backends, FailCleanlyWithoutDisplay)
{
    const QByteArray display = qgetenv("DISPLAY");
    qunsetenv("DISPLAY");
    {
        X11Workspace workspace;
        EXPECT_FALSE(workspace.frontmostApplication());
        EXPECT_FALSE(workspace.isSelfActive());
        X11KeySynthesizer keys(&workspace);
        EXPECT_FALSE(keys.send(KeyAction::paste));
        X11ScreenCapture screen;
        EXPECT_FALSE(screen.isAvailable());
    }
    if (!display.isEmpty())
        qputenv("DISPLAY", display);
}

TEST(QtClipboard, TextSnapshotAndRestore)
{
    QtClipboard clipboard;
    clipboard.setText(QStringLiteral("first ✓"));
    EXPECT_EQ(clipboard.text(), QStringLiteral("first ✓"));
    EXPECT_TRUE(clipboard.holdsOwnContents());
    const auto saved = clipboard.snapshot();
    ASSERT_TRUE(saved);
    clipboard.setText(QStringLiteral("second"));
    clipboard.restore(*saved);
    EXPECT_EQ(clipboard.text(), QStringLiteral("first ✓"));
    clipboard.restore({});
    EXPECT_FALSE(clipboard.text());
}
