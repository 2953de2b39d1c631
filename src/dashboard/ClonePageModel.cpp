#include "dashboard/ClonePageModel.h"

#include "ai/CloneServiceError.h"
#include "ai/PollinationsError.h"
#include "dashboard/CloneFileReader.h"
#include "dashboard/CloneFileReading.h"
#include "model/GraphemeCount.h"
#include "model/StorageManager.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QLocale>
#include <QPointer>

namespace tessaryn {

namespace {

constexpr int minimumCharacters = 100;

QList<TextPair> cloneTexts()
{
    return {
        {"title", QStringLiteral("Clone"), QStringLiteral("克隆")},
        {"subtitle",
         QStringLiteral("Learn a system prompt and language style from a link or file. Applied to every response."),
         QStringLiteral("从链接或文件学习系统提示词与语言风格，应用于每次回复。")},
        {"learning", QStringLiteral("Learning..."), QStringLiteral("正在学习...")},
        {"link", QStringLiteral("Link"), QStringLiteral("链接")},
        {"linkPlaceholder", QStringLiteral("https://profile-or-posts-url"), QStringLiteral("https://用户主页或内容链接")},
        {"learnFromLink", QStringLiteral("Learn from Link"), QStringLiteral("从链接学习")},
        {"file", QStringLiteral("File"), QStringLiteral("文件")},
        {"chooseFile", QStringLiteral("Choose File"), QStringLiteral("选择文件")},
        {"noFile", QStringLiteral("No file selected"), QStringLiteral("未选择文件")},
        {"learnFromFile", QStringLiteral("Learn from File"), QStringLiteral("从文件学习")},
        {"supports", QStringLiteral("Supports txt, md, pdf, rtf, html, json, csv"),
         QStringLiteral("支持 txt、md、pdf、rtf、html、json、csv")},
        {"systemPrompt", QStringLiteral("System Prompt"), QStringLiteral("系统提示词")},
        {"noSystemPrompt", QStringLiteral("No system prompt learned yet"), QStringLiteral("暂无已学习的系统提示词")},
        {"languageStyle", QStringLiteral("Language Style"), QStringLiteral("语言风格")},
        {"clear", QStringLiteral("Clear"), QStringLiteral("清除")},
        {"noLanguageStyle", QStringLiteral("No language style learned yet"), QStringLiteral("暂无已学习的语言风格")},
        {"updated", QStringLiteral("Updated"), QStringLiteral("更新时间")},
    };
}

QString pick(bool english, const char *en, const char *zh)
{
    return english ? QString::fromUtf8(en) : QString::fromUtf8(zh);
}

// A file the page could not take, for reasons of its own.
struct CloneFileError : std::exception {
    enum class Kind { tooLarge, unreadable, tooSlow, abandoned } kind;
    QString message;
    CloneFileError(Kind k, QString m) : kind(k), message(std::move(m)) {}
    const char *what() const noexcept override { return "clone file error"; }
};

// One learning run. It holds what outlives the page (the service, the store) and reaches the
// page only while it exists.
struct LearningRun {
    CloneService *service = nullptr;
    QPointer<StorageManager> store;
    QPointer<ClonePageModel> page;
    ClonePageModel::TextReader reader;
    QString filePath; // empty for a link
    CloneService::Source source = CloneService::Source::text({});
    bool english = true;
    std::function<void(ClonePageModel *, std::optional<CloneService::Profile>, std::exception_ptr, bool)> finish;
};

QCoro::Task<> runLearning(std::shared_ptr<LearningRun> run)
{
    std::optional<CloneService::Profile> profile;
    std::exception_ptr failure;
    try {
        if (!run->filePath.isEmpty()) {
            QString text = co_await run->reader(run->filePath, QPointer<QObject>(run->page.data()));
            text = text.trimmed();
            if (graphemeCount(text, minimumCharacters) < minimumCharacters)
                throw CloneServiceError::contentTooShort(minimumCharacters);
            run->source = CloneService::Source::text(text);
        }
        if (!run->service)
            throw CloneServiceError::invalidBaseURL();
        CloneService::Profile learned = co_await run->service->learnProfile(run->source);
        profile = learned;
    } catch (...) {
        failure = std::current_exception();
    }
    if (profile && run->store) {
        StorageManager *store = run->store;
        store->set(&AppSettings::cloneLanguageStyle, profile->languageStyle);
        store->set(&AppSettings::cloneSystemPrompt, profile->systemPrompt);
        store->set(&AppSettings::cloneLanguageStyleUpdatedAt, std::optional<StoredDate>(StoredDate::now()));
        store->saveSettings();
    }
    if (run->page)
        run->finish(run->page, profile, failure, run->english);
}

} // namespace

ClonePageModel::ClonePageModel(const DashboardContext &context, QObject *parent)
    : SettingsObserver(context.storageManager, cloneTexts(), parent), m_context(context),
      m_reader(&ClonePageModel::readFileText)
{
}

ClonePageModel::~ClonePageModel() = default;

void ClonePageModel::refresh()
{
    SettingsObserver::refresh();
    Q_EMIT profileChanged();
}

void ClonePageModel::setProfileURLInput(const QString &text)
{
    if (text == m_profileURLInput)
        return;
    m_profileURLInput = text;
    Q_EMIT profileURLInputChanged();
}

QString ClonePageModel::shownSystemPrompt() const
{
    return storage() ? storage()->settings().cloneSystemPrompt.trimmed() : QString();
}

QString ClonePageModel::shownLanguageStyle() const
{
    return storage() ? storage()->settings().cloneLanguageStyle.trimmed() : QString();
}

bool ClonePageModel::hasProfile() const
{
    return !shownSystemPrompt().isEmpty() || !shownLanguageStyle().isEmpty();
}

QString ClonePageModel::updatedLine() const
{
    if (!storage() || !storage()->settings().cloneLanguageStyleUpdatedAt)
        return {};
    return texts().text("updated") + QStringLiteral(": ")
           + formattedUpdateDate(storage()->settings().cloneLanguageStyleUpdatedAt->toDateTime(), isEnglish());
}

QStringList ClonePageModel::fileNameFilters() const
{
    return {QStringLiteral("Documents (*.txt *.text *.md *.json *.csv *.rtf *.html *.htm *.pdf "
                           "*.TXT *.MD *.JSON *.CSV *.RTF *.HTML *.HTM *.PDF)"),
            QStringLiteral("All files (*)")};
}

QString ClonePageModel::formattedUpdateDate(const QDateTime &date, bool english)
{
    const QDateTime local = date.toLocalTime();
    if (english)
        return QLocale(QLocale::English, QLocale::UnitedStates).toString(local, QStringLiteral("MMM d, yyyy 'at' h:mm AP"));
    return QLocale(QLocale::Chinese, QLocale::China).toString(local, QStringLiteral("yyyy年M月d日 HH:mm"));
}

QString ClonePageModel::cloneErrorMessage(const std::exception_ptr &error, bool english)
{
    try {
        std::rethrow_exception(error);
    } catch (const CloneServiceError &e) {
        using Kind = CloneServiceError::Kind;
        switch (e.kind()) {
        case Kind::contentTooShort:
            return pick(english, "Content must be at least 100 characters.", "内容至少需要 100 个字符。");
        case Kind::serverError:
            if (!e.message().isEmpty())
                return e.message();
            return pick(english, "Invalid response from server.", "服务器响应无效。");
        case Kind::invalidBaseURL:
            return pick(english, "Set a valid API base URL.", "请设置有效的 API 基础地址。");
        case Kind::unsupportedFile:
            return pick(english, "Unsupported or unreadable file.", "文件不支持或无法读取。");
        case Kind::invalidResponse:
            return pick(english, "Invalid response from server.", "服务器响应无效。");
        case Kind::missingLanguageStyle:
        case Kind::missingSystemPrompt:
            return pick(english, "System prompt not returned by server.", "服务器未返回系统提示词。");
        case Kind::scrapeTimeout:
            return pick(english, "Scrape timed out. Try again or use file/text instead.",
                        "爬取超时，请重试或使用文件/文本学习。");
        }
    } catch (const CloneFileError &e) {
        if (e.kind == CloneFileError::Kind::tooLarge)
            return pick(english, "The file is too large (more than 32 MiB).", "文件过大（超过 32 MiB）。");
        if (e.kind == CloneFileError::Kind::tooSlow)
            return pick(english, "The file took too long to read.", "文件读取时间过长。");
        if (e.kind == CloneFileError::Kind::abandoned)
            return pick(english, "The file was not read to the end.", "文件未读取完成。");
        return e.message;
    } catch (const PollinationsError &e) {
        return e.description();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return pick(english, "Invalid response from server.", "服务器响应无效。");
}

QCoro::Task<QString> ClonePageModel::readFileText(QString path, QPointer<QObject> page)
{
    const CloneFileReader::Result result = co_await CloneFileReading::read(std::move(path), std::move(page));
    switch (result.failure) {
    case CloneFileReader::Failure::none:
        break;
    case CloneFileReader::Failure::unsupported:
        throw CloneServiceError::unsupportedFile();
    case CloneFileReader::Failure::tooLarge:
        throw CloneFileError(CloneFileError::Kind::tooLarge, {});
    case CloneFileReader::Failure::unreadable:
        throw CloneFileError(CloneFileError::Kind::unreadable, result.readError);
    case CloneFileReader::Failure::tooSlow:
        throw CloneFileError(CloneFileError::Kind::tooSlow, {});
    case CloneFileReader::Failure::abandoned:
        throw CloneFileError(CloneFileError::Kind::abandoned, {});
    }
    co_return result.text;
}

void ClonePageModel::setMessages(QString status, QString error)
{
    m_statusMessage = std::move(status);
    m_errorMessage = std::move(error);
}

void ClonePageModel::learnFromLink()
{
    if (isLearning())
        return;
    const QString link = m_profileURLInput.trimmed();
    if (link.isEmpty()) {
        setMessages({}, pick(isEnglish(), "Enter a valid link.", "请输入有效链接。"));
        Q_EMIT stateChanged();
        return;
    }
    startLearning(CloneService::Source::profileURL(link), Target::link);
}

void ClonePageModel::learnFromFile()
{
    if (isLearning())
        return;
    if (m_selectedFile.isEmpty()) {
        setMessages({}, pick(isEnglish(), "Choose a file first.", "请先选择文件。"));
        Q_EMIT stateChanged();
        return;
    }
    startLearning(CloneService::Source::text({}), Target::file, m_selectedFile);
}

void ClonePageModel::startLearning(CloneService::Source source, Target target, QString filePath)
{
    setMessages({}, {});
    m_activeTarget = target;
    Q_EMIT stateChanged();
    auto run = std::make_shared<LearningRun>();
    run->service = m_context.cloneService;
    run->store = storage();
    run->page = this;
    run->reader = m_reader;
    run->filePath = std::move(filePath);
    run->source = std::move(source);
    run->english = isEnglish();
    run->finish = [](ClonePageModel *self, std::optional<CloneService::Profile> profile, std::exception_ptr error,
                     bool english) { self->finishRun(std::move(profile), error, english); };
    auto task = runLearning(run);
    Q_UNUSED(task);
}

void ClonePageModel::finishRun(std::optional<CloneService::Profile> profile, std::exception_ptr error,
                               bool english)
{
    if (profile)
        setMessages(pick(english, "Clone profile updated.", "克隆信息已更新。"), {});
    else
        setMessages({}, cloneErrorMessage(error, english));
    m_activeTarget.reset();
    Q_EMIT stateChanged();
}

void ClonePageModel::chooseFile()
{
    if (m_dialog) {
        m_dialog->raise();
        m_dialog->activateWindow();
        return;
    }
    auto *dialog = new QFileDialog(nullptr, texts().text("chooseFile"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilters(fileNameFilters());
    // Qt's own dialog reports local files only through filesSelected.
    connect(dialog, &QFileDialog::filesSelected, this, [this](const QStringList &files) {
        QList<QUrl> urls;
        for (const QString &file : files)
            urls.append(QUrl::fromLocalFile(file));
        handleFileImport(urls);
    });
    connect(this, &QObject::destroyed, dialog, &QFileDialog::close);
    m_dialog = dialog;
    dialog->open();
}

void ClonePageModel::handleFileImport(const QList<QUrl> &urls)
{
    if (urls.isEmpty()) {
        m_selectedFile.clear();
        m_selectedFileName.clear();
        setMessages({}, pick(isEnglish(), "Choose a file first.", "请先选择文件。"));
    } else {
        const QUrl &url = urls.first();
        m_selectedFile = url.isLocalFile() ? url.toLocalFile() : url.toString();
        m_selectedFileName = QFileInfo(m_selectedFile).fileName();
        setMessages({}, {});
    }
    Q_EMIT stateChanged();
}

void ClonePageModel::handleFileImportError(const QString &error)
{
    setMessages({}, error);
    Q_EMIT stateChanged();
}

void ClonePageModel::clearCloneProfile()
{
    if (StorageManager *store = storage()) {
        store->set(&AppSettings::cloneLanguageStyle, QString());
        store->set(&AppSettings::cloneSystemPrompt, QString());
        store->set(&AppSettings::cloneLanguageStyleUpdatedAt, std::optional<StoredDate>());
        store->saveSettings();
    }
    setMessages({}, {});
    Q_EMIT stateChanged();
}

} // namespace tessaryn
