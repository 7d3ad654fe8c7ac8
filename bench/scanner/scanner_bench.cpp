// The QR scanner's page on screen, fed by a 4000 × 3000 JPEG through the
// scanner image setting (a camera-sized photograph): the window thread's
// longest event-loop stall (gap between two 1 ms ticks) while the page opens
// and shows the picture, scans it for two seconds, and closes while a
// changed file is being read and decoded; while it closes the moment the
// picture is first shown; and on a picture with a code, until the page
// closes itself with the text. Also how long closing the page takes on the
// window thread.
//
//   QT_QPA_PLATFORM=offscreen scanner_bench [rounds=3]

#include "core/navigation/page_navigator.h"
#include "features/attendance/presentation/ui/attendance_screens.h"
#include "features/attendance/scanner/qr_scanner_view_model.h"
#include "../support/stall_probe.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <QVideoSink>

#include <qrcodegen.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

using namespace vxgo;
using vxgo::bench::StallProbe;

namespace {

const QString kCode = QStringLiteral("vorlantix://attendance/checkin?p=12&t=") + QString(64, QLatin1Char('a'));

// A photograph-like 4000 × 3000 picture (shapes of many colours, which JPEG
// does not compress away), with the code in the middle when given.
QByteArray photograph(const QString& code) {
    QImage image(4000, 3000, QImage::Format_RGB32);
    image.fill(QColor(120, 130, 140));
    QPainter painter(&image);
    QRandomGenerator random(7);
    for (int i = 0; i < 4000; ++i)
        painter.fillRect(random.bounded(4000), random.bounded(3000), 20 + random.bounded(120), 20 + random.bounded(120),
                         QColor::fromRgb(random.generate()));
    if (!code.isEmpty()) {
        const auto qr = qrcodegen::QrCode::encodeText(code.toUtf8().constData(), qrcodegen::QrCode::Ecc::MEDIUM);
        const int scale = 16, side = (qr.getSize() + 8) * scale;
        const QPoint origin((4000 - side) / 2, (3000 - side) / 2);
        painter.fillRect(QRect(origin, QSize(side, side)), Qt::white);
        for (int y = 0; y < qr.getSize(); ++y)
            for (int x = 0; x < qr.getSize(); ++x)
                if (qr.getModule(x, y))
                    painter.fillRect(origin.x() + (x + 4) * scale, origin.y() + (y + 4) * scale, scale, scale, Qt::black);
    }
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 90);
    return bytes;
}

void write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) std::abort();
}

// The window's page stack for the scanner page: closing it deletes the page,
// then its view model, as the window does; how long that took is kept.
class Window : public PageNavigator {
public:
    std::unique_ptr<QQmlApplicationEngine> engine;
    QPointer<QObject> viewModel;
    double lastCloseMs = 0;

    void push(QObject* vm) override {
        viewModel = vm;
        engine = std::make_unique<QQmlApplicationEngine>();
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        // The page file the scanner's view model names, as the window reads it.
        const QMetaObject* type = vm->metaObject();
        const QString page = QString::fromUtf8(type->classInfo(type->indexOfClassInfo("QmlPage")).value());
        engine->setInitialProperties({{"viewModel", QVariant::fromValue(vm)}, {"pageFile", page}});
        engine->loadData(R"(
import QtQuick
import QtQuick.Controls
import Vxgo.Attendance
ApplicationWindow {
    id: win
    required property QtObject viewModel
    required property string pageFile
    width: 420; height: 760; visible: true
    StackView { anchors.fill: parent; Component.onCompleted: push(Qt.createComponent(win.pageFile).createObject(this, {viewModel: win.viewModel})) }
}
)");
        if (engine->rootObjects().isEmpty()) std::abort();
    }
    void pop() override {
        QElapsedTimer t;
        t.start();
        engine.reset();
        delete viewModel.data();
        lastCloseMs = t.nsecsElapsed() / 1e6;
    }
    bool open() const { return !viewModel.isNull(); }
};

// Runs the event loop until `done` holds, for at most 60 s.
bool spinUntil(const std::function<bool()>& done) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > 60'000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

