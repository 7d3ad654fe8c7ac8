// The HTTP client's answer body decoder: any bytes a server sends must come
// back as JSON or as a JSON string, never as a crash or a runaway recursion.

#include "core/network/http_types.h"
#include "core/network/json_read.h"
#include "support/fuzz_support.h"


extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes = vxgo::fuzz::bytesOf(data, size);
    const std::optional<vxgo::Json> body = vxgo::decodeHttpBody(bytes);
    if (bytes.isEmpty() != !body.has_value()) vxgo::fuzz::fail("a body decoded to nothing, or nothing to a body");
    if (!body) return 0;
    // What callers do next with an answer: print it and read its members.
    const std::string text = body->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    (void)text;
    (void)vxgo::json_read::toText(*body);
    (void)vxgo::json_read::textOrNone(*body, "message");
    try {
        (void)vxgo::json_read::stringOrNone(*body, "code");
        (void)vxgo::json_read::requiredId(*body, "id");
    } catch (const vxgo::JsonTypeError&) {
    }
    return 0;
}
