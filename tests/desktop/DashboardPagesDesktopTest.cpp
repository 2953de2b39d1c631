// The Providers, Clone, History and Permissions tabs on the real X session, driven by real
// pointer clicks and typing, with the providers and the scraper on a loopback server.
#include "DesktopFixture.h"

#include "ai/CloneService.h"
#include "ai/HttpClient.h"
#include "ai/PollinationsService.h"
#include "dashboard/CloneFileReading.h"
#include "dashboard/ClonePageModel.h"
#include "dashboard/DashboardWindowController.h"
#include "dashboard/HistoryPageModel.h"
#include "dashboard/QuickFind.h"
#include "model/HistoryManager.h"
#include "model/StorageManager.h"
#include "platform/desktop/DesktopPermissionProbe.h"
#include "support/DocumentFiles.h"
#include "support/FakeCredentialStore.h"
#include "support/LoopbackEndpoints.h"
#include "support/LoopbackServer.h"

#include <QApplication>
#include <QClipboard>
#include <QCoroTask>
#include <QJsonDocument>
#include <QWidget>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QProcess>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace tessaryn;
using tessaryn::test::DesktopFixture;
using tessaryn::test::Reply;

namespace {

// Scrolls the page that holds the item so that the item is in view.
void scrollIntoView(QQuickItem *item)
{
    for (QQuickItem *p = item ? item->parentItem() : nullptr; p; p = p->parentItem()) {
        if (!p->inherits("QQuickFlickable"))
            continue;
        QQuickItem *content = p->property("contentItem").value<QQuickItem *>();
        if (!content)
            return;
        const QPointF top = item->mapToItem(content, QPointF(0, 0));
        const double contentY = p->property("contentY").toDouble();
        if (top.y() >= contentY && top.y() + item->height() <= contentY + p->height())
            return;
        const double maxY = qMax(0.0, p->property("contentHeight").toDouble() - p->height());
        p->setProperty("contentY", qBound(0.0, top.y() - 40, maxY));
        QCoreApplication::processEvents();
        QTest::qWait(50);
        return;
    }
}

bool pointerClick(QQuickItem *item, int button = 1)
{
    if (!item)
        return false;
    scrollIntoView(item);
    const QPoint centre = item->mapToGlobal(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    return DesktopFixture::run(QStringLiteral("xdotool"), {"mousemove", "--sync", QString::number(centre.x()),
                                                           QString::number(centre.y()), "click",
                                                           QString::number(button)});
}

bool typeText(const QString &text)
{
    return DesktopFixture::run(QStringLiteral("xdotool"), {"type", "--delay", "5", text}, 15000);
}

bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 8000)
{
    return QTest::qWaitFor(condition, timeoutMs);
}

bool setAccessibility(bool enabled)
{
    QDBusMessage set = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Set"));
    set.setArguments({QStringLiteral("org.a11y.Status"), QStringLiteral("IsEnabled"),
                      QVariant::fromValue(QDBusVariant(enabled))});
    return QDBusConnection::sessionBus().call(set, QDBus::Block, 2000).type() == QDBusMessage::ReplyMessage;
}

const QString profileReply = QStringLiteral(R"({"system_prompt":"I write tersely.","language_style":"terse"})");

class DashboardPagesDesktop : public ::testing::Test {
protected:
    DashboardPagesDesktop()
    {
        for (const char *path : {"/pollinations/v1/chat/completions", "/nvidia/v1/chat/completions",
                                 "/api/paas/v4/chat/completions"})
            server.on("POST", path, Reply::chat(profileReply));
        history.clearHistory();
        context.storageManager = &storage;
        context.historyManager = &history;
        context.pollinationsService = &gateway;
        context.cloneService = &clone;
        context.credentialStore = &credentials;
        context.permissionProbe = &probe;
        CloneFileReading::setProgram(QStringLiteral(TESSARYN_DOCUMENT_TEXT));
        controller = std::make_unique<DashboardWindowController>(engine, context);
    }

