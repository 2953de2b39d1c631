#include "ai/HtmlText.h"

#include <gtest/gtest.h>

using namespace tessaryn;

TEST(HtmlText, ReadsPageTextOnly)
{
    struct Case {
        const char *name;
        const char *html;
        const char *expected;
    };
    const Case cases[] = {
        {"paragraphs become lines", "<p>One  two</p><p>three\n four</p>", "One two\nthree four"},
        {"br and headings end lines", "<h1>Title</h1>a<br>b<br/>c", "Title\na\nb\nc"},
        {"inline tags keep words together", "<b>bold</b> and <i>it</i>al<span>ic</span>",
         "bold and italic"},
        {"scripts, styles and the head are skipped",
         "<html><head><title>T</title><style>p{color:red}</style></head><body>"
         "<script>var a = '<p>no</p>';</script><p>yes</p><noscript>off</noscript></body></html>",
         "yes"},
        {"comments and doctype are skipped", "<!DOCTYPE html><!-- <p>hidden</p> --><p>seen</p>",
         "seen"},
        {"named and numeric entities", "&lt;a&gt; &amp; &quot;q&quot; &#39;s&#x27; &#20320;&eacute;",
         "<a> & \"q\" 's' 你é"},
        {"invalid code points become the replacement character", "x&#0;y&#xD800;z",
         "x\xEF\xBF\xBDy\xEF\xBF\xBDz"},
        {"quoted > inside attributes", "<a title=\"a > b\" href='x>y'>link</a>", "link"},
        {"a lone < stays text", "1 < 2 and 3<4", "1 < 2 and 3<4"},
        {"table cells are separated", "<table><tr><td>a</td><td>b</td></tr></table>", "a\tb"},
        {"an unclosed script drops the rest", "<p>a</p><script>b", "a"},
        {"unknown entities stay as written", "&bogus; &amp", "&bogus; &amp"},
        {"empty", "", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(HtmlText::toPlainText(QString::fromUtf8(c.html)), QString::fromUtf8(c.expected))
            << c.name;
}

TEST(HtmlText, PagesFullOfAmpersandsFinish)
{
    // Every "&" looks for its ";" only as far as a reference can reach. Searching the rest of
    // the page instead takes minutes on an input like this one.
    const int count = 4'000'000;
    const QString html = QString(count, u'&') + QStringLiteral("&amp;&lt;x") + QString(40, u'y') + u';';
    const QString text = HtmlText::toPlainText(html);
    ASSERT_EQ(text.size(), count + 2 + 1 + 40 + 1);
    EXPECT_TRUE(text.startsWith(u"&&&"));
    EXPECT_TRUE(text.endsWith(QStringLiteral("&<x") + QString(40, u'y') + u';'));
    EXPECT_EQ(HtmlText::decodeEntities(u"&thinsp;&12345678901;&eacute;"), QString::fromUtf8("\u2009&12345678901;é"));
}
