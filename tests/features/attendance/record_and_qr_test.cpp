// Attendance records from the service and from rows; the QR check-in code.

#include "core/network/json_read.h"
#include "features/attendance/data/attendance_record_model.h"
#include "features/attendance/domain/qr_check_in_payload.h"

#include <gtest/gtest.h>

using namespace vxgo;

// Feeds service JSON, database rows, date texts and scanned QR texts to their parsers and compares
// the resulting values. The tests share no state and can run in any order. Two kinds of bad input
// are kept apart: some members fall back to a default, while a missing required member or a
// wrongly typed one raises JsonTypeError. The QR parser does not raise for the bad texts tried
// here but returns an empty optional.
TEST(AttendanceRecordModel, ReadsAHistoryObject) {
    const auto record = AttendanceRecordModel::fromJson(Json::parse(R"({
        "id": 981, "client_id": "c1", "tenant_id": 1, "user_id": 42, "site_id": "obra-norte",
        "check_in_point_id": "201", "check_in_method": "qr_code",
        "check_in_at": "2024-05-01T12:00:00.000Z", "check_out_at": "2024-05-01T20:30:00.250Z",
        "check_in_location": {"lat": 4.6962, "lng": -74.0448}, "status": "voided", "face_verified": false})"));
    // The numeric id becomes text and fills both identifiers; a record read from the service
    // counts as synced.
    EXPECT_EQ(record.id, QStringLiteral("981"));
    EXPECT_EQ(record.remoteId, std::optional(QStringLiteral("981")));
    EXPECT_TRUE(record.isSynced);
    EXPECT_EQ(record.tenantId, QStringLiteral("1"));
    EXPECT_EQ(record.userId, QStringLiteral("42"));
    EXPECT_EQ(record.checkInPointId, std::optional(QStringLiteral("201")));
    EXPECT_EQ(record.method, CheckInMethod::qr);
    // QDateTime equality compares instants, so it would hold for a UTC value as well. The
    // conversion to local time therefore needs its own check on timeSpec().
    EXPECT_EQ(record.checkInAt, QDateTime(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC));
    EXPECT_EQ(record.checkInAt.timeSpec(), Qt::LocalTime);
    EXPECT_EQ(record.checkOutAt, QDateTime(QDate(2024, 5, 1), QTime(20, 30, 0, 250), Qt::UTC));
    // The coordinates are read independently: a missing longitude does not discard the latitude.
    EXPECT_EQ(record.checkInLat, std::optional(4.6962));
    EXPECT_FALSE(record.checkInLng.has_value());  // the service's key is "lon"
    EXPECT_EQ(record.faceVerified, std::optional(false));
    EXPECT_TRUE(record.isVoided());
    EXPECT_FALSE(record.livenessPassed.has_value());
}

// Only the exact text "qr_code" selects QR. Another case, null or a missing member gives gps
// without raising.
TEST(AttendanceRecordModel, MethodAndDefaults) {
    for (const auto& [member, method] : std::vector<std::pair<std::string, CheckInMethod>>{
             {R"("check_in_method": "gps",)", CheckInMethod::gps},
             {R"("check_in_method": "QR_CODE",)", CheckInMethod::gps},
             {R"("check_in_method": null,)", CheckInMethod::gps},
             {"", CheckInMethod::gps},
             {R"("check_in_method": "qr_code",)", CheckInMethod::qr}}) {
        // Each member text brings its own trailing comma, so the empty one still leaves a valid
        // object.
        const auto json = Json::parse("{" + member + R"("id": "a", "check_in_at": "2024-05-01T12:00:00Z"})");
        const auto record = AttendanceRecordModel::fromJson(json);
        EXPECT_EQ(record.method, method) << member;
        EXPECT_EQ(record.siteId, QString());
        EXPECT_FALSE(record.checkOutAt.has_value());
        EXPECT_FALSE(record.status.has_value());
        EXPECT_FALSE(record.isVoided());
    }
    const auto located = AttendanceRecordModel::fromJson(Json::parse(
        R"({"id": 1, "check_in_at": "2024-05-01T12:00:00Z", "check_in_location": {"lat": 4.6, "lon": -74.08}})"));
    EXPECT_EQ(located.checkInLng, std::optional(-74.08));
    // A location that is not an object is ignored as a whole, even when its array holds two usable
    // numbers.
    const auto notAnObject = AttendanceRecordModel::fromJson(
        Json::parse(R"({"id": 1, "check_in_at": "2024-05-01T12:00:00Z", "check_in_location": [4.6, -74.08]})"));
    EXPECT_FALSE(notAnObject.checkInLat.has_value());
}

