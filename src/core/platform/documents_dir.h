#pragma once

#include <QString>

#include <optional>

namespace vxgo {

// Where the local database lives: the user's documents directory, unless the
// data-directory setting names another.
class DocumentsDir {
public:
    virtual ~DocumentsDir() = default;
    virtual QString path() const = 0;
};

class SystemDocumentsDir : public DocumentsDir {
public:
    explicit SystemDocumentsDir(std::optional<QString> overridePath = std::nullopt)
        : _override(std::move(overridePath)) {}
    QString path() const override;

private:
    std::optional<QString> _override;
};

}  // namespace vxgo
