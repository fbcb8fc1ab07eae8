// The system's own AES block cipher (128, 192 and 256-bit keys, one 16-byte block per
// call) with AESAuth, which turns one enciphered block into 16 printable characters.
// An object holds its state and key schedule: one thread at a time; no resources owned.
#ifndef ORVEX_SECURITY_KAES_H
#define ORVEX_SECURITY_KAES_H

class KAES
{
public:
	// Keyless until Reset: enciphers with an all-zero schedule, never undefined.
	KAES();
	KAES(int keySize, const char *key);
	virtual ~KAES();

	// keySize is 16, 24 or 32 bytes. Returns the number of schedule words, or 0 for any
	// other size, which leaves the object keyless.
	int Reset(int keySize, const char *key);
	void SetNbNkNr(int keySize);
	int KeyExpansion();

	void Cipher(const unsigned char *in, unsigned char *out);
	void InvCipher(const unsigned char *in, unsigned char *out);

	// Cipher, then each byte b becomes character b mod 62 of 0-9a-zA-Z; out needs 17 bytes
	// (out[16] is the terminator).
	void AESAuth(const unsigned char *in, unsigned char *out);

private:
	void AddRoundKey(int round);
	void SubBytes();
	void InvSubBytes();
	void ShiftRows();
	void InvShiftRows();
	void MixColumns();
	void InvMixColumns();
	void SubWord(const unsigned char *word, unsigned char *result);
	void RotWord(const unsigned char *word, unsigned char *result);

	static unsigned char gfmultby01(unsigned char b);
	static unsigned char gfmultby02(unsigned char b);
	static unsigned char gfmultby03(unsigned char b);
	static unsigned char gfmultby09(unsigned char b);
	static unsigned char gfmultby0b(unsigned char b);
	static unsigned char gfmultby0d(unsigned char b);
	static unsigned char gfmultby0e(unsigned char b);

	void Clear();

	int m_Nb;
	int m_Nk;
	int m_Nr;
	unsigned char m_State[4][4];
	unsigned char m_key[32];
	unsigned char m_w[240];
};

#endif
