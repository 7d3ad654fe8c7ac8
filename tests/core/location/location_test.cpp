// The location service over a fake device, the fixed position for desktops,
// Qt Positioning through a NMEA replay, and the great-circle distance.

#include "core/error/app_exception.h"
#include "support/fake_position_source.h"
#include "core/location/fixed_position_source.h"
#include "core/location/location_service.h"
#include "core/location/qt_position_source.h"
#include "support/test_support.h"

#include <QBuffer>
#include <QNmeaPositionInfoSource>

#include <gtest/gtest.h>

using namespace vxgo;
using namespace vxgo::test;

namespace {

// Each test feeds LocationService a different source and compares what comes out with a position
// or with one of these texts. The helper outcome() folds both results into one variant, so a
// single table row can expect either. The texts are compared literally and must match the
// service's wording character by character. The distance test stands apart: it calls a static
// function and needs no source.
const QString kOff = QStringLiteral("Activa el GPS para registrar asistencia");
const QString kDenied = QStringLiteral("Permiso de ubicación denegado");
const QString kBlocked = QStringLiteral("Permiso de ubicación bloqueado. Habilítalo en ajustes");

// The position, or the LocationException's message.
std::variant<GeoPosition, QString> outcome(const std::shared_ptr<PositionSource>& source) {
    // A LocationException becomes text here; an exception of another type leaves the helper and
    // fails the calling test.
    try {
        return run(LocationService(source).currentPosition());
    } catch (const LocationException& e) {
        return e.message();
    }
}

}  // namespace

TEST(LocationService, SwitchesAndPermissions) {
    using P = LocationPermission;
    const GeoPosition here{4.6001, -74.0801};
    struct Case {
        bool enabled;
        P permission;
        // The reply the fake gives if asked. Two rows carry a grant yet expect zero requests, so a
        // service that asked anyway would return a position and fail the row.
        std::optional<P> answer;
        std::variant<GeoPosition, QString> expected;
        int requests;
    };
    const Case cases[] = {
        {false, P::whileInUse, std::nullopt, kOff, 0},
        {false, P::denied, P::whileInUse, kOff, 0},  // switched off: nobody is asked
        {true, P::denied, P::denied, kDenied, 1},
        {true, P::denied, P::deniedForever, kBlocked, 1},
        {true, P::denied, P::whileInUse, here, 1},
        {true, P::deniedForever, P::whileInUse, kBlocked, 0},  // blocked: not asked again
        {true, P::whileInUse, std::nullopt, here, 0},
        {true, P::always, std::nullopt, here, 0},
        {true, P::unableToDetermine, std::nullopt, here, 0},
    };
    for (const auto& c : cases) {
        // A new source per row starts the request and fix counters afresh.
        auto source = std::make_shared<FakePositionSource>();
        source->enabled = c.enabled;
        source->permission = c.permission;
        source->answerToRequest = c.answer;
        source->position = here;
        EXPECT_EQ(outcome(source), c.expected) << int(c.permission) << " enabled " << c.enabled;
        EXPECT_EQ(source->permissionRequests, c.requests) << int(c.permission);
        // A refused row must not touch the device at all, and a granted one reads it exactly once.
        EXPECT_EQ(source->fixes, std::holds_alternative<GeoPosition>(c.expected) ? 1 : 0);
    }
}

TEST(LocationService, AFailingFixPassesUnchanged) {
    auto source = std::make_shared<FakePositionSource>();
    source->fixError = std::make_exception_ptr(PositionSourceError("sin satélites"));
    // This calls run() directly instead of outcome(), because the exception's type is what is
    // being checked.
    EXPECT_THROW(run(LocationService(source).currentPosition()), PositionSourceError);
}

TEST(LocationService, FixedPositionFromTheSettings) {
    Settings settings;
    settings.fixedPosition = GeoPosition{6.245, -75.58};
    auto source = createPositionSource(settings);
    ASSERT_TRUE(std::dynamic_pointer_cast<FixedPositionSource>(source));
    // The extra parentheses keep the comma between the template arguments from splitting the
    // macro's arguments.
    EXPECT_EQ(outcome(source), (std::variant<GeoPosition, QString>(GeoPosition{6.245, -75.58})));

    // Without a fixed position the same factory falls back to the device's own positioning.
    settings.fixedPosition.reset();
    EXPECT_TRUE(std::dynamic_pointer_cast<QtPositionSource>(createPositionSource(settings)));
}

TEST(LocationService, QtPositioningGivesTheFirstFix) {
    auto nmea = std::make_unique<QNmeaPositionInfoSource>(QNmeaPositionInfoSource::SimulationMode);
    // The buffer is a child of the NMEA source, so it moves with its owner and lives as long as
    // the source reads from it.
    auto* device = new QBuffer(nmea.get());
    // NMEA packs degrees and minutes together: 4807.038 is 48 + 7.038/60 = 48.1173, and 01131.000
    // is 11 + 31/60 = 11.516667. The two hex digits after the asterisk are a checksum of the
    // sentence, so editing the text means recomputing them.
    device->setData("$GPRMC,123519,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*6A\r\n"
                    "$GPRMC,123520,A,4807.038,N,01131.000,E,022.4,084.4,230394,003.1,W*60\r\n");
    device->open(QIODevice::ReadOnly);
    nmea->setDevice(device);
    auto source = std::make_shared<QtPositionSource>(std::move(nmea));

    const auto position = std::get<GeoPosition>(outcome(source));
    EXPECT_NEAR(position.latitude, 48.1173, 1e-4);
    EXPECT_NEAR(position.longitude, 11.516667, 1e-4);
}

TEST(LocationService, NoPositioningBackendReadsAsSwitchedOff) {
    EXPECT_EQ(outcome(std::make_shared<QtPositionSource>(nullptr)), (std::variant<GeoPosition, QString>(kOff)));
}

TEST(Distance, GreatCircleOnTheQrHostsEarth) {
    EXPECT_DOUBLE_EQ(LocationService::distanceBetween(4.6, -74.08, 4.6, -74.08), 0.0);
    // One degree of arc is radius * pi / 180.
    EXPECT_NEAR(LocationService::distanceBetween(0, 0, 1, 0), 6378137.0 * M_PI / 180.0, 1e-6);
    // On a sphere a degree along the equator is as long as one along a meridian, about 111319.49
    // m.
    EXPECT_NEAR(LocationService::distanceBetween(0, 0, 0, 1), 6378137.0 * M_PI / 180.0, 1e-6);
    // 50 m due north of a point is 50 m away, whichever way it is measured.
    const double dLat = 50.0 / 6378137.0 * 180.0 / M_PI;
    EXPECT_NEAR(LocationService::distanceBetween(4.6003, -74.0803, 4.6003 + dLat, -74.0803), 50.0, 1e-6);
    EXPECT_NEAR(LocationService::distanceBetween(4.6003 + dLat, -74.0803, 4.6003, -74.0803), 50.0, 1e-6);
    // Half the circumference, about 20037508 m, gets a wider tolerance than the short distances
    // above.
    EXPECT_NEAR(LocationService::distanceBetween(0, 0, 0, 180), 6378137.0 * M_PI, 1e-3);  // antipodes
}
