/*
 * Loads key material from files named by environment variables, reading each variable at call
 * time. Each loader returns KEY_FILE_NOT_SET when the variable is unset or empty, and KEY_FILE_BAD
 * when the file cannot be opened or lacks the expected form. Otherwise it returns KEY_FILE_LOADED.
 * PEM keys are parsed by OpenSSL, and hexadecimal keys by a small parser that wipes its buffer.
 */
#include "security/KeyFiles.h"

#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <openssl/bn.h>
#include <openssl/crypto.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include "utility/FileUtil.h"

// An encrypted key file must fail, not prompt on the program's terminal.
static int NoPassphrase(char *, int, int, void *)
{
	return -1;
}

static const char *KeyFilePath(const char *variable)
{
	const char *path = getenv(variable);
	if (path == nullptr || path[0] == '\0')
		return nullptr;
	return path;
}

static int HexValue(char c)
{
	if (c >= '0' && c <= '9')
		return c - '0';
	if (c >= 'a' && c <= 'f')
		return c - 'a' + 10;
	if (c >= 'A' && c <= 'F')
		return c - 'A' + 10;
	return -1;
}

int LoadHandshakeKeyFile(rsa_st **rsa)
{
	*rsa = nullptr;
	const char *path = KeyFilePath(ORVEX_ENV_HANDSHAKE_KEY);
	if (path == nullptr)
		return KEY_FILE_NOT_SET;
	FILE *fp = mfopen(path, "r");
	if (fp == nullptr)
		return KEY_FILE_BAD;
	RSA *key = PEM_read_RSAPrivateKey(fp, nullptr, NoPassphrase, nullptr);
	fclose(fp);
	if (key == nullptr)
		return KEY_FILE_BAD;
	// Callers size their buffers for a 1024-bit key; the front functions need the private part.
	const BIGNUM *d = nullptr;
	RSA_get0_key(key, nullptr, nullptr, &d);
	// RSA_size counts bytes, so 128 means a 1024-bit modulus.
	if (RSA_size(key) != 128 || d == nullptr) {
		RSA_free(key);
		return KEY_FILE_BAD;
	}
	*rsa = key;
	return KEY_FILE_LOADED;
}

int LoadCollectRsaKeyFile(rsa_st *rsa)
{
	const char *path = KeyFilePath(ORVEX_ENV_COLLECT_RSA_KEY);
	if (path == nullptr)
		return KEY_FILE_NOT_SET;
	FILE *fp = mfopen(path, "r");
	if (fp == nullptr)
		return KEY_FILE_BAD;
	// The SubjectPublicKeyInfo form is tried first, then, after rewinding, the PKCS #1
	// RSAPublicKey form.
	RSA *key = PEM_read_RSA_PUBKEY(fp, nullptr, NoPassphrase, nullptr);
	if (key == nullptr) {
		rewind(fp);
		key = PEM_read_RSAPublicKey(fp, nullptr, NoPassphrase, nullptr);
	}
	fclose(fp);
	if (key == nullptr)
		return KEY_FILE_BAD;
	// The headed form has room for exactly 256 bytes of ciphertext.
	if (RSA_size(key) != 256) {
		RSA_free(key);
		return KEY_FILE_BAD;
	}
	const BIGNUM *n = nullptr;
	const BIGNUM *e = nullptr;
	RSA_get0_key(key, &n, &e, nullptr);
	BIGNUM *nCopy = BN_dup(n);
	BIGNUM *eCopy = BN_dup(e);
	BIGNUM *d = BN_new();
	RSA_free(key);
	// RSA_set0_key takes the copies only on success; otherwise they are freed here. After the
	// hand-over the private exponent is zeroed through d, which rsa now owns.
	if (nCopy == nullptr || eCopy == nullptr || d == nullptr || RSA_set0_key(rsa, nCopy, eCopy, d) != 1) {
		BN_free(nCopy);
		BN_free(eCopy);
		BN_free(d);
		return KEY_FILE_BAD;
	}
	BN_zero(d);
	return KEY_FILE_LOADED;
}

int LoadHexKeyFile(const char *variable, unsigned char *key, int length)
{
	const char *path = KeyFilePath(variable);
	if (path == nullptr)
		return KEY_FILE_NOT_SET;
	FILE *fp = mfopen(path, "r");
	if (fp == nullptr)
		return KEY_FILE_BAD;
	char text[130];
	// At most 129 bytes are read, room for 64 key bytes in hex plus a line end.
	size_t got = fread(text, 1, sizeof(text) - 1, fp);
	fclose(fp);
	text[got] = '\0';
	int result = KEY_FILE_LOADED;
	size_t used = static_cast<size_t>(length) * 2;
	// E.g. length 8 needs 16 digits. "0123456789abcdef\n" loads, while 15 digits, a non-hex digit
	// or any non-space character after the sixteenth digit fails.
	if (used > got) {
		result = KEY_FILE_BAD;
	} else {
		for (int i = 0; i < length && result == KEY_FILE_LOADED; i++) {
			int high = HexValue(text[2 * i]);
			int low = HexValue(text[2 * i + 1]);
			if (high < 0 || low < 0)
				result = KEY_FILE_BAD;
			else
				key[i] = static_cast<unsigned char>(high * 16 + low);
		}
		for (size_t i = used; i < got && result == KEY_FILE_LOADED; i++)
			if (!isspace(static_cast<unsigned char>(text[i])))
				result = KEY_FILE_BAD;
	}
	OPENSSL_cleanse(text, sizeof(text));
	if (result != KEY_FILE_LOADED)
		OPENSSL_cleanse(key, length);
	return result;
}
