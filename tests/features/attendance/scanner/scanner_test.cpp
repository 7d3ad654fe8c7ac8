// The QR scanner's page offscreen with real QML, fed by the scanner image
// file: when the file is read, what closing the page leaves running, the
// torch button, and which pictures the decoding path accepts.

#include "core/navigation/page_navigator.h"
#include "features/attendance/presentation/ui/attendance_screens.h"
#include "features/attendance/scanner/qr_frame_decoder.h"
#include "features/attendance/scanner/qr_scanner_view_model.h"
#include "support/test_support.h"

#include <QBuffer>
#include <QFile>
#include <QCameraDevice>
#include <QMediaDevices>
#include <QPainter>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>

#include <qrcodegen.hpp>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <ostream>
#include <thread>

// Sizes in failure messages as sizes, not bytes.
void PrintTo(const QSize& size, std::ostream* out) { *out << size.width() << " x " << size.height(); }

using namespace vxgo;
using namespace vxgo::test;

namespace {

const QString kCode = QStringLiteral("vorlantix://attendance/checkin?p=12&t=") + QString(64, QLatin1Char('a'));

// A QR code of the text, modules of `scale` pixels, in the middle of a white
// picture of `size` (when given, else just around the code).
QImage qrPicture(const QString& text, int scale = 6, QSize size = {}) {
    const auto code = qrcodegen::QrCode::encodeText(text.toUtf8().constData(), qrcodegen::QrCode::Ecc::MEDIUM);
    const int side = (code.getSize() + 8) * scale;
    if (size.isEmpty()) size = QSize(side, side);
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    const QPoint origin((size.width() - side) / 2 + 4 * scale, (size.height() - side) / 2 + 4 * scale);
    for (int y = 0; y < code.getSize(); ++y)
        for (int x = 0; x < code.getSize(); ++x)
            if (code.getModule(x, y))
                painter.fillRect(origin.x() + x * scale, origin.y() + y * scale, scale, scale, Qt::black);
    return image;
}

QByteArray encoded(const QImage& image, const char* format, int quality = -1) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format, quality)) << format;
    return bytes;
}

QObject* findItem(QQuickItem* item, const QString& name) {
    if (!item || !item->isVisible()) return nullptr;
    if (item->objectName() == name) return item;
    for (auto* child : item->childItems())
        if (auto* found = findItem(child, name)) return found;
    return nullptr;
}

// The window's page stack above a check-in page: a pushed scanner page is
// shown with real QML, and closing it deletes the page and then its view
// model, as the window does.
class ScannerWindow : public PageNavigator {
public:
    // The check-in page under the scanner's (a placeholder: only the
    // scanner's page is shown).
    QList<QPointer<QObject>> pages{nullptr};
    QPointer<QObject> viewModel;
    std::unique_ptr<QQmlApplicationEngine> engine;

    ~ScannerWindow() override {
        while (pages.size() > 1) pop();
    }
    void push(QObject* vm) override {
        pages << vm;
        viewModel = vm;
        engine = std::make_unique<QQmlApplicationEngine>();
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        // The file the view model names, as the window finds it.
        const QUrl page(QString::fromUtf8(
            vm->metaObject()->classInfo(vm->metaObject()->indexOfClassInfo("QmlPage")).value()));
        engine->setInitialProperties({{"viewModel", QVariant::fromValue(vm)}, {"pageFile", page}});
        engine->loadData(R"(
import QtQuick
import QtQuick.Controls
import Vxgo.Attendance
ApplicationWindow {
    id: win
    required property QtObject viewModel
    required property url pageFile
    // The pages take their font from the window, as in the program.
    font.family: "Inter"
    width: 360; height: 640; visible: true
    StackView { anchors.fill: parent; Component.onCompleted: push(Qt.createComponent(win.pageFile).createObject(this, {viewModel: win.viewModel})) }
}
)");
    }
    void pop() override {
        if (pages.size() <= 1) return;
        pages.removeLast();
        engine.reset();
        delete viewModel.data();
    }
    // Whether the scanner's page is gone and the check-in page on top.
    bool backOnCheckIn() const { return pages.size() == 1; }
    QObject* find(const char* name) const {
        if (!engine || engine->rootObjects().isEmpty()) return nullptr;
        auto* window = qobject_cast<QQuickWindow*>(engine->rootObjects().first());
        return findItem(window->contentItem(), QString::fromLatin1(name));
    }
};