// Whether the service received the check-in late: only true means late, and
// a service that does not tell (or tells something else) is not late.
TEST(AttendanceRecordModel, ReceivedLate) {
    // The text "true" is not converted and does not raise either, unlike a wrongly typed
    // face_verified, which does.
    for (const auto& [member, late] : std::vector<std::pair<std::string, bool>>{
             {R"("received_late": true,)", true},
             {R"("received_late": false,)", false},
             {R"("received_late": "true",)", false},
             {R"("received_late": null,)", false},
             {"", false}}) {
        const auto json = Json::parse("{" + member + R"("id": "a", "check_in_at": "2024-05-01T12:00:00Z"})");
        EXPECT_EQ(AttendanceRecordModel::fromJson(json).receivedLate, late) << member;
    }
}

// Each object is wrong in one place. A missing id or check_in_at raises, and so does an optional
// member that is present but unusable, such as an unreadable check_out_at. The numeric id is
// accepted, yet a numeric check_in_point_id is not, so the two must not be read in the same way.
TEST(AttendanceRecordModel, MalformedObjectsRaise) {
    for (const char* json : {
             R"({"id": 1})",
             R"({"id": 1, "check_in_at": "yesterday"})",
             R"({"id": 1, "check_in_at": 1714564800})",
             R"({"id": 1, "check_in_at": "2024-05-01T12:00:00Z", "check_out_at": "later"})",
             R"({"id": 1, "check_in_at": "2024-05-01T12:00:00Z", "check_in_point_id": 201})",
             R"({"id": 1, "check_in_at": "2024-05-01T12:00:00Z", "face_verified": "yes"})",
             R"({"id": 1, "check_in_at": "2024-05-01T12:00:00Z", "status": 3})",
             R"({"check_in_at": "2024-05-01T12:00:00Z"})",
         })
        EXPECT_THROW(AttendanceRecordModel::fromJson(Json::parse(json)), JsonTypeError) << json;
}

