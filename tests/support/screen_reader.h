#pragma once

// What a real screen reader (Orca, started by with-screen-reader.sh) said
// while a test drove the window: its debug log's "SPEECH OUTPUT" lines.

#include "support/test_support.h"

#include <QElapsedTimer>
#include <QFile>
#include <QWindow>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QStringList>

#include <chrono>

namespace vxgo::test {

class ScreenReader {
public:
    // Why no screen reader listens (the test then skips); empty when one does.
    static QString unavailable() {
        if (qEnvironmentVariableIsSet("VXGO_SCREEN_READER_UNAVAILABLE"))
            return qEnvironmentVariable("VXGO_SCREEN_READER_UNAVAILABLE");
        if (qEnvironmentVariableIsEmpty("VXGO_SCREEN_READER_LOG"))
            return QStringLiteral("not run under tests/support/with-screen-reader.sh (ctest runs it so)");
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            return QStringLiteral("the window is not on an X display (platform %1)").arg(QGuiApplication::platformName());
        return {};
    }

    // Everything said so far, one utterance a line. The log grows by
    // megabytes: each call reads only what was added since the last.
    static QStringList spoken() {
        static QString path;
        static qint64 read = 0;
        static QStringList said;
        const QString now = qEnvironmentVariable("VXGO_SCREEN_READER_LOG");
        if (now != path) {
            path = now;
            read = 0;
            said.clear();
        }
        QFile log(path);
        if (!log.open(QIODevice::ReadOnly) || !log.seek(read)) return said;
        const QByteArray added = log.readAll();
        const qsizetype end = added.lastIndexOf('\n');
        if (end < 0) return said;
        read += end + 1;
        static const QRegularExpression line(QStringLiteral("SPEECH OUTPUT: '(.*)'"));
        for (const QByteArray& l : added.left(end).split('\n')) {
            if (!l.contains("SPEECH OUTPUT")) continue;
            const auto match = line.match(QString::fromUtf8(l));
            if (match.hasMatch()) said << match.captured(1);
        }
        return said;
    }

    // Waits until an utterance since `from` (a count of utterances) holds
    // `text`; Orca speaks it with the role around it ("alert ...").
    static bool waitForSpeech(const QString& text, qsizetype from = 0,
                              std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
        return waitUntil(
            [&] {
                const QStringList said = spoken();
                for (qsizetype i = from; i < said.size(); ++i)
                    if (said[i].contains(text)) return true;
                return false;
            },
            timeout);
    }

    // The window active on the display, as a person's would be: Orca
    // follows the focus of the active window only.
    static bool activate(QQuickWindow* window) {
        window->requestActivate();
        return waitUntil([&] { return window->isActive(); }, std::chrono::seconds(20));
    }

    // Activates the window and waits until Orca has taken it as the active
    // one: it then speaks an utterance starting with `spokenAs` ("frame" for
    // a window without a title). An activation that reached the window
    // before its accessibility bridge was up is lost, and Orca then drops
    // every focus change of the window: so the focus goes to a window of
    // no accessibility of its own and back, until Orca has heard it.
    static bool activateUntilSpoken(QQuickWindow* window, const QString& spokenAs,
                                    std::chrono::milliseconds timeout = std::chrono::minutes(2)) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < timeout.count()) {
            const qsizetype from = spoken().size();
            if (!activate(window)) return false;
            const bool heard = waitUntil(
                [&] {
                    const QStringList said = spoken();
                    for (qsizetype i = from; i < said.size(); ++i)
                        if (said[i].startsWith(spokenAs)) return true;
                    return false;
                },
                std::chrono::seconds(20));
            if (heard) return true;
            QWindow other;
            other.resize(16, 16);
            other.show();
            other.requestActivate();
            waitUntil([&] { return other.isActive(); }, std::chrono::seconds(10));
        }
        return false;
    }
};

}  // namespace vxgo::test