struct ScannerPage : ::testing::Test {
    QTemporaryDir dir;
    ScannerWindow window;
    std::shared_ptr<AttendanceScreens> screens = std::make_shared<AttendanceScreens>();

    static void SetUpTestSuite() { QQuickStyle::setStyle(QStringLiteral("Material")); }
    void SetUp() override {
        screens->navigator = &window;
        screens->scannerImage = dir.filePath(QStringLiteral("scanner.bmp"));
    }
    QrScannerViewModel* open() {
        auto* vm = new QrScannerViewModel(screens);
        window.push(vm);
        return vm;
    }
    void TearDown() override {
        while (window.pages.size() > 1) window.pop();
        // Work of a closed page may still run on the pool; it ends on its own.
        EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(60'000));
    }
};

}  // namespace

TEST_F(ScannerPage, TheFileIsReadWhenItsTimeOrSizeChangesAndItsCodeThenReported) {
    // Two pictures of one size, so that their files are of one size too.
    const QImage code = qrPicture(kCode);
    QImage blank(code.size(), QImage::Format_RGB32);
    blank.fill(QColor("#5B6B7A"));
    ASSERT_TRUE(blank.save(screens->scannerImage, "BMP"));
    const QDateTime written = QFileInfo(screens->scannerImage).lastModified();

    auto* vm = open();
    QSignalSpy scanned(vm, &QrScannerViewModel::scanned);
    ASSERT_TRUE(waitUntil([&] { return vm->imageFileReads() == 1; }));
    // The picture reaches the page's video output, as camera frames do.
    ASSERT_TRUE(waitUntil([&] { return vm->videoSink() && vm->videoSink()->videoFrame().isValid(); }));
    EXPECT_EQ(vm->videoSink()->videoFrame().size(), blank.size());

    // The same bytes are not read again.
    int checks = vm->imageFileChecks();
    ASSERT_TRUE(waitUntil([&] { return vm->imageFileChecks() >= checks + 3; }));
    ASSERT_EQ(vm->imageFileReads(), 1);

    // Other contents behind the same time and size are not read either: the
    // stamp is what is compared, not the bytes. (They replace the file in one
    // step, so that no look finds the new contents with a new time.)
    const QString replacement = dir.filePath(QStringLiteral("replacement.bmp"));
    ASSERT_TRUE(code.save(replacement, "BMP"));
    {
        QFile file(replacement);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(written, QFileDevice::FileModificationTime));
    }
    ASSERT_EQ(QFileInfo(replacement).size(), QFileInfo(screens->scannerImage).size());
    ASSERT_EQ(::rename(QFile::encodeName(replacement).constData(),
                       QFile::encodeName(screens->scannerImage).constData()), 0);
    checks = vm->imageFileChecks();
    // (Had the new contents been read, their code would have closed the page.)
    const QPointer<QrScannerViewModel> stillOpen(vm);
    ASSERT_TRUE(waitUntil([&] { return !stillOpen || vm->imageFileChecks() >= checks + 3; }));
    ASSERT_EQ(scanned.count(), 0);
    EXPECT_EQ(vm->imageFileReads(), 1);

    // A new time: read, its code reported once, and the page closes.
    {
        QFile file(screens->scannerImage);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(written.addSecs(5), QFileDevice::FileModificationTime));
    }
    ASSERT_TRUE(waitUntil([&] { return scanned.count() > 0; }));
    EXPECT_EQ(scanned.count(), 1);
    EXPECT_EQ(scanned.first().first().toString(), kCode);
    EXPECT_TRUE(window.backOnCheckIn());
}

