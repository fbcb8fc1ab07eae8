/*
 * Generates P-256 EC keys and X.509 v3 certificates with OpenSSL for TLS tests. TestAuthority
 * makes a self-signed CA certificate and uses it to sign leaf certificates named "front" with the
 * given subjectAltName, while SelfSigned makes a leaf that signs itself. TestIdentity owns a key
 * and certificate pair and frees both; a move hands the pointers over, so only one object frees
 * them. Serial numbers come from the authority's counter, and validity bounds are offsets in
 * seconds from the present moment.
 */
#include "support/TestCertificates.h"

#include <stdio.h>

#include <openssl/ec.h>
#include <openssl/obj_mac.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

namespace {

EVP_PKEY *NewKey()
{
	EVP_PKEY_CTX *ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_EC, nullptr);
	EVP_PKEY *key = nullptr;
	EVP_PKEY_keygen_init(ctx);
	EVP_PKEY_CTX_set_ec_paramgen_curve_nid(ctx, NID_X9_62_prime256v1);
	EVP_PKEY_keygen(ctx, &key);
	EVP_PKEY_CTX_free(ctx);
	return key;
}

void AddExtension(X509 *cert, X509 *issuer, int nid, const char *value)
{
	X509V3_CTX ctx;
	X509V3_set_ctx_nodb(&ctx);
	// Gives the extension code both the issuer and the subject, which the key identifier
	// extensions draw on.
	X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
	X509_EXTENSION *ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
	// A value that cannot be parsed into an extension leaves that extension out of the
	// certificate.
	if (ext != nullptr) {
		X509_add_ext(cert, ext, -1);
		X509_EXTENSION_free(ext);
	}
}

// issuer null: self-signed.
X509 *MakeCert(EVP_PKEY *key, const char *commonName, const TestIdentity *issuer, bool ca,
               const std::string &altNames, long notBefore, long notAfter, long serial)
{
	X509 *cert = X509_new();
	// The value 2 marks an X.509 v3 certificate, the version that carries the extensions added
	// below.
	X509_set_version(cert, 2);
	ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
	// Offsets are seconds from now: -3600 and 86400 make a certificate valid from an hour ago
	// until a day ahead.
	X509_gmtime_adj(X509_getm_notBefore(cert), notBefore);
	X509_gmtime_adj(X509_getm_notAfter(cert), notAfter);
	X509_set_pubkey(cert, key);
	X509_NAME *name = X509_get_subject_name(cert);
	X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
	                           reinterpret_cast<const unsigned char *>(commonName), -1, -1, 0);
	// With no issuer the certificate is its own issuer, and its own key signs it below.
	X509 *issuerCert = issuer != nullptr ? issuer->cert : cert;
	X509_set_issuer_name(cert, X509_get_subject_name(issuerCert));
	AddExtension(cert, issuerCert, NID_basic_constraints, ca ? "critical,CA:TRUE" : "CA:FALSE");
	AddExtension(cert, issuerCert, NID_key_usage,
	             ca ? "critical,keyCertSign,cRLSign" : "critical,digitalSignature");
	// "hash" derives the identifier from the public key, which is why the key is set before this
	// call.
	AddExtension(cert, issuerCert, NID_subject_key_identifier, "hash");
	if (!ca)
		AddExtension(cert, issuerCert, NID_ext_key_usage, "serverAuth");
	if (!altNames.empty())
		AddExtension(cert, issuerCert, NID_subject_alt_name, altNames.c_str());
	// Signing comes last, so the signature covers every field and extension set above.
	X509_sign(cert, issuer != nullptr ? issuer->key : key, EVP_sha256());
	return cert;
}

} // namespace

TestIdentity::TestIdentity(TestIdentity &&other) noexcept : key(other.key), cert(other.cert)
{
	other.key = nullptr;
	other.cert = nullptr;
}

TestIdentity &TestIdentity::operator=(TestIdentity &&other) noexcept
{
	// Swapping hands this object's previous pointers to other, whose destructor then frees them.
	std::swap(key, other.key);
	std::swap(cert, other.cert);
	return *this;
}

TestIdentity::~TestIdentity()
{
	EVP_PKEY_free(key);
	X509_free(cert);
}

TestAuthority::TestAuthority()
{
	m_ca.key = NewKey();
	// Takes the current serial and advances the counter, so each certificate issued later gets a
	// different serial.
	m_ca.cert = MakeCert(m_ca.key, "Orvex Test Authority", nullptr, true, "", -3600, 86400, m_serial++);
}

TestIdentity TestAuthority::Issue(const std::string &altNames, long notBefore, long notAfter)
{
	TestIdentity id;
	id.key = NewKey();
	id.cert = MakeCert(id.key, "front", &m_ca, false, altNames, notBefore, notAfter, m_serial++);
	return id;
}

std::string TestAuthority::WritePem(const std::string &dir) const
{
	std::string path = dir + "/authority.pem";
	FILE *f = fopen(path.c_str(), "w");
	PEM_write_X509(f, m_ca.cert);
	fclose(f);
	return path;
}

TestIdentity SelfSigned(const std::string &altNames)
{
	TestIdentity id;
	id.key = NewKey();
	// A self-signed leaf has no authority counter and always uses serial 7.
	id.cert = MakeCert(id.key, "front", nullptr, false, altNames, -3600, 86400, 7);
	return id;
}
