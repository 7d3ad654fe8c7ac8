#pragma once

#include "features/attendance/presentation/ui/attendance_screens.h"

#include <QString>

#include <functional>

class QObject;

namespace vxgo {

// The camera QR scanner lives in a library of its own, with the camera stack
// and the QR reader that only it needs, so that the program starts without
// them. The library has one entry point: it builds the view model of a new
// scanner page, whose first text read goes to `onScanned` for as long as
// `receiver` lives. The caller pushes the page and hands it the view model.
using ScannedHandler = std::function<void(const QString& text)>;
using CreateQrScannerFunction = QObject* (*)(const AttendanceScreensPtr& screens, QObject* receiver,
                                             const ScannedHandler& onScanned);
inline constexpr char kCreateQrScannerSymbol[] = "vxgo_create_qr_scanner";

}  // namespace vxgo
