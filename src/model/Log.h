#pragma once

#include <QLoggingCategory>
#include <QString>

#include <functional>

namespace tessaryn {

// Per-call diagnostics of the accessibility reads, off by default;
// QT_LOGGING_RULES="tessaryn.accessibility.debug=true" turns them on.
Q_DECLARE_LOGGING_CATEGORY(lcAccessibilityCalls)

// Diagnostics: single lines on standard output. Components prefix their tag themselves
// ("[Hotkey] ...") or use tagged(). Tests install a sink to capture lines instead.
class Log {
public:
    using Sink = std::function<void(const QString &line)>;

    static void line(const QString &text);
    static void tagged(const char *component, const QString &text);
    // Like tagged(), but only while the category's debug messages are enabled.
    static void debug(const QLoggingCategory &category, const char *component, const QString &text);

    // Replaces the output; an empty sink restores standard output. Returns the previous sink.
    static Sink setSink(Sink sink);
};

} // namespace tessaryn