void spinFor(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double maximum(const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); }

}  // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND")) qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;

    QTemporaryDir dir;
    const QByteArray plain = photograph(QString());
    const QByteArray withCode = photograph(kCode);
    Window window;
    auto screens = std::make_shared<AttendanceScreens>();
    screens->scannerImage = dir.filePath(QStringLiteral("scanner.jpg"));
    screens->navigator = &window;

    std::vector<double> shownMs, openStalls, scanStalls, closeStalls, closeMs, firstCloseMs, firstCloseStalls, readMs,
        readStalls;
    StallProbe probe;
    // Opens the page on the picture without a code until it is shown.
    auto openOnPlainPicture = [&]() -> bool {
        write(screens->scannerImage, plain);
        QElapsedTimer t;
        t.start();
        auto* vm = new QrScannerViewModel(screens);
        window.push(vm);
        if (!spinUntil([&] { return vm->videoSink() && vm->videoSink()->videoFrame().isValid(); })) {
            std::fprintf(stderr, "the picture was never shown\n");
            return false;
        }
        shownMs.push_back(t.nsecsElapsed() / 1e6);
        return true;
    };
    for (int round = 0; round < rounds; ++round) {
        // Open and show a picture without a code, scan it for 2 s, then close
        // while a changed file is read and decoded.
        probe.start();
        if (!openOnPlainPicture()) return 1;
        spinFor(100);  // the frames after the picture arrives
        openStalls.push_back(probe.stopMs());

        probe.start();
        spinFor(2000);
        scanStalls.push_back(probe.stopMs());

        probe.start();
        write(screens->scannerImage, plain);
        spinFor(400);
        window.pop();
        closeMs.push_back(window.lastCloseMs);
        spinFor(300);
        closeStalls.push_back(probe.stopMs());
        // Whatever a closed page left running ends before the next round.
        QThreadPool::globalInstance()->waitForDone();

        // Closed the moment the picture is first shown, when the picture
        // is handed to the decoder if that comes after showing it.
        if (!openOnPlainPicture()) return 1;
        probe.start();
        window.pop();
        firstCloseMs.push_back(window.lastCloseMs);
        spinFor(300);
        firstCloseStalls.push_back(probe.stopMs());
        QThreadPool::globalInstance()->waitForDone();

        // A picture with a code: open until the page closes itself.
        write(screens->scannerImage, withCode);
        probe.start();
        QElapsedTimer t;
        t.start();
        window.push(new QrScannerViewModel(screens));
        if (!spinUntil([&] { return !window.open(); })) {
            std::fprintf(stderr, "the code was never read\n");
            return 1;
        }
        readMs.push_back(t.nsecsElapsed() / 1e6);
        spinFor(200);
        readStalls.push_back(probe.stopMs());
        QThreadPool::globalInstance()->waitForDone();
    }

    std::printf("QR scanner on a 4000 x 3000 JPEG (%lld KB), %d rounds, median / max\n",
                (long long)(plain.size() / 1024), rounds);
    std::printf("  open to picture shown                         : %8.1f / %8.1f ms\n", median(shownMs),
                maximum(shownMs));
    std::printf("  open to code read and page closed             : %8.1f / %8.1f ms\n", median(readMs),
                maximum(readMs));
    std::printf("  longest event-loop stall (target < 16 ms):\n");
    std::printf("    opening until the picture is shown          : %8.1f / %8.1f ms (includes loading the page)\n",
                median(openStalls), maximum(openStalls));
    std::printf("    scanning an unchanged picture for 2 s       : %8.1f / %8.1f ms\n", median(scanStalls),
                maximum(scanStalls));
    std::printf("    the file changes, the page closes 0.4 s later: %8.1f / %8.1f ms\n", median(closeStalls),
                maximum(closeStalls));
    std::printf("    closing as the picture is first shown       : %8.1f / %8.1f ms\n", median(firstCloseStalls),
                maximum(firstCloseStalls));
    std::printf("    a picture with a code, open to closed       : %8.1f / %8.1f ms\n", median(readStalls),
                maximum(readStalls));
    std::printf("  closing the page (page and view model deleted):\n");
    std::printf("    0.4 s after the file changed                : %8.1f / %8.1f ms\n", median(closeMs),
                maximum(closeMs));
    std::printf("    as the picture is first shown               : %8.1f / %8.1f ms\n", median(firstCloseMs),
                maximum(firstCloseMs));
    return 0;
}
