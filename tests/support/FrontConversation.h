// The fake front's side of the user API's conversation: API handshake with the test key,
// key verification, the authentication challenge, login, password update, and answers
// in chains on any series. It answers from the front's thread through an OnPackage hook and
// records what it checked. Its crypto uses OpenSSL directly with the test key of
// tests/keys and its own AES computation, never the library's routines, so a fault in
// those shows as a failed handshake or a wrong answer.
//
//   CFakeFront front;
//   CFrontConversation talk(front);          // installs the hook, then the front listens
//   talk.Handshake().keyLength = 33;         // script the next handshakes
//   ... client connects, authenticates, logs in ...
//   talk.WaitForLogins(1); talk.Logins()[0].password ...
// Records on the wire are written byte by byte here from their layouts.
#ifndef ORVEX_TESTS_SUPPORT_FRONTCONVERSATION_H
#define ORVEX_TESTS_SUPPORT_FRONTCONVERSATION_H

#include <stdint.h>

#include <climits>
#include <mutex>
#include <string>
#include <vector>

#include "support/FakeFront.h"
#include "support/FTDCWire.h"

struct rsa_st;

// How the front answers the handshake (defaults: a correct one).
struct THandshakeScript
{
	bool answer = true;              // false: no answer at all
	bool rspInfo = true;             // RspInfo in the 0x3026 answer
	int errorId = 0;
	bool handshakeField = true;
	bool garbageCipher = false;      // 128 bytes not made with the key
	int keyLength = 32;              // session key the front draws
	int dataLength = INT_MIN;        // FrontHandshakeDataLen sent instead of the real one
	bool verifyRspInfo = true;       // RspInfo in the 0x3028 answer
	int verifyErrorId = 0;
	std::string verifyErrorMsg;
};

// How the front answers a login (on series 0).
struct TLoginScript
{
	bool answer = true;
	int errorId = 0;
	std::string tradingDay = "20240105";
	int sessionId = 77;
	int queryFreq = -1;              // -1: no QueryFreq field
	bool rspInfo = true;
};

// A login as the front decoded it.
struct TFrontLogin
{
	int connection;
	uint32_t requestId;
	std::string record;              // the 228 wire bytes of the login record
	std::string passwordPlain;       // Password bytes 0-15 deciphered with the session key
	std::vector<std::pair<int, int>> resume; // dissemination {series, SequenceNo}, in order
	uint16_t series;
};

struct TFrontAuthentication
{
	int connection;
	uint32_t requestId;
	std::string record;              // 221 wire bytes
	bool answerMatched;              // a challenge answer that equals the front's computation
};

class CFrontConversation
{
public:
	// Who lets the front listen once the hook is in place: the constructor, or the owner
	// after scripting what the first connections get.
	enum TListen
	{
		LISTEN_NOW,
		OWNER_LISTENS
	};

	explicit CFrontConversation(CFakeFront &front, TListen listen = LISTEN_NOW);
	~CFrontConversation();
	CFrontConversation(const CFrontConversation &) = delete;
	CFrontConversation &operator=(const CFrontConversation &) = delete;

	// Scripts (take effect for the next package they answer).
	void SetHandshake(const THandshakeScript &script);
	void SetLogin(const TLoginScript &script);
	// The challenge the front sends for an authentication without answer; "" answers at once.
	void SetChallenge(const std::string &challenge, const std::string &authCode, char appType = '1');

	// Observations.
	bool WaitForVerifiedKeys(int count, int timeoutMs = CFakeFront::DEFAULT_WAIT_MS);
	bool WaitForLogins(size_t count, int timeoutMs = CFakeFront::DEFAULT_WAIT_MS);
	bool WaitForAuthentications(size_t count, int timeoutMs = CFakeFront::DEFAULT_WAIT_MS);
	std::vector<TFrontLogin> Logins();
	std::vector<TFrontAuthentication> Authentications();
	// The session key the front chose for the connection ("" before the handshake).
	std::string SessionKey(int connection);
	int VerifiedKeys();

	// Sends a package numbered in the connection's own count of the series (series 0 always
	// goes with number 0). Returns the number used.
	uint32_t SendOnSeries(int connection, uint16_t series, uint32_t tid, const std::string &body,
			      uint32_t requestId = 0, char chain = 'L');
	// One answer over several packages: every body but the last goes with chain 'C'.
	void SendChain(int connection, uint16_t series, uint32_t tid, const std::vector<std::string> &bodies,
		       uint32_t requestId);
	// Sets the next number of a series (as the front's own flow would resume it).
	void SetNextNumber(int connection, uint16_t series, uint32_t next);

	// Record builders (wire bytes).
	static std::string RspInfo(int errorId, const std::string &msg);
	static std::string RspUserLogin(const std::string &tradingDay, int sessionId);
	static std::string QueryFreq(int freq);
	static std::string Dissemination(int series, int sequenceNo);
	static std::string AuthenticationInfo(const std::string &authInfo, int isResult, char appType);
	static std::string UserPasswordUpdate(const std::string &oldPassword, const std::string &newPassword);
	static std::string Int32(int32_t v);
	static std::string Text(const std::string &text, size_t width);

	// AES-128-ECB of one block with OpenSSL.
	static std::string AesBlock(const std::string &key16, const std::string &block16, bool encrypt);
	// The challenge answer the front expects: 8 blocks under the code, mapped to 0-9a-zA-Z.
	static std::string ChallengeAnswer(const std::string &challenge, const std::string &authCode);

private:
	void OnPackage(CFakeFront &front, const TFrontPackage &package);
	void AnswerHandshake(int connection);
	void AnswerVerify(int connection, const std::string &body);
	void AnswerAuthentication(int connection, const TFrontPackage &package);
	void AnswerLogin(int connection, const TFrontPackage &package);
	void AnswerPasswordUpdate(int connection, const TFrontPackage &package);
	uint32_t NextNumber(int connection, uint16_t series);

	CFakeFront &m_front;
	rsa_st *m_pKey;
	std::mutex m_lock;
	THandshakeScript m_handshake;
	TLoginScript m_login;
	std::string m_challenge;
	std::string m_authCode;
	char m_appType;
	std::vector<std::string> m_sessionKeys;
	std::vector<std::vector<uint32_t>> m_numbers; // per connection, per series 0-4
	std::vector<TFrontLogin> m_logins;
	std::vector<TFrontAuthentication> m_authentications;
	int m_nVerified;
};

#endif
