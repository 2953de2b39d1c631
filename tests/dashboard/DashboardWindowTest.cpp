// The window's QML driven with synthesized mouse and key events on the offscreen platform.
#include "PageModelFixture.h"
#include "QuickFind.h"

#include "dashboard/DashboardWindowController.h"
#include "model/HistoryManager.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace tessaryn;
using test::findItem;

namespace {

class DashboardWindowTest : public test::PageModelFixture {
protected:
    void SetUp() override
    {
        controller.show();
        window = controller.window();
        ASSERT_NE(window, nullptr);
        controller.model()->setAnimationsEnabled(false);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }
    void clickAt(QPointF scenePoint)
    {
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, scenePoint.toPoint());
        settle();
    }
    void click(QQuickItem *item)
    {
        ASSERT_NE(item, nullptr);
        clickAt(item->mapToScene(QPointF(item->width() / 2, item->height() / 2)));
    }
    QQuickItem *find(const QStringList &path)
    {
        QQuickItem *item = window->contentItem();
        for (const QString &name : path)
            item = item ? findItem(item, name) : nullptr;
        return item;
    }
    void typeText(const char *text)
    {
        for (const char *c = text; *c; ++c)
            QTest::keyClick(window, *c);
    }
    void showHotkeys()
    {
        controller.model()->select(DashboardModel::Hotkeys);
        settle();
    }

    QQmlEngine engine;
    DashboardWindowController controller{engine, context};
    QQuickWindow *window = nullptr;
};

} // namespace

TEST_F(DashboardWindowTest, TheHelpOverlayClosesOnTheBackdropAndTheCloseButtonOnly)
{
    click(find({"helpButton"}));
    ASSERT_TRUE(controller.model()->isShowingHelp());
    click(find({"helpTitle"}));
    click(find({"helpPanel"}));
    EXPECT_TRUE(controller.model()->isShowingHelp());
    // A click where a sidebar button lies reaches the backdrop, not the button.
    click(find({"tab3"}));
    EXPECT_FALSE(controller.model()->isShowingHelp());
    EXPECT_EQ(controller.model()->selection(), DashboardModel::Settings);

    click(find({"helpButton"}));
    ASSERT_TRUE(controller.model()->isShowingHelp());
    click(find({"helpClose"}));
    EXPECT_FALSE(controller.model()->isShowingHelp());
}

TEST_F(DashboardWindowTest, ExactlyTheSelectedTabIsLitAndItsPageMadeAfresh)
{
    QQuickItem *firstPage = find({"page", "generalPage"});
    ASSERT_NE(firstPage, nullptr);
    QPointer<QQuickItem> first = firstPage;
    click(find({"tab1"}));
    EXPECT_NE(find({"page", "hotkeysPage"}), nullptr);
    click(find({"tab0"}));
    settle();
    EXPECT_TRUE(first.isNull()); // the old page went away; a new one is shown
    EXPECT_NE(find({"page", "generalPage"}), nullptr);
    for (int tab = 0; tab < 6; ++tab)
        EXPECT_EQ(find({QStringLiteral("tab%1").arg(tab)})->property("isSelected").toBool(), tab == 0) << tab;
}

TEST_F(DashboardWindowTest, TheLanguageButtonTurnsTheWholeWindow)
{
    click(find({"languageButton"}));
    EXPECT_EQ(saved().appLanguage, QStringLiteral("zh"));
    settle();
    showHotkeys();
    EXPECT_EQ(find({"statusPill", "pillText"})->property("text").toString(), QStringLiteral("已启用"));
    EXPECT_EQ(find({"doneButton"})->property("contentItem").value<QQuickItem *>()->property("text").toString(),
              QStringLiteral("完成"));
}

