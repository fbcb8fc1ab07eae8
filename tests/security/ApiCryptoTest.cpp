#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <openssl/aes.h>
#include <openssl/bn.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>

#include <string>
#include <vector>

#include "security/ApiCrypto.h"
#include "security/KeyFiles.h"
#include "security/KeyTables.h"
#include "support/SecurityTestHelpers.h"
#include "support/TempDir.h"

namespace
{
const char *Version = "API_20171207_V1";

std::vector<unsigned char> RandomBytes(int count)
{
	std::vector<unsigned char> bytes(count);
	RAND_bytes(bytes.data(), count);
	return bytes;
}

// The fake front's side: what it does with its own copy of the key, through OpenSSL alone.
std::vector<unsigned char> FrontPrivateEncrypt(RSA *key, const std::vector<unsigned char> &plain)
{
	std::vector<unsigned char> out(RSA_size(key));
	int n = RSA_private_encrypt(static_cast<int>(plain.size()), plain.data(), out.data(), key,
	                            RSA_PKCS1_PADDING);
	out.resize(n > 0 ? n : 0);
	return out;
}

std::string WritePem(const CTempDir &dir, const char *name, RSA *key)
{
	std::string path = dir.Path() + "/" + name;
	FILE *fp = fopen(path.c_str(), "w");
	PEM_write_RSAPrivateKey(fp, key, nullptr, nullptr, 0, nullptr, nullptr);
	fclose(fp);
	return path;
}

RSA *GenerateKey(int bits, unsigned long exponent)
{
	RSA *key = RSA_new();
	BIGNUM *e = BN_new();
	BN_set_word(e, exponent);
	RSA_generate_key_ex(key, bits, e, nullptr);
	BN_free(e);
	return key;
}

class ApiCryptoTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		unsetenv(ORVEX_ENV_HANDSHAKE_KEY);
		unsetenv(ORVEX_ENV_PASSWORD_CONSTANT);
		m_front = ReadPrivateKey(TestKeyPath("handshake_test_key.pem"));
		ASSERT_NE(m_front, nullptr);
	}
	void TearDown() override { RSA_free(m_front); }

	RSA *m_front = nullptr;
};
} // namespace

TEST_F(ApiCryptoTest, PasswordFieldRoundTripsAndKeepsBytes16To39)
{
	unsigned char key[16];
	RAND_bytes(key, sizeof(key));
	char field[41];
	for (int i = 0; i < 41; i++)
		field[i] = static_cast<char>('A' + i % 26);
	char encoded[41];
	memset(encoded, '#', sizeof(encoded));
	ASSERT_EQ(EncodeDataUsingAesKey(field, encoded, key), 0);
	EXPECT_NE(memcmp(encoded, field, 16), 0);
	EXPECT_EQ(memcmp(encoded + 16, field + 16, 24), 0);
	EXPECT_EQ(encoded[40], '#') << "byte 40 is not touched";

	char decoded[41];
	memset(decoded, '#', sizeof(decoded));
	ASSERT_EQ(DecodeDataUsingAesKey(encoded, decoded, key), 0);
	EXPECT_EQ(memcmp(decoded, field, 40), 0);
}

// A short password is enciphered with its terminator and whatever follows it in the
// field, exactly one AES-128 block as OpenSSL computes it.
TEST_F(ApiCryptoTest, ShortPasswordEnciphersTheWholeFirstBlockOfTheField)
{
	unsigned char key[16];
	RAND_bytes(key, sizeof(key));
	char field[41];
	memset(field, 0x5A, sizeof(field));
	memcpy(field, "abcde", 6);
	char encoded[41];
	ASSERT_EQ(EncodeDataUsingAesKey(field, encoded, key), 0);

	AES_KEY reference;
	AES_set_encrypt_key(key, 128, &reference);
	unsigned char expected[16];
	AES_encrypt(reinterpret_cast<const unsigned char *>(field), expected, &reference);
	EXPECT_EQ(memcmp(encoded, expected, 16), 0);

	char inPlace[41];
	memcpy(inPlace, field, sizeof(inPlace));
	ASSERT_EQ(EncodeDataUsingAesKey(inPlace, inPlace, key), 0);
	EXPECT_EQ(memcmp(inPlace, encoded, 40), 0);
}

