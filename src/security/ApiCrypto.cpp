/*
 * Implements the handshake RSA operations and the password-field ciphers. Each RSA call builds the
 * key anew through getTheInternelAuthRsaKey, from the key file when one is set and otherwise by
 * deciphering the first block of each stored number. It performs one PKCS #1 operation and then
 * frees the key. Password fields go through OpenSSL's AES on one 16-byte block, while
 * PasswordEncrypt uses KAES with a key completed by the password constant. Working copies of keys
 * and tables are wiped with OPENSSL_cleanse before returning.
 */
#include "security/ApiCrypto.h"

#include <stdio.h>
#include <string.h>

#include <openssl/aes.h>
#include <openssl/bn.h>
#include <openssl/crypto.h>
#include <openssl/rsa.h>

#include "security/KAES.h"
#include "security/KeyFiles.h"
#include "security/KeyTables.h"

const char g_strSupportVersion[5][16] = {
	"API_20171207_V1", "API_20171207_V2", "API_20171207_V3", "API_20171207_V4", "API_20171207_V5",
};

static const int PasswordFieldBytes = 40;
static const int HandshakeKeyBytes = 128;

static int CryptPasswordField(const char *in, char *out, const unsigned char *key, bool encrypt)
{
	AES_KEY schedule;
	int set = encrypt ? AES_set_encrypt_key(key, 128, &schedule) : AES_set_decrypt_key(key, 128, &schedule);
	if (set != 0)
		return -1;
	unsigned char block[16];
	// The block is copied before out is overwritten, so in and out may be the same field. The
	// 40-byte copy carries bytes 16 to 39 through unchanged, and the cipher then replaces the
	// first 16.
	memcpy(block, in, sizeof(block));
	memmove(out, in, PasswordFieldBytes);
	AES_ecb_encrypt(block, reinterpret_cast<unsigned char *>(out), &schedule,
	                encrypt ? AES_ENCRYPT : AES_DECRYPT);
	OPENSSL_cleanse(block, sizeof(block));
	OPENSSL_cleanse(&schedule, sizeof(schedule));
	return 0;
}

static int CryptKeyBlock(unsigned char *block, const unsigned char *table, bool encrypt)
{
	unsigned char key[16];
	for (int i = 0; i < 4; i++)
		memcpy(key + 4 * i, table + g_AuthKeyPiecePos[i], 4);
	AES_KEY schedule;
	int set = encrypt ? AES_set_encrypt_key(key, 128, &schedule) : AES_set_decrypt_key(key, 128, &schedule);
	OPENSSL_cleanse(key, sizeof(key));
	if (set != 0)
		return set < 0 ? set : -set;
	AES_ecb_encrypt(block, block, &schedule, encrypt ? AES_ENCRYPT : AES_DECRYPT);
	OPENSSL_cleanse(&schedule, sizeof(schedule));
	return 0;
}

// Deciphers the stored number into a working copy and converts it; the copy is wiped.
static BIGNUM *AssembleNumber(const unsigned char *stored, int size, int used,
                              const unsigned char *table)
{
	unsigned char work[128];
	memcpy(work, stored, size);
	BIGNUM *number = nullptr;
	if (DecodeRsaKey(work, table) == 0)
		number = BN_bin2bn(work, used, nullptr);
	OPENSSL_cleanse(work, sizeof(work));
	return number;
}

enum EHandshakeOperation { PublicDecrypt, PublicEncrypt, PrivateEncrypt, PrivateDecrypt };

static int HandshakeOperation(EHandshakeOperation operation, const unsigned char *in, int inlen,
                              unsigned char *out, int *outlen, const char *version)
{
	// The length comes from the peer: keep the crypto library inside the bytes we hold.
	if (in == nullptr || out == nullptr || outlen == nullptr || inlen <= 0 || inlen > HandshakeKeyBytes)
		return -1;
	RSA *rsa = nullptr;
	if (getTheInternelAuthRsaKey(&rsa, version) != 0)
		return -1;
	int result = -1;
	switch (operation) {
	case PublicDecrypt:
		result = RSA_public_decrypt(inlen, in, out, rsa, RSA_PKCS1_PADDING);
		break;
	case PublicEncrypt:
		result = RSA_public_encrypt(inlen, in, out, rsa, RSA_PKCS1_PADDING);
		break;
	case PrivateEncrypt:
		result = RSA_private_encrypt(inlen, in, out, rsa, RSA_PKCS1_PADDING);
		break;
	case PrivateDecrypt:
		result = RSA_private_decrypt(inlen, in, out, rsa, RSA_PKCS1_PADDING);
		break;
	}
	FreeTheRsaKey(rsa);
	// The library returns the output length, or -1 on error; a length of 0 is also treated as
	// failure.
	if (result <= 0)
		return -1;
	*outlen = result;
	return 0;
}

static bool PasswordConstant(unsigned char *constant)
{
	int loaded = LoadHexKeyFile(ORVEX_ENV_PASSWORD_CONSTANT, constant, 8);
	// An unset variable falls back to the built-in constant. A bad file leaves the constant
	// zeroed, and the caller then refuses to encrypt.
	if (loaded == KEY_FILE_NOT_SET)
		memcpy(constant, g_PasswordConstant, 8);
	return loaded != KEY_FILE_BAD;
}

int EncodeDataUsingAesKey(const char *in, char *out, const unsigned char *key)
{
	return CryptPasswordField(in, out, key, true);
}

int DecodeDataUsingAesKey(const char *in, char *out, const unsigned char *key)
{
	return CryptPasswordField(in, out, key, false);
}

int DecodeRsaKey(unsigned char *block, const unsigned char *table)
{
	return CryptKeyBlock(block, table, false);
}

