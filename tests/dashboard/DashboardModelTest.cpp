#include "PageModelFixture.h"

#include "dashboard/DashboardModel.h"

#include <QSignalSpy>

using namespace tessaryn;

namespace {
using DashboardModelTest = test::PageModelFixture;
}

TEST_F(DashboardModelTest, TheLanguageButtonWritesTheOtherLanguageAndSavesIt)
{
    const struct {
        const char *stored;
        bool english;
        const char *written;
    } cases[] = {{"en", true, "zh"}, {"zh", false, "en"}, {"", false, "en"},
                 {"EN", false, "en"}, {"en-US", false, "en"}, {" en", false, "en"}};
    for (const auto &c : cases) {
        storage.set(&AppSettings::appLanguage, QString::fromLatin1(c.stored));
        DashboardModel model(context);
        EXPECT_EQ(model.isEnglish(), c.english) << c.stored;
        EXPECT_EQ(model.texts().text("languageButton"), c.english ? QStringLiteral("中文") : QStringLiteral("EN"));
        EXPECT_EQ(model.texts().text("languageTooltip"),
                  c.english ? QStringLiteral("Switch to Chinese") : QStringLiteral("切换到英文"));
        QSignalSpy language(&model, &DashboardModel::isEnglishChanged);
        model.toggleLanguage();
        EXPECT_EQ(storage.settings().appLanguage, QString::fromLatin1(c.written));
        EXPECT_EQ(saved().appLanguage, QString::fromLatin1(c.written));
        settle();
        EXPECT_EQ(language.count(), 1) << c.stored;
        EXPECT_EQ(model.isEnglish(), !c.english);
    }
}

TEST_F(DashboardModelTest, EveryPairOfTheWindowTurnsWithTheLanguage)
{
    DashboardModel model(context);
    EXPECT_EQ(model.tabTitles(), (QStringList{"Settings", "Hotkeys", "Clone", "Providers", "History", "Permissions"}));
    EXPECT_EQ(model.texts().text("active"), QStringLiteral("Active"));
    model.toggleLanguage();
    settle();
    EXPECT_EQ(model.tabTitles(), (QStringList{"设置", "快捷键", "克隆", "服务提供商", "历史记录", "权限"}));
    for (const TextPair &pair : model.texts().pairs())
        EXPECT_EQ(model.texts().text(pair.key), pair.chinese) << pair.key;
    EXPECT_EQ(model.texts().text("donateTooltip"), QStringLiteral("支持 Tessaryn"));
    EXPECT_EQ(model.texts().text("searchPlaceholder"), QStringLiteral("搜索设置"));
    // The pages of the window follow too.
    EXPECT_FALSE(model.generalPage()->isEnglish());
    EXPECT_FALSE(model.hotkeysPage()->isEnglish());
}

TEST_F(DashboardModelTest, ANewWindowStartsOnSettingsWithNoSearchAndNoHelp)
{
    DashboardModel model(context);
    EXPECT_EQ(model.selection(), DashboardModel::Settings);
    EXPECT_TRUE(model.searchText().isEmpty());
    EXPECT_FALSE(model.isShowingHelp());
    QSignalSpy selection(&model, &DashboardModel::selectionChanged);
    model.select(DashboardModel::Privacy);
    model.select(DashboardModel::Privacy);
    model.select(17);
    EXPECT_EQ(selection.count(), 1);
    EXPECT_EQ(model.selection(), DashboardModel::Privacy);
    // The search text is held and changes nothing else.
    model.setSearchText(QStringLiteral("hot"));
    EXPECT_EQ(model.selection(), DashboardModel::Privacy);
    EXPECT_EQ(storage.settings().toJson(), AppSettings().toJson());
}

