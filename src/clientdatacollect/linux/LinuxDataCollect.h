// Terminal information: collects the "@" text describing this machine, encrypts it for the
// receiving side behind an 8-byte header, and the AES step of the form an intermediary
// relays. Free functions on the caller's thread, from any thread. The first collection of
// the process may take noticeable time (it runs external commands for the processor and
// firmware serials, kept for the later ones, under a lock); every one queries devices.
#ifndef ORVEX_CLIENTDATACOLLECT_LINUX_LINUXDATACOLLECT_H
#define ORVEX_CLIENTDATACOLLECT_LINUX_LINUXDATACOLLECT_H

struct rsa_st;
typedef unsigned int u32;

// Size of the headed form: 8 header bytes and a 2048-bit ciphertext.
const int SYSTEM_INFO_HEADED_SIZE = 264;

// text (at least 256 bytes) := the terminal-information text, terminated; length its
// length. 0 when every required item was found, else -1.
int VXR_GetRealSystemInfo(char *text, int &length);

// out (at least 264 bytes) := header and RSA ciphertext of the text; length is 264, or 8
// when the encryption failed. Returns VXR_GetRealSystemInfo's result.
int VXR_GetSystemInfoUnAesEncode(char *out, int &length);

// As VXR_GetSystemInfoUnAesEncode, with the first 16 bytes then enciphered with the
// collection AES key.
int VXR_GetSystemInfo(char *out, int &length);

// Encrypts length bytes of data with the collection RSA key (PKCS #1 v1.5) into out
// (256 bytes); 0 with *outLength set, or -1.
int RSA_EncodeCollectData(unsigned char *data, u32 length, unsigned char *out, u32 *outLength, int unused);

// Enciphers / deciphers the 16 bytes at block in place with the collection AES key.
// 0, or -1 when the key cannot be set up (or its key file is bad).
int AES_EncodeCollectData(unsigned char *block);
int AES_DecodeCollectData(unsigned char *block);

// Puts the collection RSA public key (modulus, exponent, private exponent 0) into rsa.
// 0, or -1 when it cannot be built (or its key file is bad).
int getTheRsaKey(rsa_st *rsa, int unused);

// key (16 bytes) := the collection AES key; returns the last byte written. When the key
// file is bad the key is all zero.
unsigned char Get128BitsAesKey(unsigned char *key);

// Reverses count bytes in place.
void ChangeCharArrayOrder(unsigned char *bytes, int count);

// The first two qualifying interfaces' MACs (13 bytes each) and IPv4 addresses (16 bytes
// each), from the last listed interface on; 0, or -1 when a query failed.
int getLocalMacInfo(char *mac1, char *mac2, char *ip1, char *ip2);

#endif
