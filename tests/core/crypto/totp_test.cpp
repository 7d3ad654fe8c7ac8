// The rotating check-in code against digests computed independently (Python's
// hmac and `openssl dgst -sha256 -hmac`), at chosen moments around a step.

#include "core/crypto/totp.h"
#include "core/platform/clock.h"

#include <QTimeZone>

#include <gtest/gtest.h>

using namespace vxgo;

namespace {

// 66 bytes: longer than the 64-byte block, so HMAC first hashes the key, as
// with the QR host's secret.
const QByteArray kLongKey = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ-_.~";
// 11 bytes, shorter than the block, so HMAC pads this key with zeros instead of hashing it first.
const QByteArray kShortKey = "clave-corta";

// The trailing Z makes the result UTC. Text that does not parse gives an invalid QDateTime rather
// than an error, so a mistyped moment has to be caught by the caller.
QDateTime utc(const char* iso) { return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODateWithMs); }

// One moment with its expected step, the count of whole 10-second spans since the epoch:
// 2024-05-01T12:00:00Z is 1714564800 s, hence step 171456480. A null shortKeyCode means the short
// key is not checked at that moment.
struct Vector {
    const char* moment;
    qint64 step;
    const char* longKeyCode;
    const char* shortKeyCode;
};

// The injected clock test picks entries 4 and 5 by index, so they must stay the last millisecond
// of one step and the first moment of the next. Add new moments at the end.
const Vector kVectors[] = {
    {"1970-01-01T00:00:00.000Z", 0, "c5937e836bef47339265e12c53c08671d9e7326066b80a7a8470dbf9891641e7",
     "fcccbad1f95e572b178c42d5cf92676e7caf7bdc3062cbaed0eec196a7296dfd"},
    // The last millisecond of one step, then the first of the next.
    {"2024-05-01T11:59:59.999Z", 171456479, "3d0caaf4e38535ee444621bb7630752a52346faf7017b710d7b9ed5e1eb9d5e1", nullptr},
    {"2024-05-01T12:00:00.000Z", 171456480, "17d155c01957ba6a599651bce735104b3a0dda1000b8fc6c601ed8787407aac5",
     "99edc085c33ef5ba99179293f8f3d0e0feb991514574c8c7bc5866b06af02824"},
    {"2024-05-01T12:00:05.500Z", 171456480, "17d155c01957ba6a599651bce735104b3a0dda1000b8fc6c601ed8787407aac5", nullptr},
    {"2024-05-01T12:00:09.999Z", 171456480, "17d155c01957ba6a599651bce735104b3a0dda1000b8fc6c601ed8787407aac5",
     "99edc085c33ef5ba99179293f8f3d0e0feb991514574c8c7bc5866b06af02824"},
    {"2024-05-01T12:00:10.000Z", 171456481, "427af1b1e506ab82b39a5df9b03f6b5c9ec9dd640587d200eccd06bb855dd658",
     "02878e7ef2660d124c08b50a529e427b0028c6ad707e54f649e1b6a0b3b70c9b"},
    {"2024-05-01T12:00:20.000Z", 171456482, "e790500232f91b17d1a3ddf6f8891686710f88f65cc2297d7b0bfb81f9cf97ec", nullptr},
};

}  // namespace

TEST(Totp, MatchesIndependentlyComputedCodes) {
    for (const auto& v : kVectors) {
        SCOPED_TRACE(v.moment);
        const QDateTime moment = utc(v.moment);
        ASSERT_TRUE(moment.isValid());
        EXPECT_EQ(Totp::_counter(moment), v.step);
        EXPECT_EQ(Totp::generate(moment, kLongKey), QLatin1String(v.longKeyCode));
        // Takes the step straight from the table, without going through a date. If this passes
        // while generate fails, the fault lies in turning the moment into a step, not in the
        // digest.
        EXPECT_EQ(Totp::_digestFor(kLongKey, v.step), QLatin1String(v.longKeyCode));
        if (v.shortKeyCode) {
            EXPECT_EQ(Totp::generate(moment, kShortKey), QLatin1String(v.shortKeyCode));
        }
    }
}

TEST(Totp, TheMomentCountsAsAnInstantWhateverItsZone) {
    const QDateTime instant = utc("2024-05-01T12:00:05.500Z");
    // Bogotá is five hours behind UTC, so this reads 07:00:05.500 on the wall. A step counted from
    // wall time instead of the instant would be 1800 lower.
    const QDateTime bogota = instant.toTimeZone(QTimeZone(QByteArrayLiteral("America/Bogota")));
    const QDateTime plusFive = instant.toOffsetFromUtc(5 * 3600);
    EXPECT_EQ(Totp::generate(bogota, kLongKey), Totp::generate(instant, kLongKey));
    EXPECT_EQ(Totp::generate(plusFive, kLongKey), Totp::generate(instant, kLongKey));
    // The local zone is that of the machine running the test, so what this line covers varies; on
    // a UTC machine it adds little to the two fixed zones above.
    EXPECT_EQ(Totp::generate(instant.toLocalTime(), kLongKey), Totp::generate(instant, kLongKey));
}

TEST(Totp, CodesAre64LowercaseHexCharactersAndDifferPerKey) {
    const QString code = Totp::generate(utc("2031-07-04T08:09:10.000Z"), kLongKey);
    // SHA-256 gives 32 bytes, two hex digits each. The size is asserted first, since the loop
    // would pass on an empty string.
    ASSERT_EQ(code.size(), 64);
    for (const QChar c : code) EXPECT_TRUE((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')) << c.toLatin1();
    EXPECT_NE(Totp::generate(utc("2031-07-04T08:09:10.000Z"), kShortKey), code);
}

// "Se renueva en N s": 10 in a step's first second, down to 1 in its last.
TEST(Totp, SecondsLeftInTheStep) {
    const struct {
        const char* moment;
        int left;
    } cases[] = {
        {"2024-05-01T12:00:00.000Z", 10}, {"2024-05-01T12:00:00.999Z", 10}, {"2024-05-01T12:00:05.000Z", 5},
        {"2024-05-01T12:00:05.999Z", 5},  {"2024-05-01T12:00:09.000Z", 1},  {"2024-05-01T12:00:09.999Z", 1},
        {"2024-05-01T12:00:10.000Z", 10},
    };
    // Milliseconds do not count: at 12:00:05.999 five whole seconds have gone, leaving 10 - 5 = 5.
    // The count never shows 0; at 12:00:10.000 it is back at 10.
    for (const auto& c : cases) EXPECT_EQ(Totp::secondsLeftInStep(utc(c.moment)), c.left) << c.moment;
}

TEST(Totp, TheInjectedClockChoosesNow) {
    auto clock = std::make_shared<FakeClock>(utc("2024-05-01T12:00:09.999Z"));
    const Totp totp(clock);
    EXPECT_EQ(totp.current(kLongKey), QLatin1String(kVectors[4].longKeyCode));
    EXPECT_EQ(totp.secondsLeft(), 1);
    // The same Totp is asked again after its clock moves, so it must read the clock on each call.
    // Advancing by 1 is enough to leave step 171456480 for 171456481: the code changes and the
    // countdown goes from 1 to 10.
    clock->advance(1);
    EXPECT_EQ(totp.current(kLongKey), QLatin1String(kVectors[5].longKeyCode));
    EXPECT_EQ(totp.secondsLeft(), 10);
}
