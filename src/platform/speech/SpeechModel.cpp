#include "platform/speech/SpeechModel.h"

#include <QDir>
#include <QFileInfo>

namespace tessaryn {

namespace {

QString firstFile(const QDir &dir, const QStringList &patterns)
{
    const QStringList names = dir.entryList(patterns, QDir::Files | QDir::Readable, QDir::Name);
    for (const QString &name : names) {
        if (!name.contains(QLatin1String("-phone.")))
            return dir.filePath(name);
    }
    return {};
}

QString acousticFolder(const QDir &dir)
{
    if (QFileInfo(dir.filePath(QStringLiteral("mdef"))).isFile())
        return dir.path();
    const QStringList subfolders = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &name : subfolders) {
        const QDir sub(dir.filePath(name));
        if (QFileInfo(sub.filePath(QStringLiteral("mdef"))).isFile())
            return sub.path();
    }
    return {};
}

} // namespace

std::optional<SpeechModel> SpeechModel::inFolder(const QString &folder, const QString &locale)
{
    const QDir dir(folder);
    if (!dir.exists())
        return std::nullopt;
    SpeechModel model;
    model.locale = locale;
    model.acousticModel = acousticFolder(dir);
    model.languageModel = firstFile(dir, {QStringLiteral("*.lm.bin"), QStringLiteral("*.lm"),
                                          QStringLiteral("*.lm.dmp"), QStringLiteral("*.lm.DMP")});
    model.dictionary = firstFile(dir, {QStringLiteral("*.dict")});
    if (model.acousticModel.isEmpty() || model.languageModel.isEmpty() || model.dictionary.isEmpty())
        return std::nullopt;
    return model;
}

QList<SpeechModel> SpeechModel::candidates(const QString &locale, const QStringList &roots)
{
    QStringList locales{locale};
    if (locale.compare(QLatin1String(fallbackLocale), Qt::CaseInsensitive) != 0)
        locales.append(QLatin1String(fallbackLocale));
    QList<SpeechModel> found;
    for (const QString &candidate : locales) {
        for (const QString &root : roots) {
            QStringList names{candidate};
            if (candidate.toLower() != candidate)
                names.append(candidate.toLower());
            for (const QString &name : names) {
                if (auto model = inFolder(QDir(root).filePath(name), candidate)) {
                    found.append(*model);
                    break; // one model a root and locale
                }
            }
        }
    }
    return found;
}

std::optional<SpeechModel> SpeechModel::find(const QString &locale, const QStringList &roots)
{
    const QList<SpeechModel> found = candidates(locale, roots);
    if (found.isEmpty())
        return std::nullopt;
    return found.first();
}

} // namespace tessaryn
