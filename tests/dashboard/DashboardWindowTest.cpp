// The window's QML driven with synthesized mouse and key events on the offscreen platform.
#include "PageModelFixture.h"
#include "QuickFind.h"

#include "dashboard/DashboardWindowController.h"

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