TEST_F(DashboardWindowTest, ASwitchedOffCardIgnoresClicksOnItsRecorderButKeepsItsTimeoutEditable)
{
    showHotkeys();
    constexpr int voiceInput = 4;
    controller.model()->hotkeysPage()->setCardEnabled(voiceInput, false);
    settle();
    // Scroll the card into view, then click its keycap.
    auto *page = find({"hotkeysPage"});
    QQuickItem *card = find({"hotkeysPage", "hotkeyCard4"});
    ASSERT_NE(card, nullptr);
    page->setProperty("contentY", card->mapToItem(page->property("contentItem").value<QQuickItem *>(), QPointF(0, 0)).y() - 20);
    settle();
    click(find({"hotkeysPage", "hotkeyCard4", "recorder"}));
    EXPECT_FALSE(controller.model()->hotkeysPage()->isRecording(voiceInput));

    // The time-out field: letters change nothing, a number is stored within its limits.
    QQuickItem *input = find({"hotkeysPage", "hotkeyCard4", "timeoutField", "numberInput"});
    ASSERT_NE(input, nullptr);
    click(input);
    ASSERT_TRUE(input->hasActiveFocus());
    QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
    typeText("abc");
    QTest::keyClick(window, Qt::Key_Return);
    settle();
    EXPECT_EQ(saved().voiceInputSilenceTimeoutSeconds, 2.0);
    EXPECT_EQ(input->property("text").toString(), QStringLiteral("2"));
    QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
    typeText("0.2");
    QTest::keyClick(window, Qt::Key_Return);
    settle();
    EXPECT_EQ(saved().voiceInputSilenceTimeoutSeconds, 0.5);
    EXPECT_EQ(input->property("text").toString(), QStringLiteral("0.5"));

    // Switched on again, the keycap records.
    controller.model()->hotkeysPage()->setCardEnabled(voiceInput, true);
    settle();
    click(find({"hotkeysPage", "hotkeyCard4", "recorder"}));
    EXPECT_TRUE(controller.model()->hotkeysPage()->isRecording(voiceInput));
    EXPECT_EQ(find({"hotkeysPage", "hotkeyCard4", "recorder", "keyLabel"})->property("text").toString(),
              QStringLiteral("Press keys..."));
}

TEST_F(DashboardWindowTest, TheGlobalSwitchDimsTheListAndTurnsThePill)
{
    showHotkeys();
    click(find({"hotkeysPage", "globalCard", "cardSwitch"}));
    EXPECT_FALSE(saved().hotkeysEnabled);
    EXPECT_EQ(hudShown, std::vector<bool>{false});
    EXPECT_EQ(find({"statusPill", "pillText"})->property("text").toString(), QStringLiteral("Disabled"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return find({"cardList"})->opacity() == 0.55; }, 2000));
    // Switching it from elsewhere (the toggle-all hotkey) shows on the page too.
    storage.set(&AppSettings::hotkeysEnabled, true);
    settle();
    EXPECT_EQ(find({"statusPill", "pillText"})->property("text").toString(), QStringLiteral("Enabled"));
}

TEST_F(DashboardWindowTest, DonateIsShownOnlyWhenTheBuildHasADonationAddress)
{
    const struct {
        QUrl address;
        bool shown;
    } cases[] = {{QUrl(), false}, {QUrl(QStringLiteral("https://donate.example.org/tessaryn")), true}};
    for (const auto &c : cases) {
        DashboardContext withAddress = context;
        withAddress.donateUrl = c.address;
        QQmlEngine otherEngine;
        DashboardWindowController other(otherEngine, withAddress);
        other.show();
        ASSERT_NE(other.window(), nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(other.window()));
        EXPECT_EQ(other.model()->canDonate(), c.shown);
        QQuickItem *donate = findItem(other.window(), QStringLiteral("donateButton"), false);
        ASSERT_NE(donate, nullptr);
        EXPECT_EQ(donate->isVisible(), c.shown) << c.address.toString().toStdString();
        // The help button moves into the free place; the bar keeps its height.
        QQuickItem *help = findItem(other.window(), QStringLiteral("helpButton"));
        ASSERT_NE(help, nullptr);
        EXPECT_EQ(help->mapToScene(QPointF(0, 0)).x() < donate->mapToScene(QPointF(donate->width(), 0)).x(), !c.shown);
        other.window()->close();
    }
}

TEST_F(DashboardWindowTest, EveryPageTitleGlowsWithTheAccentAtFourTenths)
{
    // Providers shows one section at a time, each with its own title.
    int titles = 0;
    auto check = [&](const char *where) {
        settle();
        QList<QQuickItem *> pending{window->contentItem()};
        while (!pending.isEmpty()) {
            QQuickItem *item = pending.takeLast();
            pending.append(item->childItems());
            if (item->objectName() != QLatin1String("titleGlow") || !item->isVisible())
                continue;
            ++titles;
            const QColor glow = item->property("color").value<QColor>();
            EXPECT_NEAR(glow.alphaF(), 0.4, 0.005) << where;
            EXPECT_NEAR(glow.greenF(), 0.86, 0.005) << where;
        }
    };
    for (int tab : {DashboardModel::Clone, DashboardModel::Providers, DashboardModel::Privacy}) {
        controller.model()->select(tab);
        check("tab");
    }
    controller.model()->select(DashboardModel::Providers);
    for (const char *button : {"ollamaButton", "pollinationsButton"}) {
        click(find({"providersPage", button}));
        check(button);
    }
    EXPECT_EQ(titles, 8); // four on the three tabs, then two for each further providers section
}

