#pragma once

#include <filesystem>

namespace vxgo::service {

struct TlsFiles {
  std::filesystem::path ca_cert;      // what clients trust
  std::filesystem::path server_cert;  // leaf for localhost, 127.0.0.1 and ::1
  std::filesystem::path server_key;
};

// Creates, under `dir`, a local certificate authority and a server
// certificate it signed, unless usable ones are there already (a server
// certificate close to expiry, or not matching the authority, is renewed; the
// authority is kept so clients that trust it keep working). Keys are 0600.
TlsFiles ensure_tls_material(const std::filesystem::path &dir);

}  // namespace vxgo::service
