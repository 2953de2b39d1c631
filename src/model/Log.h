#pragma once

#include <QString>

#include <functional>

namespace tessaryn {

// Diagnostics: single lines on standard output. Components prefix their tag themselves
// ("[Hotkey] ...") or use tagged(). Tests install a sink to capture lines instead.
class Log {
public:
    using Sink = std::function<void(const QString &line)>;

    static void line(const QString &text);
    static void tagged(const char *component, const QString &text);

    // Replaces the output; an empty sink restores standard output. Returns the previous sink.
    static Sink setSink(Sink sink);
};

} // namespace tessaryn
