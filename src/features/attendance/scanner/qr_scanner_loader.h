#pragma once

#include "features/attendance/scanner/qr_scanner_factory.h"

namespace vxgo {

// The view model of a new scanner page, from the scanner library, which is
// loaded (once for the process) the first time a scanner opens. Null when the
// library cannot be found or loaded, which only a broken installation causes.
QObject* createQrScanner(const AttendanceScreensPtr& screens, QObject* receiver, const ScannedHandler& onScanned);

}  // namespace vxgo