int encodeRsaKey(unsigned char *block, const unsigned char *table)
{
	return CryptKeyBlock(block, table, true);
}

int getTheInternelAuthRsaKey(rsa_st **rsa, const char *)
{
	// A set key file wins. Only an unset variable falls back to the stored numbers; a bad file
	// fails instead of using them.
	int loaded = LoadHandshakeKeyFile(rsa);
	if (loaded == KEY_FILE_LOADED)
		return 0;
	if (loaded == KEY_FILE_BAD)
		return -1;

	*rsa = RSA_new();
	if (*rsa == nullptr)
		return -1;
	unsigned char table[256];
	// A stack copy of the table is used and wiped once all eight numbers are assembled.
	memcpy(table, g_AuthKeyTable, sizeof(table));
	BIGNUM *n = AssembleNumber(g_AuthRsaN, 128, 128, table);
	BIGNUM *e = AssembleNumber(g_AuthRsaE, 16, 1, table);
	BIGNUM *d = AssembleNumber(g_AuthRsaD, 128, 128, table);
	BIGNUM *p = AssembleNumber(g_AuthRsaP, 64, 64, table);
	BIGNUM *q = AssembleNumber(g_AuthRsaQ, 64, 64, table);
	BIGNUM *dmp1 = AssembleNumber(g_AuthRsaDmp1, 64, 64, table);
	BIGNUM *dmq1 = AssembleNumber(g_AuthRsaDmq1, 64, 64, table);
	BIGNUM *iqmp = AssembleNumber(g_AuthRsaIqmp, 64, 64, table);
	OPENSSL_cleanse(table, sizeof(table));

	bool ok = n && e && d && p && q && dmp1 && dmq1 && iqmp;
	// Each RSA_set0 call takes ownership of its numbers only when it succeeds. The pointers are
	// cleared at that point, so the cleanup below frees just the numbers still owned here; freeing
	// null does nothing.
	if (ok && RSA_set0_key(*rsa, n, e, d) == 1) {
		n = e = d = nullptr;
		if (RSA_set0_factors(*rsa, p, q) == 1) {
			p = q = nullptr;
			if (RSA_set0_crt_params(*rsa, dmp1, dmq1, iqmp) == 1) {
				dmp1 = dmq1 = iqmp = nullptr;
				return 0;
			}
		}
	}
	BN_clear_free(n);
	// The public exponent is not secret, so a plain free is enough.
	BN_free(e);
	BN_clear_free(d);
	BN_clear_free(p);
	BN_clear_free(q);
	BN_clear_free(dmp1);
	BN_clear_free(dmq1);
	BN_clear_free(iqmp);
	// RSA_free also releases any numbers already handed over by a successful set0 call.
	RSA_free(*rsa);
	*rsa = nullptr;
	return -1;
}

int FreeTheRsaKey(rsa_st *rsa)
{
	RSA_free(rsa);
	return 0;
}

int ApidecryptFrontShakeHandData(const unsigned char *in, int inlen, unsigned char *out, int *outlen, const char *version)
{
	return HandshakeOperation(PublicDecrypt, in, inlen, out, outlen, version);
}

int ApiEncryptFrontShakeHandData(const unsigned char *in, int inlen, unsigned char *out, int *outlen, const char *version)
{
	return HandshakeOperation(PublicEncrypt, in, inlen, out, outlen, version);
}

int FrontEncryptRcvedApiShakeHandData(const unsigned char *in, int inlen, unsigned char *out, int *outlen, const char *version)
{
	return HandshakeOperation(PrivateEncrypt, in, inlen, out, outlen, version);
}

int FrontdecryptRcvedApiShakeHandData(const unsigned char *in, int inlen, unsigned char *out, int *outlen, const char *version)
{
	return HandshakeOperation(PrivateDecrypt, in, inlen, out, outlen, version);
}

bool IsSupportedVersion(const char *version)
{
	if (version == nullptr)
		return false;
	for (const char *supported : g_strSupportVersion)
		if (strcmp(version, supported) == 0)
			return true;
	return false;
}

void PasswordEncrypt(const char *in, char *out, const char *key)
{
	unsigned char fullKey[16] = {0};
	// The constant fills key bytes 8 to 15; without it, nothing is enciphered.
	if (!PasswordConstant(fullKey + 8)) {
		memset(out, 0, 41);
		return;
	}
	// Up to 8 characters of key are used; a shorter key leaves zeros before the constant.
	memcpy(fullKey, key, strnlen(key, 8));
	// A text shorter than one block is enciphered with zeros after it, never with whatever
	// follows it in memory.
	unsigned char block[16] = {0};
	size_t length = strlen(in);
	memcpy(block, in, length < 16 ? length : 16);
	KAES aes(16, reinterpret_cast<const char *>(fullKey));
	aes.Cipher(block, reinterpret_cast<unsigned char *>(out));
	out[16] = '\0';
	if (length > 16) {
		// E.g. a 20-character text: bytes 16 to 19 are copied after the cipher block and out[20]
		// ends it. Characters beyond the 40th are dropped.
		size_t more = length - 16 < 24 ? length - 16 : 24;
		memcpy(out + 16, in + 16, more);
		out[16 + more] = '\0';
	}
	OPENSSL_cleanse(fullKey, sizeof(fullKey));
	OPENSSL_cleanse(block, sizeof(block));
}

void PasswordEncrypt(const char *in, char *out, int key)
{
	char text[9];
	// E.g. 255 gives "000000FF" and -1 gives "FFFFFFFF".
	snprintf(text, sizeof(text), "%08X", static_cast<unsigned>(key));
	PasswordEncrypt(in, out, text);
}