TEST_F(ApiCryptoTest, AssembledKeyIsTheDefaultPemKey)
{
	RSA *rsa = nullptr;
	ASSERT_EQ(getTheInternelAuthRsaKey(&rsa, Version), 0);
	ASSERT_NE(rsa, nullptr);
	const BIGNUM *n, *e, *d, *pemN, *pemE, *pemD;
	RSA_get0_key(rsa, &n, &e, &d);
	RSA_get0_key(m_front, &pemN, &pemE, &pemD);
	EXPECT_EQ(BN_cmp(n, pemN), 0);
	EXPECT_EQ(BN_cmp(e, pemE), 0);
	EXPECT_EQ(BN_cmp(d, pemD), 0);
	EXPECT_EQ(BN_num_bits(n), 1024);
	EXPECT_LE(BN_num_bytes(e), 1);
	EXPECT_EQ(RSA_check_key(rsa), 1) << "primes and CRT values belong to the same key";
	EXPECT_EQ(FreeTheRsaKey(rsa), 0);

	RSA *other = nullptr;
	ASSERT_EQ(getTheInternelAuthRsaKey(&other, "anything"), 0) << "the version is not looked at";
	RSA_get0_key(other, &n, nullptr, nullptr);
	EXPECT_EQ(BN_cmp(n, pemN), 0);
	FreeTheRsaKey(other);
}

TEST_F(ApiCryptoTest, ApiDecryptsWhatTheFrontEncryptedWithThePrivateKey)
{
	std::vector<unsigned char> sessionKey = RandomBytes(32);
	std::vector<unsigned char> handshake = FrontPrivateEncrypt(m_front, sessionKey);
	ASSERT_EQ(handshake.size(), 128u);
	unsigned char out[117];
	int outLength = 0;
	ASSERT_EQ(ApidecryptFrontShakeHandData(handshake.data(), 128, out, &outLength, Version), 0);
	ASSERT_EQ(outLength, 32);
	EXPECT_EQ(memcmp(out, sessionKey.data(), 32), 0);

	// The library's own front-side function makes the same kind of data.
	unsigned char made[128];
	int madeLength = 0;
	ASSERT_EQ(FrontEncryptRcvedApiShakeHandData(sessionKey.data(), 32, made, &madeLength, Version), 0);
	ASSERT_EQ(madeLength, 128);
	ASSERT_EQ(ApidecryptFrontShakeHandData(made, 128, out, &outLength, Version), 0);
	EXPECT_EQ(outLength, 32);
	EXPECT_EQ(memcmp(out, sessionKey.data(), 32), 0);
}

TEST_F(ApiCryptoTest, FrontDecryptsWhatTheApiEncryptedWithThePublicKey)
{
	std::vector<unsigned char> sessionKey = RandomBytes(32);
	unsigned char encrypted[128];
	int length = 0;
	ASSERT_EQ(ApiEncryptFrontShakeHandData(sessionKey.data(), 32, encrypted, &length, Version), 0);
	ASSERT_EQ(length, 128);

	unsigned char plain[128];
	int n = RSA_private_decrypt(128, encrypted, plain, m_front, RSA_PKCS1_PADDING);
	ASSERT_EQ(n, 32);
	EXPECT_EQ(memcmp(plain, sessionKey.data(), 32), 0);

	unsigned char back[117];
	int backLength = 0;
	ASSERT_EQ(FrontdecryptRcvedApiShakeHandData(encrypted, 128, back, &backLength, Version), 0);
	ASSERT_EQ(backLength, 32);
	EXPECT_EQ(memcmp(back, sessionKey.data(), 32), 0);
}

