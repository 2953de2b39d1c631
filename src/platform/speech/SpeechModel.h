#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace tessaryn {

// The files of a pocketsphinx model: an acoustic model folder (the one holding "mdef"), a
// language model ("*.lm.bin", "*.lm" or "*.lm.dmp"; phone-loop models "*-phone.*" are not
// for dictation) and a pronunciation dictionary ("*.dict").
struct SpeechModel {
    static constexpr const char *fallbackLocale = "en-US";

    QString locale; // the locale the model serves
    QString acousticModel;
    QString languageModel;
    QString dictionary;

    // The model in a folder, when it holds a complete one.
    static std::optional<SpeechModel> inFolder(const QString &folder, const QString &locale);
    // The model for the locale: in "<root>/<locale>" (or the lower-case name pocketsphinx
    // uses, "<root>/zh-cn") of the first root that has one; else the en-US model, looked up
    // the same way.
    static std::optional<SpeechModel> find(const QString &locale, const QStringList &roots);
    // Every complete model find() looks at, in the order it looks: the first is find()'s.
    static QList<SpeechModel> candidates(const QString &locale, const QStringList &roots);
};

} // namespace tessaryn
