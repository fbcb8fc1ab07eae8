// Certificates made while the tests run: a private authority that issues server
// certificates with chosen names and validity, and self-signed ones. EC P-256 keys, so
// that making them takes milliseconds. Objects are owned by the value that holds them.
#ifndef ORVEX_TESTS_SUPPORT_TESTCERTIFICATES_H
#define ORVEX_TESTS_SUPPORT_TESTCERTIFICATES_H

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <string>

struct TestIdentity
{
	EVP_PKEY *key = nullptr;
	X509 *cert = nullptr;
	TestIdentity() = default;
	TestIdentity(TestIdentity &&other) noexcept;
	TestIdentity &operator=(TestIdentity &&other) noexcept;
	~TestIdentity();
	TestIdentity(const TestIdentity &) = delete;
	TestIdentity &operator=(const TestIdentity &) = delete;
};

class TestAuthority
{
public:
	TestAuthority();
	// altNames as in a certificate's subjectAltName, e.g. "DNS:localhost,IP:127.0.0.1";
	// validity in seconds relative to now.
	TestIdentity Issue(const std::string &altNames, long notBefore = -3600, long notAfter = 86400);
	// Writes the authority's certificate as PEM; returns the path.
	std::string WritePem(const std::string &dir) const;
	const TestIdentity &Identity() const { return m_ca; }

private:
	TestIdentity m_ca;
	long m_serial = 1;
};

TestIdentity SelfSigned(const std::string &altNames);

#endif
