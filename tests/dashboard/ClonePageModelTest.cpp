// The Clone tab's view model with a real clone service whose scraper and models are a loopback
// server: the link and file roads, every error row, runs that outlive the page, Clear.
#include "PageModelFixture.h"

#include "ai/CloneService.h"
#include "ai/CloneServiceError.h"
#include "ai/HttpClient.h"
#include "ai/PollinationsError.h"
#include "ai/PollinationsService.h"
#include "dashboard/ClonePageModel.h"
#include "dashboard/CloneFileReader.h"
#include "dashboard/CloneFileReading.h"
#include "support/DocumentFiles.h"
#include "support/LoopbackEndpoints.h"
#include "support/LoopbackServer.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace tessaryn;
using test::Reply;

namespace {

const QString profileReply = QStringLiteral(R"({"system_prompt":"I write tersely.","language_style":"terse"})");
constexpr const char *scrapePath = "/v0/scrape";
const char *const chatPaths[] = {"/pollinations/v1/chat/completions", "/nvidia/v1/chat/completions",
                                 "/api/paas/v4/chat/completions"};

class ClonePageModelTest : public test::PageModelFixture {
protected:
    ClonePageModelTest()
    {
        context.pollinationsService = &gateway;
        context.cloneService = &service;
        answerEveryModel(Reply::chat(profileReply));
        CloneFileReading::setProgram(QStringLiteral(TESSARYN_DOCUMENT_TEXT));
    }

    void answerEveryModel(const Reply &reply)
    {
        for (const char *path : chatPaths)
            server.on("POST", path, reply);
    }
    size_t modelRequests() const
    {
        size_t n = 0;
        for (const char *path : chatPaths)
            n += server.requests(path).size();
        return n;
    }

    std::unique_ptr<ClonePageModel> page() { return std::make_unique<ClonePageModel>(context); }

    QString file(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(test::writeFile(path, bytes));
        return path;
    }

    void choose(ClonePageModel &model, const QString &path) { model.handleFileImport({QUrl::fromLocalFile(path)}); }

    static bool waitIdle(ClonePageModel &model) { return QTest::qWaitFor([&] { return !model.isLearning(); }, 8000); }

    test::LoopbackServer server;
    PollinationsService gateway{std::nullopt, QStringLiteral("glm"), QStringLiteral("nv"), {},
                                test::loopbackEndpoints(server), test::loopbackTimings()};
    CloneService service{gateway, server.baseURL(), std::make_shared<HttpClient>(std::chrono::milliseconds(5000))};
    QTemporaryDir dir;
};

QString characters(int count) { return QString(count, QLatin1Char('x')); }

// The names of this process's children that are still there (zombies included).
QStringList childProcesses()
{
    QStringList names;
    const QString self = QString::number(QCoreApplication::applicationPid());
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/") + pid + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // pid (comm) state ppid ...
        const QString line = QString::fromUtf8(stat.readAll());
        const qsizetype close = line.lastIndexOf(u')');
        const QStringList rest = line.mid(close + 2).split(u' ');
        if (close > 0 && rest.size() > 1 && rest.at(1) == self)
            names.append(line.mid(line.indexOf(u'(') + 1, close - line.indexOf(u'(') - 1));
    }
    return names;
}

} // namespace

TEST_F(ClonePageModelTest, LinkRoadRefusesBlankLinksSendsTrimmedOnesAndStoresTheProfile)
{
    auto model = page();
    model->setProfileURLInput(QStringLiteral("  \n "));
    model->learnFromLink();
    EXPECT_EQ(model->errorMessage(), QStringLiteral("Enter a valid link."));
    EXPECT_FALSE(model->isLearning());
    EXPECT_EQ(server.requestCount(), 0u);

    server.on("POST", scrapePath,
              Reply::json(QJsonObject{{"data", QJsonObject{{"markdown", characters(150)}}}})
                  .after(std::chrono::milliseconds(100)));
    model->setProfileURLInput(QStringLiteral("  https://example.org/me  "));
    model->learnFromLink();
    EXPECT_TRUE(model->learningFromLink());
    EXPECT_FALSE(model->learningFromFile());
    EXPECT_TRUE(model->errorMessage().isEmpty());
    ASSERT_TRUE(waitIdle(*model));
    EXPECT_EQ(server.requests(scrapePath).at(0).json().value("url").toString(), QStringLiteral("https://example.org/me"));
    EXPECT_EQ(model->statusMessage(), QStringLiteral("Clone profile updated."));
    const AppSettings stored = saved();
    EXPECT_EQ(stored.cloneSystemPrompt, QStringLiteral("I write tersely."));
    EXPECT_EQ(stored.cloneLanguageStyle, QStringLiteral("terse"));
    ASSERT_TRUE(stored.cloneLanguageStyleUpdatedAt.has_value());
    settle();
    EXPECT_TRUE(model->hasProfile());
    EXPECT_TRUE(model->updatedLine().startsWith(QStringLiteral("Updated: ")));
}

