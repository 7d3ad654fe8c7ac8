#pragma once

#include "features/auth/domain/session.h"

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <optional>
#include <stdexcept>

namespace vxgo {

// A sign-in answer (or "me" answer) that lacks a member of the required type.
// Deliberately not an AppException: no repository mapping turns it into a
// failure, so whoever asked for the sign-in decides what the user sees.
class SessionFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Builds a Session from the service's sign-in answer and the claims inside
// its access token. Stateless.
class SessionModel {
public:
    using Json = nlohmann::ordered_json;

    // The answer's own members win over the token's claims. Throws
    // SessionFormatError when "access_token" is not text, "user_id" or
    // "expires_in" is not a number, or "refresh_token" is neither text nor null.
    static Session fromJson(const Json& answer);

    // The text form of a JSON value: a string as itself, anything else as its
    // compact JSON text (a number gives its decimal text).
    static QString textOf(const Json& value);

    // The helpers below are internal to the mapping; public so that tests can
    // pin their edge cases down.

    // The token's payload claims, decoded without verifying the signature.
    // Never throws: anything unreadable gives an empty object.
    static Json _decodeJwtClaims(const QString& token);
    // Nothing (absent or null) gives nothing; otherwise the trimmed text form,
    // or nothing when that is empty.
    static std::optional<QString> _nonEmpty(const std::optional<Json>& value);
    // A JSON array gives the text form of each element in order; anything
    // else gives an empty list.
    static QStringList _parseStringList(const std::optional<Json>& value);
};

}  // namespace vxgo