TEST_F(DashboardModelTest, TheHelpTextsInBothLanguages)
{
    const auto english = DashboardModel::helpSectionList(true);
    ASSERT_EQ(english.size(), 3);
    EXPECT_EQ(english[0].title, QStringLiteral("\U0001F680 Quick Start"));
    EXPECT_EQ(english[1].title, QStringLiteral("\u2328\uFE0F Default Shortcuts"));
    EXPECT_EQ(english[2].title, QStringLiteral("\U0001F4A1 Tips"));
    EXPECT_EQ(english[0].items, (QStringList{"Download and install Tessaryn",
                                              "Grant permissions (Accessibility, Screen Recording)",
                                              "Press hotkey to activate Tessaryn anywhere"}));
    EXPECT_EQ(english[1].items,
              (QStringList{QStringLiteral("\u2318 + \u2325 + \u21E7 + L \u2014 Text Input Mode"),
                           QStringLiteral("\u2303 + \u2325 \u2014 Voice Input Mode"),
                           QStringLiteral("\u2303 + \u21E7 \u2014 Voice Dictation"),
                           QStringLiteral("\u2318 + \u2325 + \u21E7 + A \u2014 Auto Reply"),
                           QStringLiteral("Esc \u2014 Cancel operation")}));
    EXPECT_EQ(english[2].items, (QStringList{"Type your prompt and press Enter to generate",
                                              "Select text first for context-aware responses",
                                              QStringLiteral("Use '\u753B' or 'draw' to generate images")}));

    // The shortcuts keep their glyphs; a note under them names the Linux keys.
    EXPECT_EQ(english[1].note,
              QStringLiteral("On Linux, \u2318 is the Super key and \u2325 is Alt (\u2303 is Ctrl, \u21E7 is Shift)."));
    EXPECT_TRUE(english[0].note.isEmpty());
    EXPECT_TRUE(english[2].note.isEmpty());

    const auto chinese = DashboardModel::helpSectionList(false);
    ASSERT_EQ(chinese.size(), 3);
    EXPECT_EQ(chinese[0].title, QStringLiteral("\U0001F680 快速开始"));
    EXPECT_EQ(chinese[1].title, QStringLiteral("\u2328\uFE0F 默认快捷键"));
    EXPECT_EQ(chinese[2].title, QStringLiteral("\U0001F4A1 使用技巧"));
    EXPECT_EQ(chinese[0].items, (QStringList{QStringLiteral("下载并安装 Tessaryn"),
                                              QStringLiteral("授予权限\uFF08辅助功能\u3001屏幕录制\uFF09"),
                                              QStringLiteral("按下快捷键在任意位置激活 Tessaryn")}));
    EXPECT_EQ(chinese[1].items,
              (QStringList{QStringLiteral("\u2318 + \u2325 + \u21E7 + L \u2014 文本输入模式"),
                           QStringLiteral("\u2303 + \u2325 \u2014 语音输入模式"),
                           QStringLiteral("\u2303 + \u21E7 \u2014 语音听写"),
                           QStringLiteral("\u2318 + \u2325 + \u21E7 + A \u2014 自动回复"),
                           QStringLiteral("Esc \u2014 取消操作")}));
    EXPECT_EQ(chinese[1].note, QStringLiteral("在 Linux 上，\u2318 为 Super 键，\u2325 为 Alt 键"
                                              "（\u2303 为 Ctrl 键，\u21E7 为 Shift 键）。"));
    EXPECT_EQ(chinese[2].items, (QStringList{QStringLiteral("输入提示词后按回车生成"),
                                              QStringLiteral("先选中文本可获得上下文感知的回复"),
                                              QStringLiteral("使用\u300C画\u300D或\u300Cdraw\u300D来生成图片")}));

    // The model shows the set of the interface language, and a recorded hotkey changes nothing.
    storage.set(&AppSettings::toggleHotkey, HotkeyConfig(38, ModifierFlag::command));
    DashboardModel model(context);
    EXPECT_EQ(model.helpTitle(), QStringLiteral("How to Use Tessaryn"));
    EXPECT_EQ(model.helpSections().at(1).toMap().value("items").toStringList().first(), english[1].items.first());
    model.toggleLanguage();
    settle();
    EXPECT_EQ(model.helpTitle(), QStringLiteral("如何使用 Tessaryn"));
    EXPECT_EQ(model.helpSections().at(0).toMap().value("title").toString(), chinese[0].title);
    EXPECT_EQ(model.helpSections().at(1).toMap().value("note").toString(), chinese[1].note);
}