TEST_F(ApiCryptoTest, ApiCannotDecryptItsOwnEncryption)
{
	std::vector<unsigned char> sessionKey = RandomBytes(32);
	unsigned char encrypted[128];
	int length = 0;
	ASSERT_EQ(ApiEncryptFrontShakeHandData(sessionKey.data(), 32, encrypted, &length, Version), 0);
	unsigned char out[117];
	int outLength = -77;
	EXPECT_EQ(ApidecryptFrontShakeHandData(encrypted, 128, out, &outLength, Version), -1);
	EXPECT_EQ(outLength, -77) << "the output length is not set on failure";
}

// PKCS #1 v1.5 encryption pads with random bytes: two encryptions of one text differ,
// yet both decrypt to it.
TEST_F(ApiCryptoTest, TwoEncryptionsOfOneKeyDifferAndBothDecrypt)
{
	std::vector<unsigned char> sessionKey = RandomBytes(32);
	unsigned char first[128], second[128];
	int length = 0;
	ASSERT_EQ(ApiEncryptFrontShakeHandData(sessionKey.data(), 32, first, &length, Version), 0);
	ASSERT_EQ(ApiEncryptFrontShakeHandData(sessionKey.data(), 32, second, &length, Version), 0);
	EXPECT_NE(memcmp(first, second, 128), 0);
	for (const unsigned char *cipher : {first, second}) {
		unsigned char plain[128];
		ASSERT_EQ(RSA_private_decrypt(128, cipher, plain, m_front, RSA_PKCS1_PADDING), 32);
		EXPECT_EQ(memcmp(plain, sessionKey.data(), 32), 0);
	}
}

// Lengths come from the peer; the crypto library never sees one outside 1 to 128.
TEST_F(ApiCryptoTest, RejectsHandshakeLengthsOutsideOneTo128)
{
	std::vector<unsigned char> input = RandomBytes(512);
	unsigned char out[512];
	for (int length : {0, -1, -128, 129, 256, 512}) {
		int outLength = -77;
		EXPECT_EQ(ApidecryptFrontShakeHandData(input.data(), length, out, &outLength, Version), -1) << length;
		EXPECT_EQ(ApiEncryptFrontShakeHandData(input.data(), length, out, &outLength, Version), -1) << length;
		EXPECT_EQ(FrontdecryptRcvedApiShakeHandData(input.data(), length, out, &outLength, Version), -1) << length;
		EXPECT_EQ(outLength, -77);
	}
	int outLength = 0;
	EXPECT_EQ(ApiEncryptFrontShakeHandData(input.data(), 118, out, &outLength, Version), -1) << "over 117 bytes do not fit";
	EXPECT_EQ(ApidecryptFrontShakeHandData(input.data(), 64, out, &outLength, Version), -1) << "not a whole block";
}

TEST_F(ApiCryptoTest, KnowsExactlyTheFiveVersions)
{
	struct
	{
		const char *text;
		bool supported;
	} cases[] = {
		{"API_20171207_V1", true},
		{"API_20171207_V2", true},
		{"API_20171207_V3", true},
		{"API_20171207_V4", true},
		{"API_20171207_V5", true},
		{"", false},
		{"API_20171207_V6", false},
		{"api_20171207_v1", false},
		{"API_20171207_V1 ", false},
		{"API_20171207_V", false},
	};
	for (const auto &c : cases)
		EXPECT_EQ(IsSupportedVersion(c.text), c.supported) << '"' << c.text << '"';
	EXPECT_FALSE(IsSupportedVersion(nullptr));
}