TEST_F(DashboardWindowTest, TheHistoryDividerDragsFromAFewPixelsBesideItsLine)
{
    window->resize(1200, 700); // room for the sidebar to grow
    controller.model()->select(DashboardModel::History);
    settle();
    QQuickItem *divider = find({"historyPage", "historyDivider"});
    QQuickItem *sidebar = find({"historyPage", "historySidebar"});
    ASSERT_NE(divider, nullptr);
    ASSERT_NE(sidebar, nullptr);
    const qreal before = sidebar->width();
    for (qreal beside : {-3.0, 3.0}) {
        const QPointF line = divider->mapToScene(QPointF(divider->width() / 2, divider->height() / 2));
        const qreal start = sidebar->width();
        const QPoint press = (line + QPointF(beside, 0)).toPoint();
        QTest::mouseMove(window, press);
        QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, press);
        for (int step = 1; step <= 6; ++step)
            QTest::mouseMove(window, press + QPoint(10 * step, 0));
        QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, press + QPoint(60, 0));
        settle();
        EXPECT_NEAR(sidebar->width(), start + 60, 2) << beside;
    }
    EXPECT_GT(sidebar->width(), before + 100);
}

TEST_F(DashboardWindowTest, APageScrollBarStaysInsideThePanelsRoundedCorners)
{
    // The Providers page is taller than the panel at the window's least size.
    window->resize(window->minimumSize());
    controller.model()->select(DashboardModel::Providers);
    settle();
    QQuickItem *panel = find({"pagePanel"});
    QQuickItem *bar = find({"providersPage", "scrollBar"});
    ASSERT_NE(panel, nullptr);
    ASSERT_NE(bar, nullptr);
    QQuickItem *thumb = bar->property("contentItem").value<QQuickItem *>();
    ASSERT_NE(thumb, nullptr);
    const qreal radius = panel->property("cornerRadius").toReal();
    for (qreal position : {0.0, 1.0}) {
        bar->setProperty("position", position * (1.0 - bar->property("size").toReal()));
        settle();
        const QRectF inPanel = thumb->mapRectToItem(panel, QRectF(0, 0, thumb->width(), thumb->height()));
        EXPECT_GT(thumb->height(), 0);
        EXPECT_GE(inPanel.top(), radius - 0.5) << position;
        EXPECT_LE(inPanel.bottom(), panel->height() - radius + 0.5) << position;
        EXPECT_LE(inPanel.right(), panel->width());
    }
}

TEST_F(DashboardWindowTest, HistoryBubblesKeepShortTextsOnOneLineAndTheEmptyStatesAreCentred)
{
    HistoryManager history(20);
    history.clearHistory();
    DashboardContext withHistory = context;
    withHistory.historyManager = &history;
    QQmlEngine otherEngine;
    DashboardWindowController other(otherEngine, withHistory);
    other.show();
    QQuickWindow *shown = other.window();
    ASSERT_NE(shown, nullptr);
    other.model()->setAnimationsEnabled(false);
    other.model()->select(DashboardModel::History);
    settle();

    // Both empty states sit in the middle of their panes.
    for (const auto &[pane, text] : {std::pair{"historySidebar", "historyEmptyText"}, {"historyDetail", "noSelection"}}) {
        QQuickItem *paneItem = test::findPath(shown, {"historyPage", pane});
        QQuickItem *textItem = test::findPath(shown, {"historyPage", text});
        ASSERT_NE(paneItem, nullptr) << pane;
        ASSERT_NE(textItem, nullptr) << text;
        const QPointF centre = textItem->mapToItem(paneItem, QPointF(textItem->width() / 2, 0));
        EXPECT_NEAR(centre.x(), paneItem->width() / 2, 2) << text;
    }

    HistoryEntry e;
    e.id = QUuid::createUuid();
    e.timestamp = StoredDate::fromDateTime(QDateTime::currentDateTimeUtc());
    e.appName = QStringLiteral("Kate");
    e.appBundleID = QStringLiteral("org.kde.kate");
    e.inputText = QStringLiteral("write a short thanks");
    e.outputText = QStringLiteral("Thanks a lot for your help today!");
    history.addEntry(e);
    QQuickItem *answer = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        answer = test::findPath(shown, {"conversationTurns", "assistantBubble", "bubbleText"});
        return answer && answer->width() > 0;
    }, 2000));
    settle();
    for (const char *bubble : {"userBubble", "assistantBubble"}) {
        QQuickItem *text = test::findPath(shown, {"conversationTurns", bubble, "bubbleText"});
        ASSERT_NE(text, nullptr) << bubble;
        EXPECT_EQ(text->property("lineCount").toInt(), 1) << bubble << " " << text->width();
    }
    shown->close();
}

