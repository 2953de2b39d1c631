// The History tab's rules on a real history: grouping, ordering, search, intent filter,
// selection, the conversation's turns, copy and clear.
#include "PageModelFixture.h"

#include "dashboard/HistoryPageModel.h"
#include "model/HistoryManager.h"

#include <QAbstractItemModelTester>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>

using namespace tessaryn;

namespace {

HistoryEntry entry(std::optional<QString> bundle, std::optional<QString> app, QString input, int minute,
                   std::optional<QString> intent = std::nullopt)
{
    HistoryEntry e;
    e.id = QUuid::createUuid();
    e.timestamp = StoredDate::fromDateTime(QDateTime(QDate(2026, 12, 1), QTime(10, minute), Qt::UTC));
    e.appBundleID = std::move(bundle);
    e.appName = std::move(app);
    e.inputText = std::move(input);
    e.outputText = QStringLiteral("answer to ") + e.inputText;
    e.intent = std::move(intent);
    return e;
}

QStringList ids(const QList<AppHistoryGroup> &groups)
{
    QStringList list;
    for (const AppHistoryGroup &g : groups)
        list.append(g.id);
    return list;
}

class HistoryPageModelTest : public test::PageModelFixture {
protected:
    HistoryPageModelTest()
    {
        history.clearHistory();
        context.historyManager = &history;
    }
    // Adds entries oldest first, so the history holds them newest first.
    void add(const QList<HistoryEntry> &entries)
    {
        for (const HistoryEntry &e : entries)
            history.addEntry(e);
    }
    HistoryManager history{20};
};

} // namespace

TEST(HistoryRules, GroupsByBundleThenNameThenUnknownAndSortsByTheLatestEntry)
{
    // Stored order (newest first in the history's order, not always by time).
    const QList<HistoryEntry> entries = {
        entry(QStringLiteral("org.kde.kate"), QStringLiteral("Kate 2"), QStringLiteral("k2"), 5),
        entry(QString(), QStringLiteral("Notes"), QStringLiteral("n1"), 7),
        entry(std::nullopt, std::nullopt, QStringLiteral("u1"), 1),
        entry(QStringLiteral("org.kde.kate"), QStringLiteral("Kate"), QStringLiteral("k1"), 9),
        entry(QStringLiteral("only.bundle"), std::nullopt, QStringLiteral("b1"), 3),
    };
    const auto groups = HistoryPageModel::sortedGroups(entries, {}, {});
    EXPECT_EQ(ids(groups), (QStringList{"bundle:org.kde.kate", "name:Notes", "bundle:only.bundle", "unknown"}));
    // The name comes from the group's first entry in stored order, not its latest.
    EXPECT_EQ(groups[0].displayName, QStringLiteral("Kate 2"));
    EXPECT_EQ(groups[0].entries.size(), 2);
    EXPECT_EQ(HistoryPageModel::latestEntry(groups[0])->inputText, QStringLiteral("k1"));
    EXPECT_EQ(groups[2].displayName, QStringLiteral("only.bundle"));
    EXPECT_EQ(groups[3].displayName, QStringLiteral("未知应用"));
    EXPECT_FALSE(groups[3].appBundleID.has_value());
    EXPECT_FALSE(groups[1].appBundleID.has_value()); // an empty identifier counts as none

    // Equal timestamps: the earlier entry in the list is the latest.
    AppHistoryGroup tie{QStringLiteral("x"), QStringLiteral("x"), std::nullopt,
                        {entry(std::nullopt, QStringLiteral("x"), QStringLiteral("first"), 4),
                         entry(std::nullopt, QStringLiteral("x"), QStringLiteral("second"), 4)}};
    EXPECT_EQ(HistoryPageModel::latestEntry(tie)->inputText, QStringLiteral("first"));
}

TEST(HistoryRules, SearchIsCaseInsensitiveUntrimmedAndOnlyOverTheShownFields)
{
    HistoryEntry e = entry(QStringLiteral("firefox"), QStringLiteral("Firefox"), QStringLiteral("hello"), 1,
                           QStringLiteral("translate"));
    e.outputText = QStringLiteral("Output ABC");
    e.sceneName = QStringLiteral("浏览器");
    e.windowTitle = QStringLiteral("Mail — Inbox");
    e.editedText = QStringLiteral("edited-only");
    struct Case {
        const char *search;
        bool found;
    };
    for (const Case &c : {Case{"abc", true}, Case{"HELLO", true}, Case{"浏览", true}, Case{"inbox", true},
                          Case{"firefox", true}, Case{"edited-only", false}, Case{"translate", false},
                          Case{"hello ", false}}) {
        EXPECT_EQ(HistoryPageModel::entryMatchesSearch(e, QString::fromUtf8(c.search)), c.found) << c.search;
    }
    const QList<HistoryEntry> entries = {e, entry(QStringLiteral("kate"), {}, QStringLiteral("x"), 2, QStringLiteral("video")),
                                         entry(QStringLiteral("kate"), {}, QStringLiteral("y"), 3)};
    EXPECT_EQ(HistoryPageModel::filteredEntries(entries, {}, QStringLiteral("translate")).size(), 1);
    EXPECT_EQ(HistoryPageModel::filteredEntries(entries, {}, QStringLiteral("video")).size(), 1);
    EXPECT_EQ(HistoryPageModel::filteredEntries(entries, {}, {}).size(), 3);
}

