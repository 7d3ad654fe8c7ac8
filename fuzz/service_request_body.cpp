// The service's readers of request bodies: the JSON object every API body
// must be, the member readers, the position, and the check-in and
// check-out bodies. Each either gives a value that keeps its promises or
// refuses with a 4xx ApiError; any other exception ends the run.
//
// Input: the request body. In the replay of the checked-in corpus, each
// body is also posted to the check-in and check-out routes of a real
// service, which must answer every one of them without a 5xx.

#include "crypto.h"
#include "http_common.h"
#include "iso_time.h"
#include "request_bodies.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#ifdef VXGO_FUZZ_REPLAY
#include "service.h"

#include <filesystem>
#include <memory>
#endif

namespace {

using namespace vxgo::service;
using json = nlohmann::json;

[[noreturn]] void broken(const char* what, std::string_view detail) {
    std::fprintf(stderr, "broken promise: %s: %.*s\n", what, static_cast<int>(detail.size()), detail.data());
    std::abort();
}

// Runs one reader; a refusal must be a client error with a message.
template <class Read>
void refusal_or(std::string_view body, Read&& read) {
    try {
        read();
    } catch (const ApiError& e) {
        if (e.status < 400 || e.status > 499 || e.message.empty()) broken("a refusal that is no client error", body);
    }
}

void check_location(const std::optional<GeoPoint>& p, std::string_view body) {
    if (p && (!std::isfinite(p->lat) || !std::isfinite(p->lng) || std::fabs(p->lat) > 90 || std::fabs(p->lng) > 180))
        broken("a position off the globe", body);
}

void check_time(UnixMs ms, std::string_view body) {
    if (ms < -62167219200000 - 86400000LL || ms > 253402300799999 + 86400000LL) broken("a moment out of the years read", body);
}

#ifdef VXGO_FUZZ_REPLAY
// A service of the process's own, on free loopback ports in a scratch
// directory, with a signed-in worker.
struct LiveService {
    std::filesystem::path dir;
    std::unique_ptr<Service> service;
    std::string token;

    LiveService() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vxgo-fuzz-service-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) broken("no scratch directory", pattern);
        dir = pattern;
        Config config;
        config.port = 0;
        config.data_dir = dir / "data";
        config.pbkdf2_iterations = 1000;
        service = std::make_unique<Service>(config);
        service->start();
        const auto answer = client().Post("/api/v1/platform-administration/auth/login",
                                          R"({"username":"ana","password":"demo1234"})", "application/json");
        if (!answer || answer->status != 200) broken("the worker cannot sign in", "");
        token = json::parse(answer->body)["access_token"].get<std::string>();
    }
    ~LiveService() {
        service->stop();
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }

    httplib::Client client() const {
        httplib::Client c(service->base_url());
        c.set_ca_cert_path(service->ca_file().c_str());
        c.enable_server_certificate_verification(true);
        return c;
    }

    void post(const char* path, const std::string& body) const {
        auto c = client();
        const auto answer = c.Post(path, {{"Authorization", "Bearer " + token}}, body, "application/json");
        if (!answer) broken("no answer", body);
        if (answer->status >= 500) broken("a server error", body);
        const auto parsed = json::parse(answer->body, nullptr, false);
        if (answer->status >= 400 && !(parsed.is_object() && parsed.contains("message")))
            broken("a refusal without a message", body);
    }
};
#endif

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    httplib::Request req;
    req.body = text;

    json body;
    refusal_or(text, [&] {
        body = parse_object_body(req, 64 * 1024);
        if (!body.is_object()) broken("a body that is no object", text);
    });
    if (body.is_object()) {
        refusal_or(text, [&] {
            const CheckInBody in = read_check_in_body(body);
            const RecordRow& r = in.record;
            if (r.client_id.empty() || r.client_id.size() > 128) broken("a client id out of bounds", text);
            if (r.site_id.empty()) broken("no site", text);
            if (r.method != "gps" && r.method != "qr_code") broken("another method", text);
            check_time(r.check_in_at, text);
            check_location(in.location, text);
            if (r.method == "qr_code" && (!r.check_in_point_id || !in.qr_token || in.qr_token->empty() || in.selfie))
                broken("a QR check-in without its point and code", text);
            if (in.selfie) {
                const auto photo = base64_decode(*in.selfie);
                if (!photo || photo->empty() || !r.liveness_passed) broken("a face check-in without photo or liveness", text);
            } else if (r.liveness_passed) {
                broken("liveness without a photo", text);
            }
        });
        refusal_or(text, [&] {
            const CheckOutBody out = read_check_out_body(body);
            if (out.record_id.empty()) broken("no record", text);
            check_time(out.check_out_at, text);
        });
        refusal_or(text, [&] { check_location(read_location(body), text); });
        for (const auto& item : body.items()) {
            const std::string key = item.key();
            refusal_or(text, [&] {
                if (require_text(body, key.c_str()).empty()) broken("required text that is empty", text);
            });
            refusal_or(text, [&] { (void)optional_text(body, key.c_str()); });
            refusal_or(text, [&] {
                if (require_id(body, key.c_str()).empty()) broken("an empty id", text);
            });
            refusal_or(text, [&] { (void)optional_bool(body, key.c_str()); });
            refusal_or(text, [&] { check_time(require_time(body, key.c_str()), text); });
        }
    }

#ifdef VXGO_FUZZ_REPLAY
    static LiveService live;
    live.post("/api/v1/attendance/records/check-in", text);
    live.post("/api/v1/attendance/records/check-out", text);
#endif
    return 0;
}
