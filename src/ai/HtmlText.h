#pragma once

#include <QString>

namespace tessaryn {

// Plain text of an HTML page, read without loading anything the page references: no images,
// style sheets, scripts or frames are fetched, local or remote. Tags are dropped, the content
// of script, style, head, template, noscript, svg and similar elements is skipped, block
// elements and <br> end a line, runs of white space inside a line become one blank, and
// character references (named, decimal and hexadecimal) are decoded.
class HtmlText {
public:
    static QString toPlainText(const QString &html);
    // Decodes the character references of one piece of text ("&amp;" -> "&").
    static QString decodeEntities(QStringView text);
};

} // namespace tessaryn
