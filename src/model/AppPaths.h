#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

class QSettings;

namespace tessaryn {

// Where Tessaryn keeps its files: the preferences (QSettings INI under
// $XDG_CONFIG_HOME/Tessaryn/) and the data folder ($XDG_DATA_HOME/Tessaryn/). Paths are
// read from the environment at each call so that tests can point them at temporary folders.
class AppPaths {
public:
    static QString configFolder();
    static QString preferencesFile();
    static QString dataFolder();

    // The preferences store; the file and its folder are private to the user. A file that
    // QSettings cannot parse is moved aside (see moveAside) and replaced by one holding what
    // could be read of it, before anything can be saved over it.
    static std::unique_ptr<QSettings> preferences();

    // Creates a folder (and its parents) readable only by the user. False on failure.
    static bool ensurePrivateFolder(const QString &path, QString *error = nullptr);

    // Atomic replace through QSaveFile; the file ends up 0600 and its folder 0700.
    static bool writeFileAtomically(const QString &path, const QByteArray &bytes,
                                    QString *error = nullptr);

    // Renames a file that could not be read to "<name>.<time stamp>.unreadable" beside it, so
    // that the next save cannot replace it. Returns the new path, or an empty text on failure.
    static QString moveAside(const QString &path);

    // Makes a preferences file written by QSettings private to the user (0600).
    static void restrictPreferencesFile();
};

} // namespace tessaryn
