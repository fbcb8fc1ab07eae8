/*
 * Checks the KAES block cipher against published known answers and against OpenSSL's AES for
 * random keys of 16, 24 and 32 bytes, decrypting each result back to its plaintext. It then checks
 * AESAuth, which encrypts one block and writes each ciphertext byte as one alphanumeric character
 * followed by a terminator. It also checks that the same key and challenge give the same text from
 * fresh objects. Last, it checks that Reset refuses unsupported key sizes and a null key by
 * returning 0, leaving the object to encrypt as a default-constructed one does.
 */
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <openssl/aes.h>
#include <openssl/rand.h>

#include <string>
#include <vector>

#include "security/KAES.h"
#include "support/Hex.h"
#include "support/SecurityTestHelpers.h"

namespace
{
// Writes lowercase two-digit hex with no separators, so the output compares directly with the
// vector strings; digits holds two characters plus the terminator that snprintf adds.
std::string Hex(const unsigned char *bytes, int count)
{
	std::string text;
	char digits[3];
	for (int i = 0; i < count; i++) {
		snprintf(digits, sizeof(digits), "%02x", bytes[i]);
		text += digits;
	}
	return text;
}

struct TKnownAnswer
{
	// Key length in bytes, passed unchanged to Reset; the key text holds twice as many hex digits.
	int keySize;
	const char *key;
	const char *plain;
	const char *cipher;
};
} // namespace

// The example vectors of FIPS-197, Appendix B and Appendix C.1 to C.3.
TEST(KAESTest, ReproducesFips197VectorsForAllKeySizes)
{
	const TKnownAnswer answers[] = {
		{16, "2b7e151628aed2a6abf7158809cf4f3c", "3243f6a8885a308d313198a2e0370734", "3925841d02dc09fbdc118597196a0b32"},
		{16, "000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff", "69c4e0d86a7b0430d8cdb78070b4c55a"},
		{24, "000102030405060708090a0b0c0d0e0f1011121314151617", "00112233445566778899aabbccddeeff",
			"dda97ca4864cdfe06eaf70a0ec0d7191"},
		{32, "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", "00112233445566778899aabbccddeeff",
			"8ea2b7ca516745bfeafc49904b496089"},
	};
	for (const TKnownAnswer &answer : answers) {
		std::vector<unsigned char> key = FromHex(answer.key);
		std::vector<unsigned char> plain = FromHex(answer.plain);
		KAES aes;
		// Reset is expected to return 4 * (keySize / 4 + 7), the number of expanded-key words: 44,
		// 52 and 60 for 16, 24 and 32 bytes.
		EXPECT_EQ(aes.Reset(answer.keySize, reinterpret_cast<const char *>(key.data())),
		          4 * (answer.keySize / 4 + 7));
		unsigned char out[16];
		aes.Cipher(plain.data(), out);
		EXPECT_EQ(Hex(out, 16), answer.cipher) << "key size " << answer.keySize;
		unsigned char back[16];
		aes.InvCipher(out, back);
		EXPECT_EQ(Hex(back, 16), answer.plain) << "key size " << answer.keySize;
	}
}

TEST(KAESTest, MatchesOpenSslOnRandomBlocks)
{
	// AES_set_encrypt_key takes the length in bits, hence keySize * 8; for a 16-byte key only the
	// first 16 of the 32 random bytes are key material.
	for (int keySize : {16, 24, 32}) {
		for (int round = 0; round < 200; round++) {
			unsigned char key[32];
			unsigned char plain[16];
			ASSERT_EQ(RAND_bytes(key, sizeof(key)), 1);
			ASSERT_EQ(RAND_bytes(plain, sizeof(plain)), 1);
			AES_KEY reference;
			ASSERT_EQ(AES_set_encrypt_key(key, keySize * 8, &reference), 0);
			unsigned char expected[16];
			AES_encrypt(plain, expected, &reference);

			KAES aes(keySize, reinterpret_cast<const char *>(key));
			unsigned char out[16];
			aes.Cipher(plain, out);
			ASSERT_EQ(Hex(out, 16), Hex(expected, 16)) << "key size " << keySize;
			unsigned char back[16];
			aes.InvCipher(out, back);
			// Decryption must give back the random plaintext, so InvCipher is also checked for all
			// three key sizes.
			ASSERT_EQ(memcmp(back, plain, 16), 0);
		}
	}
}

