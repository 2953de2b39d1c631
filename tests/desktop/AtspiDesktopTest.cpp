#include "DesktopFixture.h"
#include "RealDesktop.h"
#include "platform/atspi/AtspiAccessibility.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace tessaryn;
using tessaryn::test::DesktopFixture;
using tessaryn::test::connectedBackend;
using tessaryn::test::waitForFocusedField;

namespace {

QString windowTitle(AtspiAccessibility &a11y)
{
    const auto app = QCoro::waitFor(a11y.focusedApplication());
    if (!app)
        return QStringLiteral("<no application>");
    const auto window = QCoro::waitFor(a11y.focusedWindow(*app));
    if (!window)
        return QStringLiteral("<no window>");
    const auto title = QCoro::waitFor(a11y.title(*window));
    return title ? *title : QStringLiteral("<no title>");
}

struct ReadCase {
    DesktopFixture::Kind kind;
    QStringList arguments;
    QString text;
    TextRange selection;   // UTF-16
    QString selected;
    QString title;
};

} // namespace

// Reads of the focused field in both toolkits; the GTK text counts code points, so the emoji
// checks the conversion to UTF-16 units.
TEST(AtspiDesktop, ReadsValueSelectionBoundsAndTitleOfTheFocusedField)
{
    const QString sample = QStringLiteral("héllo 🙂 end");
    const std::vector<ReadCase> cases = {
        {DesktopFixture::Kind::gtk, {"--caption", "GTK Read", "--entry", sample, "--select", "6", "7"},
         sample, {6, 2}, QStringLiteral("🙂"), "GTK Read"},
        {DesktopFixture::Kind::gtk,
         {"--caption", "GTK View", "--view", "one\ntwo 🙂\nthree", "--focus", "view", "--select", "10", "15"},
         "one\ntwo 🙂\nthree", {11, 5}, QStringLiteral("three"), "GTK View"},
        {DesktopFixture::Kind::qt, {"--caption", "Qt Read", "--line", sample, "--select", "6", "8"},
         sample, {6, 2}, QStringLiteral("🙂"), "Qt Read"},
    };
    auto a11y = connectedBackend();
    ASSERT_TRUE(a11y);
    EXPECT_TRUE(a11y->isTrusted());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        auto fixture = DesktopFixture::start(c.kind, c.arguments);
        ASSERT_TRUE(fixture);
        const auto field = waitForFocusedField(*a11y, c.text);
        ASSERT_TRUE(field);

        const auto range = QCoro::waitFor(a11y->selectedTextRange(*field));
        ASSERT_TRUE(range);
        EXPECT_EQ(*range, c.selection);
        EXPECT_EQ(*QCoro::waitFor(a11y->selectedText(*field)), c.selected);
        EXPECT_EQ(*QCoro::waitFor(a11y->numberOfCharacters(*field)), c.text.size());
        EXPECT_EQ(*QCoro::waitFor(a11y->stringForRange(*field, c.selection)), c.selected);
        EXPECT_EQ(windowTitle(*a11y), c.title);

        const auto app = QCoro::waitFor(a11y->applicationForProcess(fixture->pid()));
        ASSERT_TRUE(app);
        EXPECT_EQ(app->service, field->service);

        // The selection's bounds lie inside the field's frame, in screen coordinates.
        const auto frame = QCoro::waitFor(a11y->frame(*field));
        ASSERT_TRUE(frame);
        EXPECT_GT(frame->width(), 0);
        const auto bounds = QCoro::waitFor(a11y->boundsForRange(*field, *range));
        ASSERT_TRUE(bounds);
        EXPECT_GT(bounds->width(), 0);
        EXPECT_TRUE(frame->adjusted(-1, -1, 1, 1).contains(bounds->center()))
            << "bounds " << bounds->x() << "," << bounds->y() << " frame " << frame->x() << "," << frame->y();
    }
}

