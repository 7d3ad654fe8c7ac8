/*
 * Builds the scanner page's view model behind one exported function with C linkage, so its symbol
 * name is unmangled and can be looked up by text.
 */
#include "features/attendance/scanner/qr_scanner_factory.h"
#include "features/attendance/scanner/qr_scanner_view_model.h"

#include <QtGlobal>

extern "C" Q_DECL_EXPORT QObject* vxgo_create_qr_scanner(const vxgo::AttendanceScreensPtr& screens,
                                                          QObject* receiver,
                                                          const vxgo::ScannedHandler& onScanned) {
    auto* scanner = new vxgo::QrScannerViewModel(screens);
    // Without a receiver or a handler the scanner is still built, just not connected.
    if (receiver && onScanned) QObject::connect(scanner, &vxgo::QrScannerViewModel::scanned, receiver, onScanned);
    return scanner;
}

// The loader checks the entry point against its own declaration.
static_assert(std::is_same_v<decltype(&vxgo_create_qr_scanner), vxgo::CreateQrScannerFunction>);