    QQuickWindow *open()
    {
        controller->show();
        QQuickWindow *window = controller->window();
        if (window)
            waitUntil([&] { return window->isExposed() && window->isActive(); });
        return window;
    }

    QQuickItem *tab(int index) { return test::findPath(controller->window(), {QStringLiteral("tab%1").arg(index)}); }

    test::LoopbackServer server;
    StorageManager storage;
    HistoryManager history{20};
    PollinationsService gateway{std::nullopt, QStringLiteral("glm"), QStringLiteral("nv"), {},
                                test::loopbackEndpoints(server), test::loopbackTimings()};
    CloneService clone{gateway, server.baseURL(), std::make_shared<HttpClient>(std::chrono::milliseconds(5000))};
    test::FakeCredentialStore credentials;
    DesktopPermissionProbe probe;
    DashboardContext context;
    QQmlEngine engine;
    std::unique_ptr<DashboardWindowController> controller;
};

} // namespace

TEST_F(DashboardPagesDesktop, OllamaSwitchedOnTurnsTheOthersOffAndLoadsTheCloudModels)
{
    storage.set(&AppSettings::appLanguage, QStringLiteral("en"));
    storage.set(&AppSettings::enableNvidiaLocal, true);
    storage.set(&AppSettings::enableOllamaVision, false);
    storage.set(&AppSettings::enableCustomPollinations, false);
    storage.set(&AppSettings::ollamaMode, QStringLiteral("cloud"));
    gateway.nvidiaEnabled = true;
    server.on("GET", "/cloud/api/tags",
              Reply::json(QJsonObject{{"models", QJsonArray{QJsonObject{{"name", "qwen3-vl"}},
                                                             QJsonObject{{"name", "gemma3"}}}}}));
    QQuickWindow *window = open();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(pointerClick(tab(DashboardModel::Providers)));
    ASSERT_TRUE(waitUntil([&] { return test::findPath(window, {"providersPage", "nvidiaSection"}) != nullptr; }));

    ASSERT_TRUE(pointerClick(test::findPath(window, {"providersPage", "ollamaButton"})));
    ASSERT_TRUE(waitUntil([&] { return test::findPath(window, {"providersPage", "ollamaSection"}) != nullptr; }));
    EXPECT_TRUE(storage.settings().enableNvidiaLocal); // a click on a button only picks the section
    ASSERT_TRUE(pointerClick(test::findPath(window, {"ollamaSection", "ollamaToggle", "cardSwitch"})));
    ASSERT_TRUE(waitUntil([&] { return storage.settings().enableOllamaVision; }));
    EXPECT_FALSE(storage.settings().enableNvidiaLocal);
    EXPECT_FALSE(gateway.nvidiaEnabled);
    EXPECT_TRUE(gateway.ollamaEnabled);
    ASSERT_TRUE(waitUntil([&] { return test::findPath(window, {"ollamaButton", "badge"}) != nullptr; }));
    EXPECT_EQ(test::findPath(window, {"nvidiaButton", "badge"}), nullptr);

    // The model menu loads the list from the cloud at its first opening.
    ASSERT_TRUE(pointerClick(test::findPath(window, {"ollamaSection", "modelMenuButton"})));
    QQuickItem *item = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        item = test::findItem(window->contentItem(), QStringLiteral("model_gemma3"));
        return item && item->isVisible() && item->height() > 0;
    }));
    EXPECT_EQ(server.requests("/cloud/api/tags").size(), 1u);
    ASSERT_TRUE(pointerClick(item));
    ASSERT_TRUE(waitUntil([&] { return storage.settings().ollamaCloudModel == QLatin1String("gemma3"); }));
    EXPECT_EQ(gateway.ollamaCloudModel, QStringLiteral("gemma3"));
    auto *label = test::findPath(window, {"ollamaSection", "modelMenuLabel"});
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(waitUntil([&] { return label->property("text").toString() == QLatin1String("gemma3"); }));
}