// Replacing the selection changes the field (seen by the application itself), leaves the
// caret after the new text and reads back.
TEST(AtspiDesktop, ReplacesTheSelectionAndReadsItBack)
{
    struct Case {
        DesktopFixture::Kind kind;
        QStringList arguments;
        QString widget;
        QString before;
        QString after;
    };
    const std::vector<Case> cases = {
        {DesktopFixture::Kind::gtk, {"--entry", "hello 🙂 world", "--select", "8", "13"}, "entry",
         "hello 🙂 world", "hello 🙂 thére"},
        {DesktopFixture::Kind::gtk, {"--view", "line one\nline two", "--focus", "view", "--select", "9", "13"},
         "view", "line one\nline two", "line one\nthére two"},
        {DesktopFixture::Kind::qt, {"--line", "hello 🙂 world", "--select", "9", "14"}, "line",
         "hello 🙂 world", "hello 🙂 thére"},
    };
    auto a11y = connectedBackend();
    ASSERT_TRUE(a11y);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.widget.toStdString());
        auto fixture = DesktopFixture::start(c.kind, c.arguments);
        ASSERT_TRUE(fixture);
        const auto field = waitForFocusedField(*a11y, c.before);
        ASSERT_TRUE(field);
        EXPECT_EQ(QCoro::waitFor(a11y->setSelectedText(*field, QStringLiteral("thére"))),
                  AccessibilityError::success);
        EXPECT_TRUE(fixture->waitForState([&](const QJsonObject &s) { return s.value(c.widget) == c.after; }))
            << fixture->text(c.widget).toStdString();
        EXPECT_EQ(*QCoro::waitFor(a11y->value(*field)), c.after);
    }
}

// Selecting a range (or putting the caret) in both toolkits, from a selection and from a bare
// caret; the emoji before the range checks the conversion to the application's unit. The
// fixture reports its selection in its own unit (GTK: code points, Qt: UTF-16).
TEST(AtspiDesktop, SelectsARangeOrPutsTheCaret)
{
    struct Case {
        DesktopFixture::Kind kind;
        QStringList initial;   // --select of the fixture, in its own unit
        TextRange range;       // UTF-16
        QJsonArray reported;   // the fixture's selection afterwards
    };
    const QString text = QStringLiteral("x 🙂 pick me");
    const std::vector<Case> cases = {
        {DesktopFixture::Kind::gtk, {"0", "1"}, {5, 4}, {4, 8}},
        {DesktopFixture::Kind::gtk, {"11", "11"}, {5, 4}, {4, 8}},
        {DesktopFixture::Kind::gtk, {"0", "6"}, {4, 0}, {3, 3}},
        {DesktopFixture::Kind::qt, {"0", "1"}, {5, 4}, {5, 9}},
        {DesktopFixture::Kind::qt, {"12", "12"}, {5, 4}, {5, 9}},
        {DesktopFixture::Kind::qt, {"0", "7"}, {4, 0}, {4, 4}},
    };
    auto a11y = connectedBackend();
    ASSERT_TRUE(a11y);
    for (const auto &c : cases) {
        const bool gtk = c.kind == DesktopFixture::Kind::gtk;
        SCOPED_TRACE((gtk ? "gtk " : "qt ") + c.initial.join(' ').toStdString() + " -> "
                     + std::to_string(c.range.location) + "+" + std::to_string(c.range.length));
        auto fixture = DesktopFixture::start(c.kind, QStringList{gtk ? "--entry" : "--line", text, "--select"} + c.initial);
        ASSERT_TRUE(fixture);
        const auto field = waitForFocusedField(*a11y, text);
        ASSERT_TRUE(field);
        EXPECT_EQ(QCoro::waitFor(a11y->setSelectedTextRange(*field, c.range)), AccessibilityError::success);
        const QString key = gtk ? "entrySelection" : "lineSelection";
        EXPECT_TRUE(fixture->waitForState([&](const QJsonObject &s) { return s.value(key).toArray() == c.reported; }))
            << QJsonDocument(fixture->state()).toJson(QJsonDocument::Compact).toStdString();
        EXPECT_EQ(*QCoro::waitFor(a11y->selectedTextRange(*field)), c.range);
        EXPECT_EQ(fixture->text(gtk ? "entry" : "line"), text);
    }
}