TEST(HistoryRules, RowAndTurnTexts)
{
    const QString fifty = QString(49, QLatin1Char('a')) + QStringLiteral("😀");
    EXPECT_EQ(HistoryPageModel::preview(fifty), fifty);
    EXPECT_EQ(HistoryPageModel::preview(fifty + QStringLiteral("b")), fifty + QStringLiteral("..."));
    EXPECT_EQ(HistoryPageModel::countText(3), QStringLiteral("3 条记录"));
    EXPECT_EQ(HistoryPageModel::countText(1234), QStringLiteral("1234 条记录"));
    EXPECT_EQ(HistoryPageModel::intentLabel(QStringLiteral("translate")), QStringLiteral("翻译"));
    EXPECT_EQ(HistoryPageModel::intentLabel(QStringLiteral("video")), QStringLiteral("video"));

    // The picture notice is hidden only when the picture can be shown.
    QTemporaryDir dir;
    QImage(4, 4, QImage::Format_RGB32).save(dir.filePath(QStringLiteral("pic.jpg")));
    HistoryEntry image = entry({}, QStringLiteral("App"), QStringLiteral("画一只猫"), 1);
    image.outputText = QStringLiteral(" 图片已复制到剪贴板\n");
    image.outputImagePath = QStringLiteral("pic.jpg");
    EXPECT_EQ(HistoryPageModel::assistantDisplayText(image, dir.path()), QString());
    image.outputImagePath = dir.filePath(QStringLiteral("pic.jpg")); // absolute
    EXPECT_TRUE(HistoryPageModel::outputImageFile(image, QStringLiteral("/nowhere")).has_value());
    image.outputImagePath = QStringLiteral("missing.jpg");
    EXPECT_EQ(HistoryPageModel::assistantDisplayText(image, dir.path()), image.outputText);
}

TEST_F(HistoryPageModelTest, SelectionFollowsTheGroupsAndTheConversationIsOldestFirst)
{
    HistoryEntry edited = entry(QStringLiteral("firefox"), QStringLiteral("Firefox"), QStringLiteral("second"), 20,
                                QStringLiteral("polish"));
    edited.editedText = QStringLiteral("my edit");
    edited.wasEdited = true;
    edited.retryCount = 2;
    add({entry(QStringLiteral("firefox"), QStringLiteral("Firefox"), QStringLiteral("first"), 10, QStringLiteral("translate")),
         entry(QStringLiteral("kate"), QStringLiteral("Kate"), QStringLiteral("code it"), 15, QStringLiteral("code")),
         edited});
    HistoryPageModel model(context);
    QAbstractItemModelTester groupsTester(model.groups(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester turnsTester(model.turns(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Opening selects the application of the most recent request.
    EXPECT_EQ(model.selectedAppID(), QStringLiteral("bundle:firefox"));
    EXPECT_EQ(model.selectedCount(), QStringLiteral("2 条记录"));
    ASSERT_EQ(model.turns()->count(), 2);
    auto turn = [&](int row, const char *role) {
        return model.turns()->data(model.turns()->index(row), model.turns()->role(role));
    };
    EXPECT_EQ(turn(0, "inputText").toString(), QStringLiteral("first"));
    EXPECT_EQ(turn(0, "intentLabel").toString(), QStringLiteral("翻译"));
    EXPECT_EQ(turn(0, "retryText").toString(), QString());
    EXPECT_EQ(turn(1, "editedText").toString(), QStringLiteral("my edit"));
    EXPECT_EQ(turn(1, "retryText").toString(), QStringLiteral("重试 2 次"));
    EXPECT_TRUE(turn(1, "edited").toBool());

    // The search removes the selected group: the first remaining one is selected.
    model.setSearchText(QStringLiteral("CODE"));
    EXPECT_EQ(model.selectedAppID(), QStringLiteral("bundle:kate"));
    // Nothing left: no selection.
    model.setFilterIntent(QStringLiteral("translate"));
    EXPECT_FALSE(model.hasSelection());
    EXPECT_EQ(model.groups()->count(), 0);
    model.setSearchText({});
    model.setFilterIntent({});
    EXPECT_EQ(model.groups()->count(), 2);

    // A deselected row stays deselected until the groups change.
    model.selectGroup({});
    EXPECT_FALSE(model.hasSelection());
    EXPECT_EQ(model.turns()->count(), 0);
    // A new entry while the page is open: listed at once, its group moves to the top.
    add({entry(QStringLiteral("kate"), QStringLiteral("Kate"), QStringLiteral("newest"), 30)});
    EXPECT_EQ(model.groups()->data(model.groups()->index(0), model.groups()->role("groupId")).toString(),
              QStringLiteral("bundle:kate"));
    EXPECT_EQ(model.selectedAppID(), QStringLiteral("bundle:kate"));
    EXPECT_EQ(model.groups()->data(model.groups()->index(0), model.groups()->role("preview")).toString(),
              QStringLiteral("newest"));
}

TEST_F(HistoryPageModelTest, CopyReplacesTheClipboardAndClearEmptiesEverything)
{
    add({entry(QStringLiteral("kate"), QStringLiteral("Kate"), QStringLiteral("one"), 1)});
    HistoryPageModel model(context);
    QGuiApplication::clipboard()->setText(QStringLiteral("old"));
    model.copyToPasteboard(QStringLiteral("answer to one"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("answer to one"));

    model.clearHistory();
    EXPECT_TRUE(history.entries().isEmpty());
    EXPECT_EQ(model.groups()->count(), 0);
    EXPECT_FALSE(model.hasSelection());
    EXPECT_EQ(model.filterLabels().first(), QStringLiteral("全部"));
    EXPECT_EQ(model.filterLabels().size(), 13);
    EXPECT_EQ(model.filterValues().at(6), QStringLiteral("translate"));
}
