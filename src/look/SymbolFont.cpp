#include "look/SymbolFont.h"

#include "look/Symbols.h"

namespace tessaryn {

QString SymbolFont::family() const
{
    return Symbols::fontFamily();
}

QString SymbolFont::glyph(const QString &symbolName) const
{
    return Symbols::glyph(symbolName);
}

} // namespace tessaryn