TEST_F(DashboardPagesDesktop, LearnsACloneProfileFromALinkAndFromAPdf)
{
    storage.set(&AppSettings::appLanguage, QStringLiteral("en"));
    server.on("POST", "/v0/scrape",
              Reply::json(QJsonObject{{"data", QJsonObject{{"markdown", QString(160, QLatin1Char('w'))}}}}));
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("profile.pdf"));
    test::writePdf(pdf, {QStringLiteral("I like short sentences and plain words when I write to friends and "
                                        "colleagues. Coffee first, then replies; I sign off with cheers.")});
    QQuickWindow *window = open();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(pointerClick(tab(DashboardModel::Clone)));
    ASSERT_TRUE(waitUntil([&] { return test::findPath(window, {"clonePage", "linkField"}) != nullptr; }));
    auto *model = test::findPath(window, {"page", "clonePage"})->property("pageModel").value<ClonePageModel *>();
    ASSERT_NE(model, nullptr);

    ASSERT_TRUE(pointerClick(test::findPath(window, {"clonePage", "linkField"})));
    ASSERT_TRUE(typeText(QStringLiteral(" https://example.org/me ")));
    ASSERT_TRUE(waitUntil([&] { return model->profileURLInput().contains(QLatin1String("example.org/me ")); }));
    ASSERT_TRUE(pointerClick(test::findPath(window, {"clonePage", "learnFromLink"})));
    ASSERT_TRUE(waitUntil([&] { return model->statusMessage() == QLatin1String("Clone profile updated."); }));
    EXPECT_EQ(server.requests("/v0/scrape").at(0).json().value("url").toString(), QStringLiteral("https://example.org/me"));
    EXPECT_EQ(storage.settings().cloneSystemPrompt, QStringLiteral("I write tersely."));
    EXPECT_TRUE(waitUntil([&] { return test::findPath(window, {"clonePage", "clearProfile"}) != nullptr; }));

    // Clear, then learn again from the PDF chosen in Qt's file dialog.
    ASSERT_TRUE(pointerClick(test::findPath(window, {"clonePage", "clearProfile"})));
    ASSERT_TRUE(waitUntil([&] { return storage.settings().cloneSystemPrompt.isEmpty(); }));
    const size_t chatsBefore = server.requestCount();
    ASSERT_TRUE(pointerClick(test::findPath(window, {"clonePage", "chooseFile"})));
    QWidget *dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        dialog = QApplication::activeModalWidget() ? QApplication::activeModalWidget() : QApplication::activeWindow();
        return dialog && dialog->isVisible() && dialog->isActiveWindow();
    }));
    // Typing goes to the dialog's file name once the window manager has given it the focus.
    ASSERT_TRUE(waitUntil([&] {
        QProcess focus;
        focus.start(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")});
        focus.waitForFinished(2000);
        return focus.readAllStandardOutput().trimmed().toULongLong() == dialog->window()->winId();
    }));
    ASSERT_TRUE(typeText(pdf));
    // The first Return may only take the completer's choice; the dialog closes on the next.
    QPointer<QWidget> chooser = dialog;
    for (int i = 0; i < 3 && chooser && chooser->isVisible(); ++i) {
        QTest::qWait(200);
        ASSERT_TRUE(DesktopFixture::run(QStringLiteral("xdotool"), {"key", "Return"}));
        waitUntil([&] { return !chooser || !chooser->isVisible(); }, 1500);
    }
    ASSERT_TRUE(waitUntil([&] { return model->selectedFileName() == QLatin1String("profile.pdf"); }));
    window->requestActivate();
    ASSERT_TRUE(waitUntil([&] { return window->isActive(); }));
    ASSERT_TRUE(pointerClick(test::findPath(window, {"clonePage", "learnFromFile"})));
    ASSERT_TRUE(waitUntil([&] { return model->statusMessage() == QLatin1String("Clone profile updated."); }))
        << model->errorMessage().toStdString();
    EXPECT_GT(server.requestCount(), chatsBefore);
    EXPECT_EQ(storage.settings().cloneLanguageStyle, QStringLiteral("terse"));
}

