#pragma once
// A throwaway certificate authority for tests that speak TLS on loopback: made with OpenSSL the
// first time a test asks, once per process, and gone (with its files) when the process ends.
// The relay tests hand the certificate and key files to the relay process; clients trust the CA
// file through their extra-CA setting, never by switching checks off.
//
// Shell-driven runs get the same set from tests/support/make_test_ca.sh.
#include <string>

namespace vx::test_support {

struct TestPki {
  std::string ca_file;    // the CA certificate (PEM)
  std::string cert_file;  // server certificate for DNS:localhost and IP:127.0.0.1 (PEM)
  std::string key_file;   // its private key (PEM, unencrypted)
  std::string cert_pem;   // the same certificate and key as text
  std::string key_pem;
  // The same key certified for DNS:localhost alone, for servers whose tests need an address
  // (127.0.0.1) that is not on the certificate.
  std::string dns_only_cert_pem;
  static const TestPki& get();
};

}  // namespace vx::test_support
