/*
 * Offers the application's version through an abstract interface, with one implementation fixed at
 * build time and one that returns the strings given to its constructor. An implementation supplies
 * just the two parts; text joins them, so the format stays the same for both.
 */
#pragma once

#include <QString>

namespace vxgo {

// The installed application's version, as the build recorded it.
class AppVersion {
public:
    virtual ~AppVersion() = default;
    virtual QString versionName() const = 0;
    virtual QString buildNumber() const = 0;
    // "<version name>+<build number>", e.g. 1.4.0+12.
    QString text() const { return versionName() + QLatin1Char('+') + buildNumber(); }
};

class BuildAppVersion : public AppVersion {
public:
    QString versionName() const override;
    QString buildNumber() const override;
};

class FixedAppVersion : public AppVersion {
public:
    FixedAppVersion(QString name, QString build) : _name(std::move(name)), _build(std::move(build)) {}
    QString versionName() const override { return _name; }
    QString buildNumber() const override { return _build; }

private:
    QString _name, _build;
};

}  // namespace vxgo
