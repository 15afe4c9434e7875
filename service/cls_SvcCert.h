#pragma once
// A self-signed TLS certificate for the stand-in, for the demo and the tests.

#include <string>

namespace SvcCert {

struct TCertFiles {
  std::string CertFile;  // PEM; also what a client trusts
  std::string KeyFile;   // PEM, readable by the owner only
};

// Writes <dir>/cert.pem and <dir>/key.pem for the host (an IP address or a DNS name, put
// in subjectAltName and the common name); creates the folder when missing. ECDSA P-256,
// valid from an hour ago for 825 days. Throws std::runtime_error on failure.
TCertFiles MakeSelfSigned(const std::string& host, const std::string& dir);

}  // namespace SvcCert
