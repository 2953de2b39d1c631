#pragma once

#include "ai/CloneService.h"
#include "dashboard/DashboardContext.h"
#include "dashboard/SettingsObserver.h"

#include <QDateTime>
#include <QQmlEngine>
#include <QStringList>
#include <QPointer>
#include <QUrl>

#include <exception>
#include <functional>

class QFileDialog;

namespace tessaryn {

// The Clone tab: learns a clone profile from a link or a file, shows the stored profile with
// the time it was learned, and clears it. A learning run outlives the page: it still stores
// the profile it learns, while its messages reach only the page that started it.
class ClonePageModel : public SettingsObserver {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the dashboard when the Clone tab is shown")
    Q_PROPERTY(QString profileURLInput READ profileURLInput WRITE setProfileURLInput NOTIFY profileURLInputChanged)
    Q_PROPERTY(QString selectedFileName READ selectedFileName NOTIFY stateChanged)
    Q_PROPERTY(bool hasSelectedFile READ hasSelectedFile NOTIFY stateChanged)
    Q_PROPERTY(bool isLearning READ isLearning NOTIFY stateChanged)
    Q_PROPERTY(bool learningFromLink READ learningFromLink NOTIFY stateChanged)
    Q_PROPERTY(bool learningFromFile READ learningFromFile NOTIFY stateChanged)
    Q_PROPERTY(QString statusMessage READ statusMessage NOTIFY stateChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY stateChanged)
    Q_PROPERTY(QString shownSystemPrompt READ shownSystemPrompt NOTIFY profileChanged)
    Q_PROPERTY(QString shownLanguageStyle READ shownLanguageStyle NOTIFY profileChanged)
    Q_PROPERTY(bool hasProfile READ hasProfile NOTIFY profileChanged)
    Q_PROPERTY(QString updatedLine READ updatedLine NOTIFY profileChanged)
    Q_PROPERTY(QStringList fileNameFilters READ fileNameFilters CONSTANT)
public:
    enum class Target { link, file };

    // Reads a chosen file's text away from the main thread; the page going away abandons the
    // reading. Tests give their own.
    using TextReader = std::function<QCoro::Task<QString>(QString path, QPointer<QObject> page)>;

    ClonePageModel(const DashboardContext &context, QObject *parent = nullptr);
    ~ClonePageModel() override;

    QString profileURLInput() const { return m_profileURLInput; }
    void setProfileURLInput(const QString &text);
    QString selectedFileName() const { return m_selectedFileName; }
    bool hasSelectedFile() const { return !m_selectedFile.isEmpty(); }
    bool isLearning() const { return m_activeTarget.has_value(); }
    bool learningFromLink() const { return m_activeTarget == Target::link; }
    bool learningFromFile() const { return m_activeTarget == Target::file; }
    QString statusMessage() const { return m_statusMessage; }
    QString errorMessage() const { return m_errorMessage; }
    QString shownSystemPrompt() const;
    QString shownLanguageStyle() const;
    bool hasProfile() const;
    // "Updated: <date>" while a learning time is stored, else empty.
    QString updatedLine() const;
    QStringList fileNameFilters() const;

    // Opens Qt's file dialog for one file; a cancelled dialog changes nothing.
    Q_INVOKABLE void chooseFile();
    Q_INVOKABLE void learnFromLink();
    Q_INVOKABLE void learnFromFile();
    // The file chooser's answer: the chosen files (possibly none), or an error text.
    Q_INVOKABLE void handleFileImport(const QList<QUrl> &urls);
    void handleFileImportError(const QString &error);
    Q_INVOKABLE void clearCloneProfile();

    // The message shown for a failure of a run.
    static QString cloneErrorMessage(const std::exception_ptr &error, bool english);
    static QString formattedUpdateDate(const QDateTime &date, bool english);

    void setTextReader(TextReader reader) { m_reader = std::move(reader); }
    // The default reader: CloneFileReader in the document helper's process.
    static QCoro::Task<QString> readFileText(QString path, QPointer<QObject> page);

Q_SIGNALS:
    void profileURLInputChanged();
    void stateChanged();
    void profileChanged();

protected:
    void refresh() override;

private:
    // A run from a link, or (with a file path) from the file's text.
    void startLearning(CloneService::Source source, Target target, QString filePath = {});
    void finishRun(std::optional<CloneService::Profile> profile, std::exception_ptr error, bool english);
    void setMessages(QString status, QString error);

    DashboardContext m_context;
    QString m_profileURLInput;
    QString m_selectedFile;
    QString m_selectedFileName;
    std::optional<Target> m_activeTarget;
    QString m_statusMessage;
    QString m_errorMessage;
    TextReader m_reader;
    QPointer<QFileDialog> m_dialog;
};

} // namespace tessaryn
