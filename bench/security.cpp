// Cost of the key routines: one KAES block, one challenge response, and the handshake
// operations, each of which assembles and frees the key (two per session).
#include <benchmark/benchmark.h>

#include <string.h>

#include "clientdatacollect/linux/LinuxDataCollect.h"
#include "security/ApiCrypto.h"
#include "security/KAES.h"

static void BM_KAESCipherBlock(benchmark::State &state)
{
	KAES aes(16, "0123456789abcdef");
	unsigned char block[16] = {1, 2, 3};
	for (auto _ : state) {
		aes.Cipher(block, block);
		benchmark::DoNotOptimize(block);
	}
}
BENCHMARK(BM_KAESCipherBlock);

static void BM_ChallengeResponse(benchmark::State &state)
{
	unsigned char challenge[128];
	memset(challenge, 'c', sizeof(challenge));
	for (auto _ : state) {
		KAES aes(16, "0123456789abcdef");
		unsigned char out[17];
		for (int i = 0; i < 8; i++)
			aes.AESAuth(challenge + 16 * i, out);
		benchmark::DoNotOptimize(out);
	}
}
BENCHMARK(BM_ChallengeResponse);

static void BM_AssembleHandshakeKey(benchmark::State &state)
{
	for (auto _ : state) {
		rsa_st *rsa = nullptr;
		getTheInternelAuthRsaKey(&rsa, "API_20171207_V1");
		FreeTheRsaKey(rsa);
	}
}
BENCHMARK(BM_AssembleHandshakeKey);

// The two operations of one session on the API side.
static void BM_HandshakeApiSide(benchmark::State &state)
{
	unsigned char sessionKey[32] = {7};
	unsigned char fromFront[128];
	int length = 0;
	FrontEncryptRcvedApiShakeHandData(sessionKey, 32, fromFront, &length, "API_20171207_V1");
	for (auto _ : state) {
		unsigned char key[117];
		int keyLength = 0;
		ApidecryptFrontShakeHandData(fromFront, 128, key, &keyLength, "API_20171207_V1");
		unsigned char back[128];
		ApiEncryptFrontShakeHandData(key, keyLength, back, &length, "API_20171207_V1");
		benchmark::DoNotOptimize(back);
	}
}
BENCHMARK(BM_HandshakeApiSide);

static void BM_RsaEncodeCollectData(benchmark::State &state)
{
	unsigned char text[140];
	memset(text, 'x', sizeof(text));
	for (auto _ : state) {
		unsigned char out[256];
		u32 outLength = 0;
		RSA_EncodeCollectData(text, sizeof(text), out, &outLength, 0);
		benchmark::DoNotOptimize(out);
	}
}
BENCHMARK(BM_RsaEncodeCollectData);

// One whole collection, as at each login: only the first of the process runs the two
// external commands.
static void BM_CollectTerminalInformation(benchmark::State &state)
{
	for (auto _ : state) {
		char out[SYSTEM_INFO_HEADED_SIZE];
		int length = 0;
		VXR_GetSystemInfoUnAesEncode(out, length);
		benchmark::DoNotOptimize(out);
	}
}
BENCHMARK(BM_CollectTerminalInformation)->Unit(benchmark::kMillisecond)->Iterations(20);
