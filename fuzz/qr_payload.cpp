// The QR check-in payload: whatever a camera or an image file decodes is
// parsed, and only a complete check-in code gives a payload.

#include "features/attendance/domain/qr_check_in_payload.h"
#include "support/fuzz_support.h"


extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text = QString::fromUtf8(vxgo::fuzz::bytesOf(data, size));
    const auto payload = vxgo::QrCheckInPayload::tryParse(text);
    if (payload && (payload->checkInPointId.isEmpty() || payload->token.isEmpty()))
        vxgo::fuzz::fail("a check-in code with an empty point or token", text);
    return 0;
}
