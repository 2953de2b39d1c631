#pragma once

class QQmlEngine;

namespace tessaryn {

// Prepares an engine for the Tessaryn QML modules: their resource import path, the Basic
// controls style (every control is restyled) and the fonts. Safe to call more than once.
void configureLookEngine(QQmlEngine &engine);

} // namespace tessaryn