TEST_F(ClonePageModelTest, FileRoadTakesEachFormatAndCountsCharactersAfterTrimming)
{
    const QString pdf = dir.filePath(QStringLiteral("profile.pdf"));
    test::writePdf(pdf, {QStringLiteral("I like short sentences and plain words when I write to friends and colleagues. "
                                        "Coffee first, then replies; I sign off with cheers.")});
    const QByteArray sentence = QByteArray("I write short sentences in plain words, often with a small joke at the end, "
                                           "and I sign every note with cheers.");
    struct Case {
        QString path;
        bool learns;
    };
    const QList<Case> cases = {
        {pdf, true},
        {file(QStringLiteral("note.rtf"), "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 " + sentence + "}"), true},
        {file(QStringLiteral("page.html"), "<html><body><p>" + sentence + "</p></body></html>"), true},
        {file(QStringLiteral("exact.txt"), "  \n" + characters(100).toUtf8() + "\n  "), true},
        {file(QStringLiteral("short.MD"), "  " + characters(99).toUtf8() + "  "), false},
        {file(QStringLiteral("empty.txt"), QByteArray()), false},
    };
    for (const Case &c : cases) {
        server.clearRequests();
        auto model = page();
        choose(*model, c.path);
        EXPECT_FALSE(model->isLearning()); // choosing never starts a run
        // A small file can be read and refused before learnFromFile returns: watch the state.
        bool showedFileRun = false;
        QObject::connect(model.get(), &ClonePageModel::stateChanged, model.get(),
                         [&] { showedFileRun = showedFileRun || model->learningFromFile(); });
        model->learnFromFile();
        ASSERT_TRUE(waitIdle(*model));
        EXPECT_TRUE(showedFileRun) << c.path.toStdString();
        if (c.learns) {
            EXPECT_EQ(model->statusMessage(), QStringLiteral("Clone profile updated.")) << c.path.toStdString();
            EXPECT_GE(modelRequests(), 1u);
        } else {
            EXPECT_EQ(model->errorMessage(), QStringLiteral("Content must be at least 100 characters."))
                << c.path.toStdString();
            EXPECT_EQ(modelRequests(), 0u);
        }
    }
}

TEST_F(ClonePageModelTest, EveryErrorRowInBothLanguages)
{
    auto message = [](auto error, bool english) {
        return ClonePageModel::cloneErrorMessage(std::make_exception_ptr(error), english);
    };
    struct Row {
        CloneServiceError error;
        const char *english;
        const char *chinese;
    };
    const QList<Row> rows = {
        {CloneServiceError::contentTooShort(7), "Content must be at least 100 characters.", "内容至少需要 100 个字符。"},
        {CloneServiceError::serverError(QString()), "Invalid response from server.", "服务器响应无效。"},
        {CloneServiceError::serverError(QStringLiteral("quota exceeded")), "quota exceeded", "quota exceeded"},
        {CloneServiceError::invalidBaseURL(), "Set a valid API base URL.", "请设置有效的 API 基础地址。"},
        {CloneServiceError::unsupportedFile(), "Unsupported or unreadable file.", "文件不支持或无法读取。"},
        {CloneServiceError::invalidResponse(), "Invalid response from server.", "服务器响应无效。"},
        {CloneServiceError::missingLanguageStyle(), "System prompt not returned by server.", "服务器未返回系统提示词。"},
        {CloneServiceError::missingSystemPrompt(), "System prompt not returned by server.", "服务器未返回系统提示词。"},
        {CloneServiceError::scrapeTimeout(), "Scrape timed out. Try again or use file/text instead.",
         "爬取超时，请重试或使用文件/文本学习。"},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(message(row.error, true), QString::fromUtf8(row.english));
        EXPECT_EQ(message(row.error, false), QString::fromUtf8(row.chinese));
    }
    EXPECT_EQ(message(PollinationsError::apiError(500, QStringLiteral("boom")), false), QStringLiteral("API error (500): boom"));
}

TEST_F(ClonePageModelTest, FilesThePageCannotTakeEndTheRunWithTheirMessage)
{
    auto model = page();
    model->learnFromFile();
    EXPECT_EQ(model->errorMessage(), QStringLiteral("Choose a file first."));
    model->handleFileImport({});
    EXPECT_EQ(model->errorMessage(), QStringLiteral("Choose a file first."));
    EXPECT_FALSE(model->hasSelectedFile());

    choose(*model, file(QStringLiteral("fake.pdf"), "not a pdf at all"));
    EXPECT_EQ(model->selectedFileName(), QStringLiteral("fake.pdf"));
    EXPECT_TRUE(model->errorMessage().isEmpty());
    model->learnFromFile();
    ASSERT_TRUE(waitIdle(*model));
    EXPECT_EQ(model->errorMessage(), QStringLiteral("Unsupported or unreadable file."));

    const QString big = dir.filePath(QStringLiteral("big.txt"));
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(CloneFileReader::maxFileSize + 1));
    }
    storage.set(&AppSettings::appLanguage, QStringLiteral("zh"));
    settle();
    choose(*model, big);
    model->learnFromFile();
    ASSERT_TRUE(waitIdle(*model));
    EXPECT_EQ(model->errorMessage(), QStringLiteral("文件过大（超过 32 MiB）。"));
    EXPECT_EQ(modelRequests(), 0u);
    EXPECT_TRUE(saved().cloneSystemPrompt.isEmpty());
}