TEST_F(DashboardWindowTest, BarsAndCardsKeepTheirHeightsWhenTheLanguageChanges)
{
    // A card of each kind: switch cards, a card with a picker and wrapped captions, the
    // provider row, the cards of a provider section and of the Clone page, hotkey cards with
    // and without a time-out field.
    const QList<std::pair<int, QStringList>> items = {
        {DashboardModel::Settings, {"topBar"}},
        {DashboardModel::Settings, {"bottomBar"}},
        {DashboardModel::Settings, {"generalPage", "thinkCard"}},
        {DashboardModel::Settings, {"generalPage", "memoryCard"}},
        {DashboardModel::Settings, {"generalPage", "visionCard"}},
        {DashboardModel::Providers, {"providersPage", "providerRow"}},
        {DashboardModel::Providers, {"nvidiaSection", "nvidiaToggle"}},
        {DashboardModel::Providers, {"nvidiaSection", "nvidiaKeyCard"}},
        {DashboardModel::Clone, {"clonePage", "linkCard"}},
        {DashboardModel::Clone, {"clonePage", "fileCard"}},
        {DashboardModel::Hotkeys, {"hotkeysPage", "restoreDefaults"}},
        {DashboardModel::Hotkeys, {"hotkeysPage", "statusPill"}},
        {DashboardModel::Hotkeys, {"hotkeysPage", "hotkeyCard0"}},
        {DashboardModel::Hotkeys, {"hotkeysPage", "hotkeyCard4"}},
    };
    auto heights = [&] {
        QList<qreal> measured;
        for (const auto &[tab, path] : items) {
            controller.model()->select(tab);
            settle();
            QQuickItem *item = find(path);
            measured.append(item ? item->height() : -1);
        }
        return measured;
    };
    storage.set(&AppSettings::appLanguage, QStringLiteral("en"));
    settle();
    const QList<qreal> english = heights();
    storage.set(&AppSettings::appLanguage, QStringLiteral("zh"));
    settle();
    const QList<qreal> chinese = heights();
    for (qsizetype i = 0; i < items.size(); ++i) {
        EXPECT_GT(english.at(i), 0) << items.at(i).second.join('/').toStdString();
        EXPECT_EQ(chinese.at(i), english.at(i)) << items.at(i).second.join('/').toStdString();
    }
}

TEST_F(DashboardWindowTest, AKeycapOfGlyphsAloneDrawsThemAsTallAsItsLetters)
{
    showHotkeys();
    // The Interrupt card (⎋) is the last; the text input card (⌥⇧⌘L) the first.
    auto inkHeight = [&](int card) {
        auto *page = find({"hotkeysPage"});
        QQuickItem *cardItem = find({"hotkeysPage", QStringLiteral("hotkeyCard%1").arg(card)});
        if (!page || !cardItem)
            return -1;
        auto *content = page->property("contentItem").value<QQuickItem *>();
        const qreal maxY = qMax(0.0, page->property("contentHeight").toReal() - page->height());
        page->setProperty("contentY", qBound(0.0, cardItem->mapToItem(content, QPointF(0, 0)).y() - 20, maxY));
        settle();
        QQuickItem *label = find({"hotkeysPage", QStringLiteral("hotkeyCard%1").arg(card), "recorder", "keyLabel"});
        if (!label)
            return -1;
        const QImage image = window->grabWindow();
        const QRect area = label->mapRectToScene(QRectF(0, 0, label->width(), label->height())).toAlignedRect()
                               .adjusted(-4, -4, 4, 4)
                               .intersected(image.rect());
        int top = area.bottom(), bottom = area.top() - 1;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (qGray(image.pixel(x, y)) > 160) {
                    top = qMin(top, y);
                    bottom = qMax(bottom, y);
                }
        return bottom - top + 1;
    };
    const int glyphs = inkHeight(7);
    const int letters = inkHeight(0);
    EXPECT_GT(letters, 6);
    EXPECT_GE(glyphs, letters) << "glyphs " << glyphs << " letters " << letters;
}
