// The session record, its rights, and how a sign-in answer becomes one.

#include "auth_fixtures.h"
#include "features/auth/data/session_model.h"

#include <gtest/gtest.h>

using namespace vxgo;
using namespace vxgo::test;

namespace {

const QStringList kNone;

// The smallest answer that is accepted: RefusesAnswersThatHoldNoSession shows that dropping any of
// these three members is an error. Tests add further members to the result, and claims come in
// through the token.
OJson answerWith(const QString& token) {
    return {{"access_token", token.toStdString()}, {"user_id", 7}, {"expires_in", 3600}};
}

}  // namespace

TEST(SessionModel, ReadsTheAnswerAndTheTokenClaims) {
    const OJson claims = {{"user_id", 7},
                          {"tenant_id", 1},
                          {"username", "claim-user"},
                          {"display_name", "Claim Name"},
                          {"permissions", {"attendance.read", "user.manage"}},
                          {"apps", {"attendance"}}};
    // Answer and claims disagree on purpose. The names come from the answer, so "ana" beats
    // "claim-user" and "  Ana Torres " is trimmed; the tenant comes from the claims, so the number
    // 1 becomes "1" and "ignored" is dropped.
    OJson answer = answerWith(jwt(claims));
    answer["refresh_token"] = "r-1";
    answer["username"] = "ana";
    answer["display_name"] = "  Ana Torres ";
    answer["tenant_id"] = "ignored";

    const Session s = SessionModel::fromJson(answer);
    EXPECT_EQ(s.userId, 7);
    EXPECT_EQ(s.displayName, QStringLiteral("Ana Torres"));
    EXPECT_EQ(s.username, QStringLiteral("ana"));
    EXPECT_EQ(s.accessToken, jwt(claims));
    EXPECT_EQ(s.refreshToken, QStringLiteral("r-1"));
    EXPECT_EQ(s.expiresIn, 3600);
    EXPECT_EQ(s.tenantId, QStringLiteral("1"));
    EXPECT_EQ(s.permissions, (QStringList{"attendance.read", "user.manage"}));
    EXPECT_EQ(s.apps, QStringList{"attendance"});
}