TEST_F(ClonePageModelTest, ARunOutlivesItsPageAndKeepsTheLanguageOfItsStart)
{
    server.on("POST", scrapePath,
              Reply::json(QJsonObject{{"data", QJsonObject{{"markdown", characters(150)}}}})
                  .after(std::chrono::milliseconds(150)));
    {
        auto model = page();
        model->setProfileURLInput(QStringLiteral("https://example.org/a"));
        model->learnFromLink();
        // The page closes mid-run.
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !storage.settings().cloneSystemPrompt.isEmpty(); }, 8000));
    EXPECT_EQ(saved().cloneLanguageStyle, QStringLiteral("terse"));

    // The language changes during a run: its message keeps the language of its start.
    auto model = page();
    model->clearCloneProfile();
    model->setProfileURLInput(QStringLiteral("https://example.org/b"));
    model->learnFromLink();
    storage.set(&AppSettings::appLanguage, QStringLiteral("zh"));
    // A Clear during the run is stored over by the run's success.
    model->clearCloneProfile();
    ASSERT_TRUE(waitIdle(*model));
    EXPECT_EQ(model->statusMessage(), QStringLiteral("Clone profile updated."));
    EXPECT_EQ(saved().cloneSystemPrompt, QStringLiteral("I write tersely."));
    settle();
    EXPECT_EQ(model->texts().text("title"), QStringLiteral("克隆"));
}

TEST_F(ClonePageModelTest, ClearEmptiesTheProfileAndBlankValuesCountAsEmpty)
{
    storage.set(&AppSettings::cloneSystemPrompt, QStringLiteral("  \n"));
    storage.set(&AppSettings::cloneLanguageStyle, QStringLiteral(" "));
    storage.set(&AppSettings::cloneLanguageStyleUpdatedAt,
                std::optional<StoredDate>(StoredDate::fromDateTime(QDateTime(QDate(2026, 3, 4), QTime(17, 5), Qt::LocalTime))));
    auto model = page();
    EXPECT_FALSE(model->hasProfile());
    EXPECT_EQ(model->updatedLine(), QStringLiteral("Updated: Mar 4, 2026 at 5:05 PM"));
    storage.set(&AppSettings::cloneLanguageStyle, QStringLiteral(" casual "));
    settle();
    EXPECT_TRUE(model->hasProfile());
    EXPECT_EQ(model->shownLanguageStyle(), QStringLiteral("casual"));
    model->handleFileImportError(QStringLiteral("oops"));
    model->clearCloneProfile();
    settle();
    EXPECT_FALSE(model->hasProfile());
    EXPECT_TRUE(model->updatedLine().isEmpty());
    EXPECT_TRUE(model->errorMessage().isEmpty());
    const AppSettings stored = saved();
    EXPECT_TRUE(stored.cloneLanguageStyle.isEmpty());
    EXPECT_FALSE(stored.cloneLanguageStyleUpdatedAt.has_value());
    EXPECT_EQ(ClonePageModel::formattedUpdateDate(QDateTime(QDate(2026, 3, 4), QTime(17, 5), Qt::LocalTime), false),
              QStringLiteral("2026年3月4日 17:05"));
}

// A FIFO is refused instead of waiting for a writer; leaving the page during a reading that
// would not end abandons it and stores nothing.
TEST_F(ClonePageModelTest, HostileFilesEndOrAreAbandonedWithThePage)
{
    auto model = page();
    const QString fifo = dir.filePath(QStringLiteral("pipe.txt"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    choose(*model, fifo);
    model->learnFromFile();
    ASSERT_TRUE(waitIdle(*model));
    EXPECT_EQ(model->errorMessage(), QStringLiteral("Unsupported or unreadable file."));

    const QString deep = dir.filePath(QStringLiteral("deep.pdf"));
    ASSERT_TRUE(test::writeDeepPageTreePdf(deep, 100000));
    choose(*model, deep);
    model->learnFromFile();
    EXPECT_TRUE(model->learningFromFile());
    QTest::qWait(300);
    model.reset(); // the page is left
    // The helper is gone at once: nothing is left running that could hold the process.
    EXPECT_TRUE(QTest::qWaitFor([&] { return childProcesses().isEmpty(); }, 5000)) << childProcesses().join(' ').toStdString();
    EXPECT_EQ(modelRequests(), 0u);
    EXPECT_TRUE(saved().cloneSystemPrompt.isEmpty());
}