TEST_F(DashboardPagesDesktop, HistoryShowsTheConversationAndCopiesAnAnswer)
{
    for (int i = 0; i < 3; ++i) {
        HistoryEntry e;
        e.id = QUuid::createUuid();
        e.timestamp = StoredDate::fromDateTime(QDateTime::currentDateTimeUtc().addSecs(-60 * (3 - i)));
        e.appBundleID = i == 1 ? QStringLiteral("org.kde.kate") : QStringLiteral("firefox");
        e.appName = i == 1 ? QStringLiteral("Kate") : QStringLiteral("Firefox");
        e.inputText = QStringLiteral("request %1").arg(i);
        e.outputText = QStringLiteral("answer %1").arg(i);
        e.intent = QStringLiteral("reply");
        history.addEntry(e);
    }
    QQuickWindow *window = open();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(pointerClick(tab(DashboardModel::History)));
    ASSERT_TRUE(waitUntil([&] { return test::findPath(window, {"historyPage", "historyConversation"}) != nullptr; }));
    auto *model = test::findPath(window, {"page", "historyPage"})->property("pageModel").value<HistoryPageModel *>();
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->selectedAppID(), QStringLiteral("bundle:firefox"));
    ASSERT_TRUE(waitUntil([&] { return model->turns()->count() == 2; }));

    QQuickItem *kate = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        kate = test::findPath(window, {"historyGroups", "group_bundle:org.kde.kate"});
        return kate != nullptr;
    }));
    ASSERT_TRUE(pointerClick(kate));
    ASSERT_TRUE(waitUntil([&] { return model->selectedAppID() == QLatin1String("bundle:org.kde.kate"); }));
    QQuickItem *bubble = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        bubble = test::findPath(window, {"conversationTurns", "assistantBubble"});
        return bubble != nullptr;
    }));
    QGuiApplication::clipboard()->setText(QStringLiteral("old"));
    ASSERT_TRUE(pointerClick(test::findPath(window, {"conversationTurns", "assistantBubble", "bubbleText"}), 3));
    QQuickItem *copy = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        copy = test::findItem(window->contentItem(), QStringLiteral("copyOutput"));
        return copy && copy->height() > 0;
    }));
    ASSERT_TRUE(pointerClick(copy));
    EXPECT_TRUE(waitUntil([&] { return QGuiApplication::clipboard()->text() == QLatin1String("answer 1"); }));

    // Clear empties the history at once.
    ASSERT_TRUE(pointerClick(test::findPath(window, {"historyPage", "clearHistory"})));
    ASSERT_TRUE(waitUntil([&] { return history.entries().isEmpty(); }));
    EXPECT_TRUE(waitUntil([&] { return test::findPath(window, {"historyPage", "historyEmpty"}) != nullptr; }));
}

TEST_F(DashboardPagesDesktop, GrantsAccessibilityFromThePermissionsPage)
{
    ASSERT_TRUE(setAccessibility(false));
    QQuickWindow *window = open();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(pointerClick(tab(DashboardModel::Privacy)));
    QQuickItem *allow = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        allow = test::findPath(window, {"permissionsPage", "accessibilityCard", "allowButton"});
        return allow != nullptr;
    }));
    // An X11 session captures the screen.
    EXPECT_TRUE(waitUntil(
        [&] { return test::findPath(window, {"permissionsPage", "screenRecordingCard", "grantedBadge"}) != nullptr; }));
    allow = test::findPath(window, {"permissionsPage", "accessibilityCard", "allowButton"});
    ASSERT_TRUE(pointerClick(allow));
    const bool granted = waitUntil(
        [&] { return test::findPath(window, {"permissionsPage", "accessibilityCard", "grantedBadge"}) != nullptr; });
    setAccessibility(true); // the session keeps accessibility on for the other tests
    ASSERT_TRUE(granted);
    auto *notice = test::findPath(window, {"permissionsPage", "permissionNotice"});
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->property("text").toString().contains(QStringLiteral("restart")));
}

