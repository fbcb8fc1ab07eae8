// The stored key material the libraries are built with, as tools/genkeys.py writes it into
// KeyTables.cpp. Read-only data, any thread. The RSA numbers are stored with their first
// 16-byte block enciphered; only the key routines know how to assemble them.
#ifndef ORVEX_SECURITY_KEYTABLES_H
#define ORVEX_SECURITY_KEYTABLES_H

// Table from which the key decoder gathers its AES-128 key: four 4-byte pieces at
// g_AuthKeyPiecePos.
extern const unsigned char g_AuthKeyTable[256];
extern const int g_AuthKeyPiecePos[4];

// Handshake RSA key, big-endian; the exponent is its first byte, the rest of its block padding.
extern const unsigned char g_AuthRsaN[128];
extern const unsigned char g_AuthRsaE[16];
extern const unsigned char g_AuthRsaD[128];
extern const unsigned char g_AuthRsaP[64];
extern const unsigned char g_AuthRsaQ[64];
extern const unsigned char g_AuthRsaDmp1[64];
extern const unsigned char g_AuthRsaDmq1[64];
extern const unsigned char g_AuthRsaIqmp[64];

// Second half of the key of PasswordEncrypt.
extern const unsigned char g_PasswordConstant[8];

// Terminal-information RSA public key: modulus (first block enciphered, decoded with a key
// gathered from g_CollectKeyTable) and plain 3-byte exponent.
extern const unsigned char g_CollectKeyTable[256];
extern const unsigned char g_CollectRsaN[256];
extern const unsigned char g_CollectRsaE[3];

// Terminal-information AES-128 key: 16 bytes at g_AesKeyPos of AesKey.
extern const unsigned char AesKey[2048];
extern const int g_AesKeyPos[16];

#endif
