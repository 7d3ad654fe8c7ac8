// The service's readers of tokens: Base64 in both alphabets and the HS256
// tokens every API request carries. A token signed with the service's
// secret may be refused for its content, never for its signature; one
// signed otherwise is never accepted; the claims of an accepted token are a
// JSON object whose "exp" lies ahead.
//
// Input: the whole text is read as Base64, as Base64url and as a token; up
// to its first line break it is also a token's header, and after it the
// payload, which are then signed as the service signs.

#include "crypto.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using namespace vxgo::service;

constexpr std::string_view kSecret = "fuzz-secret-fuzz-secret-fuzz-secret-0123";
constexpr std::int64_t kNow = 1'700'000'000;

[[noreturn]] void broken(const char* what, std::string_view detail) {
    std::fprintf(stderr, "broken promise: %s: %.*s\n", what, static_cast<int>(detail.size()), detail.data());
    std::abort();
}

void check_accepted(const JwtCheck& check, std::string_view token) {
    if (check.problem != JwtProblem::None) {
        if (!check.claims_json.empty()) broken("claims handed out with a refusal", token);
        return;
    }
    const auto claims = nlohmann::json::parse(check.claims_json, nullptr, false);
    if (!claims.is_object()) broken("accepted claims that are not an object", token);
    const auto exp = claims.find("exp");
    if (exp == claims.end() || !exp->is_number() || !(exp->get<double>() > kNow))
        broken("accepted without an expiry ahead", token);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    if (const auto bytes = base64_decode(text)) {
        if (base64_decode(base64_encode(*bytes)) != bytes) broken("Base64 does not read back", text);
    }
    if (const auto bytes = base64url_decode(text)) {
        const std::string again = base64url_encode(*bytes);
        if (again.find_first_of("+/=") != std::string::npos) broken("Base64url with the other alphabet", again);
        if (base64url_decode(again) != bytes) broken("Base64url does not read back", text);
    }

    // As sent by anyone: accepted only when signed with the secret.
    const JwtCheck raw = jwt_verify(text, kSecret, kNow);
    check_accepted(raw, text);
    if (raw.problem == JwtProblem::None) {
        const auto last_dot = text.rfind('.');
        const std::string signing_input(text.substr(0, last_dot));
        if (base64url_decode(text.substr(last_dot + 1)) != hmac_sha256(kSecret, signing_input))
            broken("accepted without the secret's signature", text);
    }

    // Header and payload signed as the service signs.
    const auto line = text.find('\n');
    const std::string_view header = text.substr(0, line);
    const std::string_view payload = line == std::string_view::npos ? std::string_view() : text.substr(line + 1);
    const std::string signing_input = base64url_encode(header) + "." + base64url_encode(payload);
    const std::string token = signing_input + "." + base64url_encode(hmac_sha256(kSecret, signing_input));
    const JwtCheck signed_here = jwt_verify(token, kSecret, kNow);
    check_accepted(signed_here, token);
    if (signed_here.problem == JwtProblem::BadSignature) broken("its own signature refused", token);
    if (signed_here.problem == JwtProblem::None && signed_here.claims_json != payload)
        broken("other claims than those signed", token);
    const JwtCheck other_secret = jwt_verify(token, "another-secret-another-secret-another", kNow);
    if (other_secret.problem == JwtProblem::None) broken("accepted with another secret", token);

    // The service's own tokens: any claims object it signs reads back.
    const auto claims = nlohmann::ordered_json::parse(payload, nullptr, false);
    if (claims.is_object()) {
        nlohmann::ordered_json with_expiry = claims;
        with_expiry["exp"] = kNow + 60;
        const JwtCheck own = jwt_verify(jwt_sign(with_expiry, kSecret), kSecret, kNow);
        if (own.problem != JwtProblem::None) broken("a token the service signed is refused", payload);
    }
    return 0;
}