// A screen reader in its own process reads the Providers page over AT-SPI: the masked key
// field shows it the mask, never the key, whether stored or typed.
TEST_F(DashboardPagesDesktop, AScreenReaderGetsOnlyTheMaskOfAKeyField)
{
    const QString stored = QStringLiteral("nvapi-STORED-4242");
    credentials.entries.insert(QString::fromLatin1(CredentialStore::nvidiaApiKey), stored);
    QCoro::waitFor(credentials.load());
    storage.set(&AppSettings::appLanguage, QStringLiteral("en"));
    storage.set(&AppSettings::enableNvidiaLocal, true);
    QQuickWindow *window = open();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(pointerClick(tab(DashboardModel::Providers)));
    QQuickItem *field = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        field = test::findPath(window, {"nvidiaSection", "nvidiaKeyField", "input"});
        return field != nullptr;
    }));
    ASSERT_EQ(field->property("text").toString(), stored);

    auto read = [&] {
        QProcess reader;
        reader.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        reader.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral(TESSARYN_DESKTOP_FIXTURES "/atspi_text_reader.py"),
                      QString::number(QCoreApplication::applicationPid())});
        // This process answers the reader's calls while it waits.
        waitUntil([&] { return reader.state() == QProcess::NotRunning; }, 30000);
        EXPECT_EQ(reader.exitCode(), 0);
        QList<QJsonObject> objects;
        for (const QByteArray &line : reader.readAllStandardOutput().split('\n'))
            if (!line.trimmed().isEmpty())
                objects.append(QJsonDocument::fromJson(line).object());
        return objects;
    };
    auto expectOnlyMasks = [&](const QString &key) {
        const QList<QJsonObject> objects = read();
        int passwordFields = 0;
        int masks = 0;
        for (const QJsonObject &o : objects) {
            const QString all = QJsonDocument(o).toJson(QJsonDocument::Compact);
            EXPECT_FALSE(all.contains(key.left(8))) << all.toStdString();
            if (o.value("role").toString() != QLatin1String("password text"))
                continue;
            ++passwordFields;
            EXPECT_TRUE(o.value("parentListsIt").toBool()) << all.toStdString();
            const QString text = o.value("text").toString();
            if (text.isEmpty())
                continue; // another key field, empty
            ++masks;
            EXPECT_EQ(o.value("characters").toInt(), key.size());
            EXPECT_EQ(text, QString(key.size(), text.at(0))) << all.toStdString();
            EXPECT_NE(text.at(0), key.at(0));
        }
        EXPECT_EQ(masks, 1);
        EXPECT_GE(passwordFields, 1);
    };
    expectOnlyMasks(stored);

    // Typed into the field and selected, the new key is not read either.
    ASSERT_TRUE(pointerClick(field));
    ASSERT_TRUE(waitUntil([&] { return field->hasActiveFocus(); }));
    ASSERT_TRUE(DesktopFixture::run(QStringLiteral("xdotool"), {"key", "--clearmodifiers", "ctrl+a", "BackSpace"}));
    const QString typed = QStringLiteral("nvapi-TYPED-777");
    ASSERT_TRUE(typeText(typed));
    ASSERT_TRUE(waitUntil([&] { return field->property("text").toString() == typed; }));
    ASSERT_TRUE(DesktopFixture::run(QStringLiteral("xdotool"), {"key", "--clearmodifiers", "ctrl+a"}));
    ASSERT_TRUE(waitUntil([&] { return field->property("selectedText").toString().size() == typed.size(); }));
    expectOnlyMasks(typed);
}
