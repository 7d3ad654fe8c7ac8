// Sites and their geofences in every shape the service sends (GeoJSON
// Point and Polygon, positions, rings, lat/lng objects, circles), and the
// geofence text stored back into the sites table and read again.

#include "core/network/geo_json.h"
#include "core/network/json_read.h"
#include "features/attendance/data/site_model.h"
#include "support/fuzz_support.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes = vxgo::fuzz::bytesOf(data, size);
    // The stored form is read back from the database file, which outlives
    // versions of this program: the input as a stored geofence too.
    {
        vxgo::SitesTableData stored;
        stored.id = QStringLiteral("s");
        stored.geofenceJson = QString::fromUtf8(bytes);
        (void)vxgo::SiteModel::fromRow(stored);
    }
    const auto body = vxgo::decodeHttpBody(bytes);
    if (!body) return 0;
    try {
        (void)vxgo::GeoJson::readPoint(*body);
    } catch (const vxgo::JsonTypeError&) {
    }
    (void)vxgo::GeoJson::readPolygon(*body);

    // A list answer ("data": [...]) or a single site.
    std::vector<vxgo::Json> sites;
    if (const vxgo::Json* list = vxgo::json_read::member(*body, "data"); list && list->is_array())
        sites.assign(list->begin(), list->end());
    else
        sites.push_back(*body);
    for (const vxgo::Json& json : sites) {
        try {
            const vxgo::Site site = vxgo::SiteModel::fromJson(json, QStringLiteral("1"));
            // Whatever was read must survive the round trip through a row.
            const auto row = vxgo::SiteModel::toCompanion(site);
            vxgo::SitesTableData stored;
            stored.id = row.id.get();
            stored.tenantId = row.tenantId.get();
            stored.name = row.name.get();
            stored.address = row.address.get();
            stored.geofenceJson = row.geofenceJson.get();
            stored.updatedAt = row.updatedAt.get();
            (void)vxgo::SiteModel::fromRow(stored);
        } catch (const vxgo::JsonTypeError&) {
        }
    }
    return 0;
}