// A row spells the QR method "qr", where the service writes "qr_code"; the two readers must not
// share one spelling. The row sets no remote identifier, so the record has none.
TEST(AttendanceRecordModel, FromRow) {
    AttendanceRecordsTableData row;
    row.id = QStringLiteral("c1");
    row.tenantId = QStringLiteral("1");
    row.siteId = QStringLiteral("7");
    row.userId = QStringLiteral("42");
    // This is 2024-05-01T12:00:00Z, given as UTC so that the conversion to local time can be
    // observed.
    row.checkInAt = QDateTime::fromSecsSinceEpoch(1'714'564'800, Qt::UTC);
    row.method = QStringLiteral("qr");
    row.faceMatchScore = 0.93;
    row.isSynced = false;
    auto record = AttendanceRecordModel::fromRow(row);
    EXPECT_EQ(record.method, CheckInMethod::qr);
    EXPECT_EQ(record.checkInAt.timeSpec(), Qt::LocalTime);
    EXPECT_EQ(record.faceMatchScore, std::optional(0.93));
    EXPECT_FALSE(record.isVoided());
    EXPECT_FALSE(record.remoteId.has_value());
    // A method other than "qr", an empty one included, is read as gps.
    for (const char* method : {"gps", "face", ""}) {
        row.method = QString::fromLatin1(method);
        EXPECT_EQ(AttendanceRecordModel::fromRow(row).method, CheckInMethod::gps) << method;
    }
}

// The local form carries no zone mark and the UTC form ends in Z; both write three digits of
// milliseconds, so 5 ms becomes .005. The texts must keep this difference, since it tells the
// parser how to read them.
TEST(DateTimeText, UtcAndLocalForms) {
    const QDateTime at(QDate(2024, 5, 1), QTime(14, 30, 0, 5), Qt::LocalTime);
    EXPECT_EQ(toLocalIsoText(at), QStringLiteral("2024-05-01T14:30:00.005"));
    EXPECT_EQ(toUtcIsoText(QDateTime(QDate(2024, 5, 1), QTime(19, 30), Qt::UTC)),
              QStringLiteral("2024-05-01T19:30:00.000Z"));
    // A zone five hours behind UTC: 14:30 there is 19:30 UTC.
    EXPECT_EQ(toUtcIsoText(QDateTime(QDate(2024, 5, 1), QTime(14, 30), Qt::OffsetFromUTC, -5 * 3600)),
              QStringLiteral("2024-05-01T19:30:00.000Z"));
    // The Z makes the parser take the time as UTC.
    EXPECT_EQ(parseIsoDateTime(QStringLiteral("2024-05-01T19:30:00.000Z")),
              QDateTime(QDate(2024, 5, 1), QTime(19, 30), Qt::UTC));
    // Without a zone mark the text is read in the machine's own zone, so the round trip holds only
    // where both ends use the same zone.
    EXPECT_EQ(parseIsoDateTime(toLocalIsoText(at)), at);  // the check-out payload reads back as local time
}

// ---- QrCheckInPayload --------------------------------------------------------

TEST(QrCheckInPayload, TryParse) {
    // 64 hexadecimal characters, although the parser does not insist on that form: the one-letter
    // token "x" is accepted below.
    const QString token = QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");
    // An empty `expected` means that the text must be refused.
    struct Case {
        QString text;
        std::optional<QrCheckInPayload> expected;
    };
    // Surrounding white space is dropped, and scheme and host ignore case, but the path does not:
    // CHECKIN is refused. "attendance" may be the host or a path segment, and segments around the
    // pair are tolerated, as in other/attendance/checkin/extra. Percent escapes are decoded, so
    // punto%20norte gives "punto norte". Both p and t must be present, and an empty p counts as
    // missing. The last text has an unclosed bracket in its host, so it is not a valid URL.
    const Case cases[] = {
        {QStringLiteral("  vorlantix://attendance/checkin?p=12&t=") + token + QStringLiteral(" \n"),
         QrCheckInPayload{QStringLiteral("12"), token}},
        {QStringLiteral("VORLANTIX://ATTENDANCE/checkin?p=12&t=x"), QrCheckInPayload{QStringLiteral("12"), QStringLiteral("x")}},
        {QStringLiteral("vorlantix://attendance/CHECKIN?p=12&t=x"), std::nullopt},
        {QStringLiteral("vorlantix:///attendance/checkin?p=12&t=x"), QrCheckInPayload{QStringLiteral("12"), QStringLiteral("x")}},
        {QStringLiteral("vorlantix:attendance/checkin?p=12&t=x"), QrCheckInPayload{QStringLiteral("12"), QStringLiteral("x")}},
        {QStringLiteral("vorlantix://other/attendance/checkin/extra?p=12&t=x"),
         QrCheckInPayload{QStringLiteral("12"), QStringLiteral("x")}},
        {QStringLiteral("vorlantix://attendance/checkin?p=punto%20norte&t=x"),
         QrCheckInPayload{QStringLiteral("punto norte"), QStringLiteral("x")}},
        {QStringLiteral("vorlantix://attendance/checkin?p=12"), std::nullopt},
        {QStringLiteral("vorlantix://attendance/checkin?p=&t=x"), std::nullopt},
        {QStringLiteral("vorlantix://attendance/checkin?t=x"), std::nullopt},
        {QStringLiteral("https://attendance/checkin?p=12&t=x"), std::nullopt},
        {QStringLiteral("vorlantix://attendance/checkout?p=12&t=x"), std::nullopt},
        {QStringLiteral("vorlantix://attendance?p=12&t=x"), std::nullopt},
        {QStringLiteral(""), std::nullopt},
        {QStringLiteral("no es un código"), std::nullopt},
        {QStringLiteral("vorlantix://[::1/attendance/checkin?p=1&t=2"), std::nullopt},
    };
    // Comparing optionals covers both outcomes at once: whether the text was accepted, and which
    // point and token came out of it.
    for (const auto& c : cases) EXPECT_EQ(QrCheckInPayload::tryParse(c.text), c.expected) << c.text.toStdString();
}
