#pragma once

#include <QString>

#include <exception>
#include <string>

namespace vxgo {

// Base of the exceptions that data sources raise. The message is always a
// finished text for the user (Spanish, or the service's own words).
class AppException : public std::exception {
public:
    const QString& message() const noexcept { return _message; }
    const char* what() const noexcept override { return _utf8.c_str(); }

protected:
    explicit AppException(QString message)
        : _message(std::move(message)), _utf8(_message.toStdString()) {}

private:
    QString _message;
    std::string _utf8;
};

class ServerException : public AppException {
public:
    explicit ServerException(QString message = QStringLiteral("Error del servidor"))
        : AppException(std::move(message)) {}
};

class NetworkException : public AppException {
public:
    explicit NetworkException(QString message = QStringLiteral("Sin conexión a internet"))
        : AppException(std::move(message)) {}
};

class AuthException : public AppException {
public:
    explicit AuthException(QString message) : AppException(std::move(message)) {}
};

// Raised by the location service only; deliberately outside the AppException
// family so that no repository mapping ever swallows it.
class LocationException : public std::exception {
public:
    explicit LocationException(QString message)
        : _message(std::move(message)), _utf8(_message.toStdString()) {}
    const QString& message() const noexcept { return _message; }
    const char* what() const noexcept override { return _utf8.c_str(); }

    static LocationException serviceDisabled() {
        return LocationException(QStringLiteral("Activa el GPS para registrar asistencia"));
    }
    static LocationException denied() {
        return LocationException(QStringLiteral("Permiso de ubicación denegado"));
    }
    static LocationException deniedForever() {
        return LocationException(
            QStringLiteral("Permiso de ubicación bloqueado. Habilítalo en ajustes"));
    }

private:
    QString _message;
    std::string _utf8;
};

}  // namespace vxgo
