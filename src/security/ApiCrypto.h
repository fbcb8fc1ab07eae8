// Cryptography of the API handshake and of the password fields: the handshake RSA key,
// assembled from the stored tables (or a key file) for every operation and freed after it,
// and single-block AES-128 over password fields. Free functions without state: any thread.
// Nothing here prints; failures are reported by the results only.
#ifndef ORVEX_SECURITY_APICRYPTO_H
#define ORVEX_SECURITY_APICRYPTO_H

struct rsa_st;

// The crypto key versions the libraries speak; the user API announces the first.
extern const char g_strSupportVersion[5][16];

// Password fields: out := in[0..40) with the first 16 bytes AES-128 enciphered (or
// deciphered) under the 16 key bytes. 0, or -1 (nothing written) when the key cannot be
// set up. in and out may be the same field.
int EncodeDataUsingAesKey(const char *in, char *out, const unsigned char *key);
int DecodeDataUsingAesKey(const char *in, char *out, const unsigned char *key);

// A new RSA object holding the whole handshake key pair, in *rsa; the version is not
// looked at. 0, or -1 (*rsa null) when the key cannot be built or its key file is bad.
int getTheInternelAuthRsaKey(rsa_st **rsa, const char *version);
int FreeTheRsaKey(rsa_st *rsa);

// One PKCS #1 v1.5 RSA operation each with the handshake key: 0 with *outlen set, or -1.
// inlen must be 1 to 128; out must hold 128 bytes (encryptions) or 117 (decryptions).
// API side: public-key decryption of what the front made with the private key, and
// public-key encryption (128 bytes out).
int ApidecryptFrontShakeHandData(const unsigned char *in, int inlen, unsigned char *out, int *outlen, const char *version);
int ApiEncryptFrontShakeHandData(const unsigned char *in, int inlen, unsigned char *out, int *outlen, const char *version);
// Front side: private-key encryption and decryption.
int FrontEncryptRcvedApiShakeHandData(const unsigned char *in, int inlen, unsigned char *out, int *outlen, const char *version);
int FrontdecryptRcvedApiShakeHandData(const unsigned char *in, int inlen, unsigned char *out, int *outlen, const char *version);

bool IsSupportedVersion(const char *version);

// Deciphers (encodes) one 16-byte block in place with the AES-128 key gathered from four
// fixed positions of a 256-byte key table. 0, or the negative key set-up result.
int DecodeRsaKey(unsigned char *block, const unsigned char *table);
int encodeRsaKey(unsigned char *block, const unsigned char *table);

// out (41 bytes) := the KAES encipherment of the first 16 characters of in (zero-padded
// after a shorter text) under the 8 characters of key followed by the password constant,
// a terminator at byte 16, then in's characters 16 to 39 if it has them. When the
// constant's key file is bad, out is all zero.
void PasswordEncrypt(const char *in, char *out, const char *key);
// As above with the key text "%08X" of key.
void PasswordEncrypt(const char *in, char *out, int key);

#endif