// Each wanted ciphertext byte is turned into a plaintext block with OpenSSL's decryption,
// so the mapping is checked on exactly the byte values of the table. Expected characters
// worked out by hand: b mod 62 indexes 0-9 (0..9), a-z (10..35), A-Z (36..61).
TEST(KAESTest, AESAuthMapsEachCipherByteModulo62)
{
	// Includes values on both sides of each multiple of 62, for example 255 mod 62 = 7 gives '7',
	// 200 mod 62 = 14 gives 'e' and 123 mod 62 = 61 gives 'Z'.
	const unsigned char wanted[16] = {0, 62, 61, 123, 185, 247, 255, 9, 10, 35, 36, 1, 71, 72, 200, 100};
	const char *expected = "00ZZZZ79azA19aeC";
	unsigned char key[16];
	for (int i = 0; i < 16; i++)
		key[i] = static_cast<unsigned char>(0xA0 + i);
	AES_KEY reference;
	ASSERT_EQ(AES_set_decrypt_key(key, 128, &reference), 0);
	unsigned char plain[16];
	// Decrypting the wanted bytes with the same key gives a block whose encryption is exactly
	// those bytes.
	AES_decrypt(wanted, plain, &reference);

	KAES aes(16, reinterpret_cast<const char *>(key));
	unsigned char out[18];
	// 0x7F marks bytes left untouched: out[16] must become the terminator and out[17] must keep
	// the marker.
	memset(out, 0x7F, sizeof(out));
	aes.AESAuth(plain, out);
	EXPECT_EQ(std::string(reinterpret_cast<const char *>(out)), expected);
	EXPECT_EQ(out[16], 0);
	EXPECT_EQ(out[17], 0x7F) << "writes 17 bytes, no more";
}

TEST(KAESTest, AESAuthWritesSixteenAlphanumericsForAnyBlock)
{
	for (int round = 0; round < 100; round++) {
		unsigned char key[16];
		unsigned char block[16];
		ASSERT_EQ(RAND_bytes(key, sizeof(key)), 1);
		ASSERT_EQ(RAND_bytes(block, sizeof(block)), 1);
		KAES aes(16, reinterpret_cast<const char *>(key));
		unsigned char out[17];
		aes.AESAuth(block, out);
		ASSERT_EQ(strlen(reinterpret_cast<const char *>(out)), 16u);
		for (int i = 0; i < 16; i++)
			ASSERT_TRUE(isalnum(out[i])) << static_cast<int>(out[i]);
	}
}

TEST(KAESTest, ChallengeResponseIsRepeatable)
{
	// KAES is given size 16, so the 16 characters are the key and the array's terminator lies past
	// it.
	const char authCode[17] = "0123456789ABCDEF";
	unsigned char challenge[128];
	for (int i = 0; i < 128; i++)
		challenge[i] = static_cast<unsigned char>('a' + i % 26);
	std::string first;
	std::string second;
	// Each pass builds a new object, so equal results show that the text depends only on the key
	// and the challenge.
	for (std::string *response : {&first, &second}) {
		KAES aes(16, authCode);
		for (int block = 0; block < 8; block++) {
			unsigned char out[17];
			aes.AESAuth(challenge + 16 * block, out);
			*response += reinterpret_cast<const char *>(out);
		}
	}
	// Eight blocks of 16 characters give 128.
	EXPECT_EQ(first.size(), 128u);
	EXPECT_EQ(first, second);
}

// A size outside 16, 24 and 32 once left the round count unset and ran the key schedule
// off its array; now the object stays keyless and well defined.
TEST(KAESTest, RejectsUnsupportedKeySizeAndStaysDefined)
{
	const char key[64] = "any key material that is long enough for every size tried";
	unsigned char block[16] = {1, 2, 3};
	unsigned char keyless[16];
	KAES fresh;
	// Output of an object that was never given a key; a refused Reset must reproduce it.
	fresh.Cipher(block, keyless);

	for (int size : {0, -1, 8, 15, 17, 31, 33, 64}) {
		// Starting from a keyed object shows that a refused size drops the earlier key instead of
		// keeping it.
		KAES aes(16, key);
		EXPECT_EQ(aes.Reset(size, key), 0) << size;
		unsigned char out[16];
		aes.Cipher(block, out);
		EXPECT_EQ(memcmp(out, keyless, 16), 0) << "size " << size << " leaves the object keyless";
	}
	KAES nullKey;
	EXPECT_EQ(nullKey.Reset(16, nullptr), 0);
}