// A token whose claims cannot be read does not spoil the sign-in: the session is still built, with
// the name "Usuario", no tenant and no rights.
TEST(SessionModel, NamesTenantAndListsFromPartialOrUnreadableClaims) {
    struct Case {
        const char* name;
        QString token;
        OJson extra;  // members added to the answer
        QString displayName, username, tenantId;
        QStringList permissions;
    };
    // The payload is readable, so the two tokens cut from it can fail only by their number of
    // segments. If either were read after all, the tenant would be "acme" and the permissions "p".
    const QString fullPayload = jwt({{"tenant_id", "acme"}, {"permissions", {"p"}}});
    const QString twoSegments = fullPayload.section(QLatin1Char('.'), 0, 1);
    const QString fourSegments = fullPayload + QStringLiteral(".x");
    // 17 bytes of JSON: 23 base64 characters, short of the "=" that makes 24.
    const QByteArray unpadded = R"({"tenant_id":"t"})";
    // Guards the "padding added" row: 23 % 4 is 3, so padding is really lacking. With a length
    // divisible by 4 the row would pass without testing anything.
    ASSERT_NE(base64Url(unpadded).size() % 4, 0);
    // The byte 0xFF cannot occur in UTF-8, while the text around it is well-formed JSON, so the
    // encoding is the only thing wrong.
    const QString badUtf8 = jwtWith(QByteArray("{\"tenant_id\":\"\xff\"}"));
    // Three segments, so the count is right, but "%" is in neither base64 alphabet.
    const QString badBase64 = QStringLiteral("a.%%%%.b");

    // The display name is the first one that isn't blank: the answer's, the claim's, the user
    // name, then "Usuario". So "   " gives way to "Claim Name", and "luis" stands in where only a
    // user name exists. Numbers turn into text, as 15 does for the tenant. A list claim that is
    // plain text counts as no list.
    const std::vector<Case> cases = {
        {"two segments", twoSegments, {}, "Usuario", "", "", kNone},
        {"four segments", fourSegments, {}, "Usuario", "", "", kNone},
        {"padding added", jwtWith(unpadded), {}, "Usuario", "", "t", kNone},
        {"payload is an array", jwtWith(R"([{"tenant_id":"x"}])"), {}, "Usuario", "", "", kNone},
        {"payload not JSON", jwtWith("tenant_id=x"), {}, "Usuario", "", "", kNone},
        {"payload not UTF-8", badUtf8, {}, "Usuario", "", "", kNone},
        {"payload not base64", badBase64, {}, "Usuario", "", "", kNone},
        {"blank answer name takes the claim",
         jwt({{"display_name", "Claim Name"}}),
         {{"display_name", "   "}},
         "Claim Name", "", "", kNone},
        {"no name anywhere", jwt({{"tenant_id", ""}}), {{"username", ""}}, "Usuario", "", "", kNone},
        {"numeric display name", jwt(OJson::object()), {{"display_name", 42}}, "42", "", "", kNone},
        {"user name stands in for the name", jwt({{"username", "luis"}}), {}, "luis", "luis", "", kNone},
        {"numeric tenant claim", jwt({{"tenant_id", 15}}), {}, "Usuario", "", "15", kNone},
        {"tenant only in the answer", jwt(OJson::object()), {{"tenant_id", "acme"}}, "Usuario", "", "", kNone},
        {"permissions as text", jwt({{"permissions", "attendance.read"}}), {}, "Usuario", "", "", kNone},
        {"permissions mixed", jwt({{"permissions", {1, "user.manage"}}}), {}, "Usuario", "", "",
         QStringList{"1", "user.manage"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OJson answer = answerWith(c.token);
        // Members of `extra` replace those of the same name. A row with {} holds a JSON null,
        // which has no items, so its answer stays as it was.
        for (const auto& [key, value] : c.extra.items()) answer[key] = value;
        const Session s = SessionModel::fromJson(answer);
        EXPECT_EQ(s.displayName, c.displayName);
        EXPECT_EQ(s.username, c.username);
        EXPECT_EQ(s.tenantId, c.tenantId);
        EXPECT_EQ(s.permissions, c.permissions);
        // No row carries an "apps" claim, so the list is empty throughout.
        EXPECT_TRUE(s.apps.isEmpty());
    }
}

TEST(SessionModel, NumbersAreCutToWholeAndRefreshTokenMayBeNull) {
    OJson answer = answerWith(jwt(OJson::object()));
    answer["user_id"] = 12.9;
    // Cut toward zero: -3.7 becomes -3, where rounding down would give -4. A negative lifetime is
    // accepted as it is.
    answer["expires_in"] = -3.7;
    // A null refresh token means the same as none; other types are refused, as the next test
    // shows.
    answer["refresh_token"] = nullptr;
    const Session s = SessionModel::fromJson(answer);
    EXPECT_EQ(s.userId, 12);
    EXPECT_EQ(s.expiresIn, -3);
    EXPECT_FALSE(s.refreshToken.has_value());
}

TEST(SessionModel, RefusesAnswersThatHoldNoSession) {
    const OJson good = answerWith(jwt(OJson::object()));
    // Each row changes one member of an otherwise good answer, so the error can come from that
    // member alone.
    struct Case {
        const char* name;
        const char* key;
        OJson value;  // null: remove the member
    };
    // Types are strict here, unlike for names: "7" is no user id and 1 no refresh token.
    // 18446744073709551615 is the largest unsigned 64-bit number and lies above the signed
    // maximum, so it has to be refused and must not wrap round to -1.
    const std::vector<Case> cases = {
        {"no access token", "access_token", nullptr},
        {"numeric access token", "access_token", 5},
        {"no user id", "user_id", nullptr},
        {"user id as text", "user_id", "7"},
        {"user id too large", "user_id", 1e300},
        {"user id beyond 64 bits", "user_id", 18446744073709551615ull},
        {"no lifetime", "expires_in", nullptr},
        {"refresh token as number", "refresh_token", 1},
        {"refresh token as object", "refresh_token", OJson::object()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OJson answer = good;
        if (c.value.is_null())
            answer.erase(c.key);
        else
            answer[c.key] = c.value;
        EXPECT_THROW(SessionModel::fromJson(answer), SessionFormatError);
    }
    EXPECT_THROW(SessionModel::fromJson(OJson::array()), SessionFormatError);
}

TEST(SessionModel, TextAndListHelpers) {
    using O = std::optional<OJson>;
    EXPECT_EQ(SessionModel::_nonEmpty(std::nullopt), std::nullopt);
    // This optional does hold a value, a JSON null, and it is treated like the absent one above.
    EXPECT_EQ(SessionModel::_nonEmpty(O(nullptr)), std::nullopt);
    EXPECT_EQ(SessionModel::_nonEmpty(O(" \t ")), std::nullopt);
    EXPECT_EQ(SessionModel::_nonEmpty(O(" x ")), QStringLiteral("x"));
    EXPECT_EQ(SessionModel::_nonEmpty(O(7)), QStringLiteral("7"));
    EXPECT_EQ(SessionModel::_nonEmpty(O(false)), QStringLiteral("false"));

    EXPECT_EQ(SessionModel::_parseStringList(std::nullopt), kNone);
    EXPECT_EQ(SessionModel::_parseStringList(O(OJson::object())), kNone);
    EXPECT_EQ(SessionModel::_parseStringList(O(3)), kNone);
    // Only an array gives entries. Their order is kept and numbers become text, so 2.5 reads
    // "2.5".
    EXPECT_EQ(SessionModel::_parseStringList(O(OJson::array({"b", 2, 2.5, "a"}))),
              (QStringList{"b", "2", "2.5", "a"}));
}

TEST(Session, Rights) {
    struct Case {
        QStringList permissions;
        bool supervisor, managesTeam;
    };
    // "attendance.read" is the one right that makes a supervisor, and it allows managing the team
    // too; the next five allow only the latter. Names must match exactly: other capitals or a
    // trailing space give nothing.
    const std::vector<Case> cases = {
        {{}, false, false},
        {{"attendance.read"}, true, true},
        {{"attendance.check_in_point.manage"}, false, true},
        {{"tenant.admin"}, false, true},
        {{"group.manage"}, false, true},
        {{"attendance.site.manage"}, false, true},
        {{"user.manage"}, false, true},
        {{"attendance.close", "attendance.check_in_point.qr_host"}, false, false},
        {{"Attendance.Read", "attendance.read "}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.permissions.join(QLatin1Char(',')).toStdString());
        Session s;
        s.permissions = c.permissions;
        EXPECT_EQ(s.isSupervisor(), c.supervisor);
        EXPECT_EQ(s.canManageTeam(), c.managesTeam);
    }

    // An empty app list means no restriction, so a default session may open any app. Once the list
    // has an entry, only the exact names in it are allowed.
    Session all;
    for (const char* app : {"attendance", "work_orders", "anything"}) EXPECT_TRUE(all.canAccessApp(app));
    Session some;
    some.apps = {QStringLiteral("attendance")};
    EXPECT_TRUE(some.canAccessApp(QStringLiteral("attendance")));
    EXPECT_FALSE(some.canAccessApp(QStringLiteral("work_orders")));
    EXPECT_FALSE(some.canAccessApp(QStringLiteral("Attendance")));
}

TEST(Session, EqualityHashAndCopyWithRights) {
    const Session a = sampleSession();
    Session b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));

    // The same two permissions in another order make a different session, so the order has to
    // survive storing and loading.
    b.permissions = {a.permissions[1], a.permissions[0]};
    EXPECT_NE(a, b);
    Session c = a;
    c.refreshToken.reset();
    EXPECT_NE(a, c);

    // Both lists are replaced, even by an empty one, and the other fields are kept: putting the
    // old lists back gives a session equal to `a`.
    const Session d = a.withRights({QStringLiteral("x")}, {});
    EXPECT_EQ(d.permissions, QStringList{"x"});
    EXPECT_TRUE(d.apps.isEmpty());
    EXPECT_EQ(d.withRights(a.permissions, a.apps), a);
}