// Focus follows the focus events between applications, and an element that lost focus is
// not taken for the focused one.
TEST(AtspiDesktop, TracksFocusAcrossApplications)
{
    auto a11y = connectedBackend();
    ASSERT_TRUE(a11y);
    auto first = DesktopFixture::start(DesktopFixture::Kind::gtk, {"--entry", "first"});
    ASSERT_TRUE(first);
    ASSERT_TRUE(waitForFocusedField(*a11y, QStringLiteral("first")));
    auto second = DesktopFixture::start(DesktopFixture::Kind::qt, {"--line", "second"});
    ASSERT_TRUE(second);
    ASSERT_TRUE(waitForFocusedField(*a11y, QStringLiteral("second")));
    ASSERT_TRUE(first->activate());
    EXPECT_TRUE(waitForFocusedField(*a11y, QStringLiteral("first")));
}

// A backend started while an application already has focus finds it without any event.
TEST(AtspiDesktop, FindsTheFocusThatExistedBeforeStart)
{
    auto fixture = DesktopFixture::start(DesktopFixture::Kind::gtk, {"--entry", "already focused"});
    ASSERT_TRUE(fixture);
    // Let the application appear on the bus before the backend looks.
    AtspiAccessibility probe;
    ASSERT_TRUE(QCoro::waitFor(probe.start()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QCoro::waitFor(probe.applicationForProcess(fixture->pid())).hasValue(); }, 5000));

    auto a11y = connectedBackend();
    ASSERT_TRUE(a11y);
    const auto focus = QCoro::waitFor(a11y->focusedElement());
    ASSERT_TRUE(focus);
    EXPECT_EQ(*QCoro::waitFor(a11y->value(*focus)), QStringLiteral("already focused"));
}

// A stopped application costs one time-out per call at most, the event loop keeps running
// meanwhile, and once two calls in a row went unanswered further calls to it fail at once
// until it answers again.
TEST(AtspiDesktop, HungApplicationDoesNotBlock)
{
    AtspiTimings timings;
    timings.callTimeoutMs = 200;
    timings.hungBackoffMs = 5000;
    auto a11y = connectedBackend(timings);
    ASSERT_TRUE(a11y);
    auto fixture = DesktopFixture::start(DesktopFixture::Kind::gtk, {"--entry", "frozen"});
    ASSERT_TRUE(fixture);
    const auto field = waitForFocusedField(*a11y, QStringLiteral("frozen"));
    ASSERT_TRUE(field);

    fixture->suspend();
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(10);
    QElapsedTimer clock;
    clock.start();
    const auto value = QCoro::waitFor(a11y->value(*field));
    const qint64 first = clock.elapsed();
    EXPECT_EQ(value.error, AccessibilityError::cannotComplete);
    EXPECT_GT(ticks, 0) << "the event loop did not run during the call";
    // Generous bounds: a blocking client would take the D-Bus default of 25 s.
    EXPECT_LT(first, 2000);
    const auto again = QCoro::waitFor(a11y->numberOfCharacters(*field));
    EXPECT_EQ(again.error, AccessibilityError::cannotComplete);
    clock.restart();
    const auto range = QCoro::waitFor(a11y->selectedTextRange(*field));
    EXPECT_EQ(range.error, AccessibilityError::cannotComplete);
    EXPECT_LT(clock.elapsed(), 100);
    fixture->resume();
}

// An application that misses one answer (a loaded machine) is asked again at once: the next
// read after it answers again is not refused.
TEST(AtspiDesktop, OneLateAnswerIsNotTakenForAHang)
{
    AtspiTimings timings;
    timings.callTimeoutMs = 200;
    timings.hungBackoffMs = 60000;
    auto a11y = connectedBackend(timings);
    ASSERT_TRUE(a11y);
    auto fixture = DesktopFixture::start(DesktopFixture::Kind::gtk, {"--entry", "slow"});
    ASSERT_TRUE(fixture);
    const auto field = waitForFocusedField(*a11y, QStringLiteral("slow"));
    ASSERT_TRUE(field);

    fixture->suspend();
    EXPECT_EQ(QCoro::waitFor(a11y->value(*field)).error, AccessibilityError::cannotComplete);
    fixture->resume();
    const auto value = QCoro::waitFor(a11y->value(*field));
    ASSERT_TRUE(value.hasValue()) << int(value.error);
    EXPECT_EQ(*value, QStringLiteral("slow"));
}