TEST_F(ScannerPage, ClosingWhileThePictureIsReadReturnsAtOnceAndItsOutcomeGoesNowhere) {
    // A named pipe holds the reading thread for as long as the test wants:
    // closing the page must not wait for it, and what the read gives once
    // the pipe is written must not reach the closed page's view model.
    const QByteArray picture = encoded(qrPicture(kCode, 40, QSize(3000, 3000)), "PNG");
    ASSERT_EQ(::mkfifo(QFile::encodeName(screens->scannerImage).constData(), 0600), 0);
    auto* vm = open();
    ASSERT_TRUE(waitUntil([&] { return window.find("qrScannerPage") != nullptr; }));

    // A writer may open the pipe only once a reader has.
    int fd = -1;
    ASSERT_TRUE(waitUntil([&] {
        fd = ::open(QFile::encodeName(screens->scannerImage).constData(), O_WRONLY | O_NONBLOCK);
        return fd >= 0;
    }));
    ASSERT_NE(::fcntl(fd, F_SETFL, 0), -1);
    EXPECT_EQ(vm->imageFileChecks(), 0);

    // A big picture with a code goes in once the page has closed, or after
    // a long while if closing waits for the reader (which would hang).
    std::promise<void> closed;
    auto writer = std::async(std::launch::async, [fd, &picture, closedYet = closed.get_future()] {
        const bool inTime = closedYet.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
        qsizetype written = 0;
        while (written < picture.size()) {
            const auto n = ::write(fd, picture.constData() + written, size_t(picture.size() - written));
            if (n <= 0) break;
            written += n;
        }
        ::close(fd);
        return inTime;
    });

    window.pop();
    closed.set_value();
    EXPECT_TRUE(writer.get()) << "closing the page waited for the picture being read";
    // The reader ends on its own; its outcome changes nothing.
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(60'000));
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(window.backOnCheckIn());
}

TEST_F(ScannerPage, WithoutATorchThereIsNoTorchButtonAndTogglingChangesNothing) {
    QImage blank(320, 240, QImage::Format_RGB32);
    blank.fill(Qt::gray);
    ASSERT_TRUE(blank.save(screens->scannerImage, "BMP"));
    std::vector<QString> sources{screens->scannerImage};
    // Without a camera the page says so; with one, whether it has a torch
    // depends on the machine.
    if (QMediaDevices::videoInputs().isEmpty()) sources.push_back(QString());

    for (const QString& source : sources) {
        SCOPED_TRACE(source.isEmpty() ? "no camera" : "image file");
        screens->scannerImage = source;
        auto* vm = open();
        ASSERT_TRUE(waitUntil([&] { return window.find("qrScannerPage") != nullptr; }));
        EXPECT_EQ(window.find("torchButton"), nullptr);
        EXPECT_FALSE(vm->torchAvailable());
        vm->toggleTorch();
        EXPECT_FALSE(vm->torchOn());
        EXPECT_EQ(window.find("torchButton"), nullptr);
        EXPECT_EQ(vm->status(),
                  source.isEmpty() ? QrScannerViewModel::Status::Unavailable : QrScannerViewModel::Status::Scanning);
        window.pop();
    }
}

TEST(ScannerPictures, CameraSizedPicturesAreReadAndOversizedOnesAreRefusedUnread) {
    // A PNG whose header declares 100,000 × 100,000 pixels, and no pixels.
    const QByteArray hugeHeader = QByteArray::fromHex(
        "89504e470d0a1a0a0000000d49484452000186a0000186a00806000000a8520bc80000000049454e44ae426082");
    // A real picture just above the limit, which JPEG's scaled decoding
    // would otherwise read.
    QImage huge(8200, 8000, QImage::Format_Grayscale8);
    huge.fill(200);
    struct Case {
        const char* name;
        QByteArray bytes;
        QSize size;  // of the picture read; empty when refused
        bool code;
    };
    const std::vector<Case> cases = {
        {"4000 x 3000 PNG", encoded(qrPicture(kCode, 30, QSize(4000, 3000)), "PNG"), QSize(4000, 3000), true},
        // A camera's 48 megapixels: read scaled to 12 within Qt's memory limit for one picture.
        {"8000 x 6000 JPEG", encoded(qrPicture(kCode, 60, QSize(8000, 6000)), "JPG", 90), QSize(4000, 3000), true},
        {"100000 x 100000 PNG header", hugeHeader, QSize(), false},
        {"8200 x 8000 JPEG", encoded(huge, "JPG", 50), QSize(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QBuffer buffer;
        buffer.setData(c.bytes);
        ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
        const QImage picture = readScannerPicture(&buffer);
        EXPECT_EQ(picture.isNull() ? QSize() : picture.size(), c.size);
        if (c.code) {
            EXPECT_EQ(decodeQrCodes(picture), QStringList{kCode});
        }
    }
}