TEST_F(ApiCryptoTest, KeyBlockCodingRoundTripsAndUsesTheGatheredKey)
{
	std::vector<unsigned char> table = RandomBytes(256);
	unsigned char block[16], original[16];
	RAND_bytes(block, sizeof(block));
	memcpy(original, block, 16);
	ASSERT_EQ(encodeRsaKey(block, table.data()), 0);

	unsigned char key[16];
	for (int i = 0; i < 4; i++)
		memcpy(key + 4 * i, table.data() + g_AuthKeyPiecePos[i], 4);
	AES_KEY reference;
	AES_set_encrypt_key(key, 128, &reference);
	unsigned char expected[16];
	AES_encrypt(original, expected, &reference);
	EXPECT_EQ(memcmp(block, expected, 16), 0);

	ASSERT_EQ(DecodeRsaKey(block, table.data()), 0);
	EXPECT_EQ(memcmp(block, original, 16), 0);
}

// Expected blocks come from OpenSSL with the key text followed by the constant of
// tests/keys/password_test_constant.hex, which the tool wrote beside the built-in table.
TEST_F(ApiCryptoTest, PasswordEncryptEnciphersUnderKeyTextAndConstant)
{
	std::vector<unsigned char> constant = ReadHexFile(TestKeyPath("password_test_constant.hex"));
	ASSERT_EQ(constant.size(), 8u);
	auto expectedBlock = [&](const char *keyText, const char *text) {
		unsigned char key[16] = {0};
		memcpy(key, keyText, strnlen(keyText, 8));
		memcpy(key + 8, constant.data(), 8);
		unsigned char block[16] = {0};
		memcpy(block, text, std::min<size_t>(strlen(text), 16));
		AES_KEY reference;
		AES_set_encrypt_key(key, 128, &reference);
		std::vector<unsigned char> out(16);
		AES_encrypt(block, out.data(), &reference);
		return out;
	};

	char out[41];
	memset(out, '#', sizeof(out));
	PasswordEncrypt("secret", out, "K3y-Text");
	EXPECT_EQ(memcmp(out, expectedBlock("K3y-Text", "secret").data(), 16), 0);
	EXPECT_EQ(out[16], '\0');

	const char *longText = "0123456789ABCDEFghijklmnopqrstuvwxyz0123456789";
	memset(out, '#', sizeof(out));
	PasswordEncrypt(longText, out, "K3y-Text");
	EXPECT_EQ(memcmp(out, expectedBlock("K3y-Text", longText).data(), 16), 0);
	EXPECT_EQ(std::string(out + 16, 24), std::string(longText + 16, 24)) << "at most 24 more characters";

	char fromInt[41], fromText[41];
	PasswordEncrypt("secret", fromInt, 0x1A2B);
	PasswordEncrypt("secret", fromText, "00001A2B");
	EXPECT_EQ(memcmp(fromInt, fromText, 17), 0);
	EXPECT_EQ(memcmp(fromInt, expectedBlock("00001A2B", "secret").data(), 16), 0);
}

TEST_F(ApiCryptoTest, PasswordConstantCanBeReplacedByKeyFile)
{
	CTempDir dir;
	char before[41], after[41];
	PasswordEncrypt("secret", before, "K3y-Text");
	{
		CScopedEnv env(ORVEX_ENV_PASSWORD_CONSTANT, dir.Write("constant.hex", "0011223344556677\n"));
		PasswordEncrypt("secret", after, "K3y-Text");
	}
	EXPECT_NE(memcmp(before, after, 16), 0);
	unsigned char key[16] = {'K', '3', 'y', '-', 'T', 'e', 'x', 't', 0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77};
	unsigned char block[16] = {'s', 'e', 'c', 'r', 'e', 't'};
	AES_KEY reference;
	AES_set_encrypt_key(key, 128, &reference);
	unsigned char expected[16];
	AES_encrypt(block, expected, &reference);
	EXPECT_EQ(memcmp(after, expected, 16), 0);

	CScopedEnv bad(ORVEX_ENV_PASSWORD_CONSTANT, dir.Write("bad.hex", "not hex at all\n"));
	char refused[41];
	memset(refused, '#', sizeof(refused));
	PasswordEncrypt("secret", refused, "K3y-Text");
	EXPECT_EQ(std::string(refused, 41), std::string(41, '\0'));
}

TEST_F(ApiCryptoTest, HandshakeKeyFileReplacesTheBuiltInKey)
{
	CTempDir dir;
	RSA *fresh = GenerateKey(1024, 3);
	ASSERT_NE(fresh, nullptr);
	std::vector<unsigned char> sessionKey = RandomBytes(32);
	std::vector<unsigned char> byFresh = FrontPrivateEncrypt(fresh, sessionKey);
	std::vector<unsigned char> byDefault = FrontPrivateEncrypt(m_front, sessionKey);
	unsigned char out[117];
	int outLength = 0;
	{
		CScopedEnv env(ORVEX_ENV_HANDSHAKE_KEY, WritePem(dir, "fresh.pem", fresh));
		RSA *rsa = nullptr;
		ASSERT_EQ(getTheInternelAuthRsaKey(&rsa, Version), 0);
		const BIGNUM *n, *freshN;
		RSA_get0_key(rsa, &n, nullptr, nullptr);
		RSA_get0_key(fresh, &freshN, nullptr, nullptr);
		EXPECT_EQ(BN_cmp(n, freshN), 0);
		FreeTheRsaKey(rsa);

		ASSERT_EQ(ApidecryptFrontShakeHandData(byFresh.data(), 128, out, &outLength, Version), 0);
		EXPECT_EQ(outLength, 32);
		EXPECT_EQ(memcmp(out, sessionKey.data(), 32), 0);
		EXPECT_EQ(ApidecryptFrontShakeHandData(byDefault.data(), 128, out, &outLength, Version), -1);

		unsigned char encrypted[128];
		ASSERT_EQ(ApiEncryptFrontShakeHandData(sessionKey.data(), 32, encrypted, &outLength, Version), 0);
		unsigned char plain[128];
		EXPECT_EQ(RSA_private_decrypt(128, encrypted, plain, fresh, RSA_PKCS1_PADDING), 32);
	}
	// Back to the built-in key once the variable is gone.
	EXPECT_EQ(ApidecryptFrontShakeHandData(byDefault.data(), 128, out, &outLength, Version), 0);
	EXPECT_EQ(ApidecryptFrontShakeHandData(byFresh.data(), 128, out, &outLength, Version), -1);
	RSA_free(fresh);
}

// A named key file that cannot be used fails the handshake rather than falling back to the
// built-in key the operator meant to replace.
TEST_F(ApiCryptoTest, BadHandshakeKeyFileFailsInsteadOfFallingBack)
{
	CTempDir dir;
	RSA *tooBig = GenerateKey(2048, 3);
	std::string cases[] = {
		dir.Path() + "/missing.pem",
		dir.Write("garbage.pem", "-----BEGIN PRIVATE KEY-----\nnot base64\n-----END PRIVATE KEY-----\n"),
		WritePem(dir, "big.pem", tooBig),
		TestKeyPath("collect_test_pub.pem"),
	};
	std::vector<unsigned char> byDefault = FrontPrivateEncrypt(m_front, RandomBytes(32));
	for (const std::string &path : cases) {
		CScopedEnv env(ORVEX_ENV_HANDSHAKE_KEY, path);
		RSA *rsa = reinterpret_cast<RSA *>(0x1);
		EXPECT_EQ(getTheInternelAuthRsaKey(&rsa, Version), -1) << path;
		EXPECT_EQ(rsa, nullptr);
		unsigned char out[117];
		int outLength = 0;
		EXPECT_EQ(ApidecryptFrontShakeHandData(byDefault.data(), 128, out, &outLength, Version), -1) << path;
	}
	RSA_free(tooBig);
}
