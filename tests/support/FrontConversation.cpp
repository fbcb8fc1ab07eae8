/*
 * Scripts the fake front's side of the handshake, API-key check, authentication, login and
 * password update, installed as the front's package hook. The test thread sets scripts and reads
 * records under m_lock. The hook runs on the front's thread, copies the script it needs under the
 * same lock, and answers through the front without holding the lock. The handshake's random key is
 * kept per connection: the verify step compares against it and login deciphers the password with
 * it. Numbers for series 1 to 4 are counted per connection, and chains that are not final are
 * framed by hand.
 */
#include "support/FrontConversation.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <string.h>

#include "ftddata/FtdPackageDefines.h"

namespace {

// Login record (id 0x1002, 228 bytes): Password at 36, 41 bytes.
const size_t LOGIN_LENGTH = 228;
// Only the first 16 of the 41 password bytes are deciphered, one AES block.
const size_t LOGIN_PASSWORD = 36;
// Authentication record (id 0x1012, 221 bytes): AuthInfo at 38 (129 bytes), IsResult at 167.
const size_t AUTH_LENGTH = 221;
const size_t AUTH_INFO = 38;
const size_t AUTH_IS_RESULT = 167;

// Big-endian read; callers make sure at + 4 fits. For example, bytes 00 00 00 80 give 128.
uint32_t Get32(const std::string &s, size_t at)
{
	return (static_cast<uint32_t>(static_cast<unsigned char>(s[at])) << 24) |
	       (static_cast<uint32_t>(static_cast<unsigned char>(s[at + 1])) << 16) |
	       (static_cast<uint32_t>(static_cast<unsigned char>(s[at + 2])) << 8) |
	       static_cast<uint32_t>(static_cast<unsigned char>(s[at + 3]));
}

uint16_t Get16(const std::string &s, size_t at)
{
	return static_cast<uint16_t>((static_cast<unsigned char>(s[at]) << 8) | static_cast<unsigned char>(s[at + 1]));
}

// Every record of a field id in a body, in order.
std::vector<std::string> Records(const std::string &body, uint16_t fieldId)
{
	// Walks records laid out as id (2), length (2), then bytes. For example, 10 02 00 03 'a' 'b'
	// 'c' yields "abc" for id 0x1002.
	std::vector<std::string> found;
	size_t at = 0;
	while (at + 4 <= body.size()) {
		uint16_t id = Get16(body, at);
		uint16_t length = Get16(body, at + 2);
		// A record whose length runs past the body ends the walk, so records after it are not
		// searched.
		if (at + 4 + length > body.size())
			break;
		if (id == fieldId)
			found.push_back(body.substr(at + 4, length));
		at += 4 + length;
	}
	return found;
}

std::string Record(uint16_t fieldId, const std::string &bytes)
{
	return FTDCWire::Record(fieldId, bytes);
}

} // namespace

// A missing or unreadable key file leaves m_pKey null. After that the handshake is never answered
// and verification never matches.
CFrontConversation::CFrontConversation(CFakeFront &front, TListen listen)
	: m_front(front), m_pKey(nullptr), m_appType('1'), m_nVerified(0)
{
	std::string path = std::string(ORVEX_SOURCE_DIR) + "/tests/keys/handshake_test_key.pem";
	FILE *file = fopen(path.c_str(), "r");
	if (file != nullptr) {
		EVP_PKEY *key = PEM_read_PrivateKey(file, nullptr, nullptr, nullptr);
		fclose(file);
		if (key != nullptr) {
			m_pKey = EVP_PKEY_get1_RSA(key);
			EVP_PKEY_free(key);
		}
	}
	// Installed before Listen, so a client's first package is answered whenever that client
	// connected.
	m_front.OnPackage([this](CFakeFront &f, const TFrontPackage &p) { OnPackage(f, p); });
	if (listen == LISTEN_NOW)
		m_front.Listen();
}

CFrontConversation::~CFrontConversation()
{
	// Removing the hook waits for a call still running, so this object stays valid for that call
	// and the key is freed only after it.
	m_front.OnPackage(nullptr);
	if (m_pKey != nullptr)
		RSA_free(m_pKey);
}

void CFrontConversation::SetHandshake(const THandshakeScript &script)
{
	std::lock_guard<std::mutex> guard(m_lock);
	m_handshake = script;
}

void CFrontConversation::SetLogin(const TLoginScript &script)
{
	std::lock_guard<std::mutex> guard(m_lock);
	m_login = script;
}

void CFrontConversation::SetChallenge(const std::string &challenge, const std::string &authCode, char appType)
{
	std::lock_guard<std::mutex> guard(m_lock);
	m_challenge = challenge;
	m_authCode = authCode;
	m_appType = appType;
}

// Big-endian two's complement; for example, -1 gives ff ff ff ff.
std::string CFrontConversation::Int32(int32_t v)
{
	uint32_t u = static_cast<uint32_t>(v);
	std::string out(4, '\0');
	out[0] = static_cast<char>(u >> 24);
	out[1] = static_cast<char>(u >> 16);
	out[2] = static_cast<char>(u >> 8);
	out[3] = static_cast<char>(u);
	return out;
}

// Truncates or pads with NULs to exactly width bytes; for example, "ab" with width 4 gives 'a' 'b'
// 0 0.
std::string CFrontConversation::Text(const std::string &text, size_t width)
{
	std::string out = text.substr(0, width);
	out.resize(width, '\0');
	return out;
}

// 4 + 81 = 85 bytes under field id 0x0000.
std::string CFrontConversation::RspInfo(int errorId, const std::string &msg)
{
	return Record(0x0000, Int32(errorId) + Text(msg, 81));
}

std::string CFrontConversation::RspUserLogin(const std::string &tradingDay, int sessionId)
{
	// TradingDay at 0 (9), SessionID at 90 (4) of 152 bytes.
	std::string record(152, '\0');
	record.replace(0, 9, Text(tradingDay, 9));
	record.replace(90, 4, Int32(sessionId));
	return Record(0x1003, record);
}

std::string CFrontConversation::QueryFreq(int freq)
{
	return Record(0x4036, Int32(freq));
}

// 2-byte series then 4-byte number, 6 bytes, the size AnswerLogin accepts for resume records.
std::string CFrontConversation::Dissemination(int series, int sequenceNo)
{
	std::string record;
	record.push_back(static_cast<char>((series >> 8) & 0xFF));
	record.push_back(static_cast<char>(series & 0xFF));
	return Record(0x1001, record + Int32(sequenceNo));
}

std::string CFrontConversation::AuthenticationInfo(const std::string &authInfo, int isResult, char appType)
{
	// Offsets: 11 + 16 + 11 puts AuthInfo at 38, plus 129 puts IsResult at 167, then 4 + 33 + 1 +
	// 16 make 221, matching AUTH_INFO, AUTH_IS_RESULT and AUTH_LENGTH.
	std::string record = Text("9999", 11) + Text("user01", 16) + Text("product", 11) + Text(authInfo, 129) +
			     Int32(isResult) + Text("app-id", 33) + std::string(1, appType) + Text("", 16);
	return Record(0x1012, record);
}

std::string CFrontConversation::UserPasswordUpdate(const std::string &oldPassword, const std::string &newPassword)
{
	return Record(0x0304, Text("9999", 11) + Text("user01", 16) + Text(oldPassword, 41) + Text(newPassword, 41));
}

// One 16-byte ECB block with padding off, so the final call adds nothing. Both key16 and block16
// must hold at least 16 bytes.
std::string CFrontConversation::AesBlock(const std::string &key16, const std::string &block16, bool encrypt)
{
	unsigned char out[32];
	int length = 0;
	int tail = 0;
	EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
	EVP_CipherInit_ex(ctx, EVP_aes_128_ecb(), nullptr, reinterpret_cast<const unsigned char *>(key16.data()), nullptr,
			  encrypt ? 1 : 0);
	EVP_CIPHER_CTX_set_padding(ctx, 0);
	EVP_CipherUpdate(ctx, out, &length, reinterpret_cast<const unsigned char *>(block16.data()), 16);
	EVP_CipherFinal_ex(ctx, out + length, &tail);
	EVP_CIPHER_CTX_free(ctx);
	return std::string(reinterpret_cast<char *>(out), 16);
}

// The challenge is padded to 128 bytes, giving 8 blocks enciphered under the auth code padded to
// 16. Each cipher byte maps to alphabet[byte % 62]; for example, 0xff = 255 becomes 255 - 248 = 7,
// so '7'. The answer is 128 characters, which fits the 129-byte AuthInfo.
std::string CFrontConversation::ChallengeAnswer(const std::string &challenge, const std::string &authCode)
{
	static const char alphabet[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
	std::string work = Text(challenge, 128);
	std::string key = Text(authCode, 16);
	std::string answer;
	for (int block = 0; block < 8; block++) {
		std::string cipher = AesBlock(key, work.substr(16 * block, 16), true);
		for (char c : cipher)
			answer.push_back(alphabet[static_cast<unsigned char>(c) % 62]);
	}
	return answer;
}

// Each connection gets a row of 5 counters starting at 1, with index 0 unused. Series 0 or above 4
// returns 0 and counts nothing. The first call for series 2 returns 1, the next returns 2.
uint32_t CFrontConversation::NextNumber(int connection, uint16_t series)
{
	std::lock_guard<std::mutex> guard(m_lock);
	if (m_numbers.size() <= static_cast<size_t>(connection))
		m_numbers.resize(static_cast<size_t>(connection) + 1, std::vector<uint32_t>(5, 1));
	if (series == 0 || series > 4)
		return 0;
	return m_numbers[connection][series]++;
}

void CFrontConversation::SetNextNumber(int connection, uint16_t series, uint32_t next)
{
	std::lock_guard<std::mutex> guard(m_lock);
	if (m_numbers.size() <= static_cast<size_t>(connection))
		m_numbers.resize(static_cast<size_t>(connection) + 1, std::vector<uint32_t>(5, 1));
	// Out-of-range series are ignored, though the connection's row is still created.
	if (series >= 1 && series <= 4)
		m_numbers[connection][series] = next;
}

uint32_t CFrontConversation::SendOnSeries(int connection, uint16_t series, uint32_t tid, const std::string &body,
					   uint32_t requestId, char chain)
{
	// Middle packages of a chain take a number too, so the numbers in a chain are consecutive.
	uint32_t number = NextNumber(connection, series);
	if (chain == 'L') {
		m_front.SendPackage(connection, tid, body, series, number, requestId);
		return number;
	}
	// A middle package of a chain: framed here, since SendPackage always says 'L'.
	TWireHeader header;
	header.chain = static_cast<uint8_t>(chain);
	header.series = series;
	header.tid = tid;
	header.seq = number;
	header.requestId = requestId;
	uint16_t fields = 0;
	// Counts fields with the same id/length walk as Records; for example, two whole records give
	// 2.
	for (size_t at = 0; at + 4 <= body.size(); at += 4 + Get16(body, at + 2))
		fields++;
	header.fieldCount = fields;
	m_front.SendRaw(connection, FTDCWire::Frame(header, body));
	return number;
}

void CFrontConversation::SendChain(int connection, uint16_t series, uint32_t tid, const std::vector<std::string> &bodies,
				   uint32_t requestId)
{
	// Every body but the last goes out as 'C' and the last as 'L', all with the same tid and
	// request id; an empty vector sends nothing.
	for (size_t i = 0; i < bodies.size(); i++)
		SendOnSeries(connection, series, tid, bodies[i], requestId, i + 1 == bodies.size() ? 'L' : 'C');
}

void CFrontConversation::OnPackage(CFakeFront &, const TFrontPackage &package)
{
	// Other transaction ids get no answer; the front has recorded them before calling this hook.
	switch (package.header.TransactionId) {
	case FTD_TID_ReqApiHandshake:
		AnswerHandshake(package.connection);
		break;
	case FTD_TID_ReqVerifyApiKey:
		AnswerVerify(package.connection, package.body);
		break;
	case FTD_TID_ReqAuthenticate:
		AnswerAuthentication(package.connection, package);
		break;
	case FTD_TID_ReqUserLogin:
		AnswerLogin(package.connection, package);
		break;
	case FTD_TID_ReqUserPasswordUpdate:
		AnswerPasswordUpdate(package.connection, package);
		break;
	default:
		break;
	}
}

void CFrontConversation::AnswerHandshake(int connection)
{
	THandshakeScript script;
	{
		std::lock_guard<std::mutex> guard(m_lock);
		script = m_handshake;
	}
	// The script is a copy, so a test changing it mid-answer does not affect this reply.
	if (!script.answer || m_pKey == nullptr)
		return;
	std::string key(static_cast<size_t>(script.keyLength), '\0');
	RAND_bytes(reinterpret_cast<unsigned char *>(&key[0]), script.keyLength);
	unsigned char cipher[128];
	int cipherLength = 128;
	// With garbageCipher, 128 random bytes replace the cipher. The key is still stored, so the
	// verify step compares against a key the client could not recover.
	if (script.garbageCipher) {
		RAND_bytes(cipher, sizeof(cipher));
	} else {
		// Enciphered with the private key and PKCS#1 padding; a failure sends nothing and stores
		// no key.
		cipherLength = RSA_private_encrypt(script.keyLength, reinterpret_cast<const unsigned char *>(key.data()), cipher,
						   m_pKey, RSA_PKCS1_PADDING);
		if (cipherLength < 0)
			return;
	}
	{
		std::lock_guard<std::mutex> guard(m_lock);
		if (m_sessionKeys.size() <= static_cast<size_t>(connection))
			m_sessionKeys.resize(static_cast<size_t>(connection) + 1);
		m_sessionKeys[connection] = key;
	}
	std::string body;
	if (script.handshakeField) {
		// INT_MIN means the declared length is the real cipher length. Any other value is sent as
		// given, while the data is still the cipher padded to 301 bytes.
		int length = script.dataLength != INT_MIN ? script.dataLength : cipherLength;
		std::string data(reinterpret_cast<char *>(cipher), static_cast<size_t>(cipherLength));
		body += Record(0x4033, Int32(length) + Text(data, 301) + Int32(1));
	}
	if (script.rspInfo)
		body += RspInfo(script.errorId, "");
	m_front.SendPackage(connection, FTD_TID_RspApiHandshake, body);
}

void CFrontConversation::AnswerVerify(int connection, const std::string &body)
{
	THandshakeScript script;
	std::string key;
	{
		std::lock_guard<std::mutex> guard(m_lock);
		script = m_handshake;
		if (static_cast<size_t>(connection) < m_sessionKeys.size())
			key = m_sessionKeys[connection];
	}
	// Expects a 0x4034 record holding a 4-byte length and then 128 cipher bytes. Only a declared
	// length of 128 is deciphered; a connection without a handshake has an empty key.
	std::vector<std::string> verify = Records(body, 0x4034);
	bool matched = false;
	if (!verify.empty() && verify[0].size() >= 4 + 128 && m_pKey != nullptr) {
		int length = static_cast<int>(Get32(verify[0], 0));
		unsigned char plain[128];
		int plainLength = length == 128 ? RSA_private_decrypt(128, reinterpret_cast<const unsigned char *>(verify[0].data() + 4),
								      plain, m_pKey, RSA_PKCS1_PADDING)
					    : -1;
		// Compared, not trusted: newer OpenSSL answers bad padding with random bytes.
		matched = plainLength >= 0 && std::string(reinterpret_cast<char *>(plain), static_cast<size_t>(plainLength)) == key;
	}
	// Without verifyRspInfo the answer has an empty body and nothing is counted.
	if (!script.verifyRspInfo) {
		m_front.SendPackage(connection, FTD_TID_RspVerifyApiKey, "");
		return;
	}
	// A mismatch always answers 99 with "key mismatch". A match answers the script's error, and
	// only a match with error 0 counts as verified.
	int errorId = matched ? script.verifyErrorId : 99;
	if (matched && script.verifyErrorId == 0) {
		std::lock_guard<std::mutex> guard(m_lock);
		m_nVerified++;
	}
	m_front.SendPackage(connection, FTD_TID_RspVerifyApiKey,
			    RspInfo(errorId, matched ? script.verifyErrorMsg : std::string("key mismatch")));
}

void CFrontConversation::AnswerAuthentication(int connection, const TFrontPackage &package)
{
	std::vector<std::string> records = Records(package.body, 0x1012);
	if (records.empty() || records[0].size() != AUTH_LENGTH)
		return;
	const std::string &record = records[0];
	std::string authInfo = record.substr(AUTH_INFO, 129);
	// AuthInfo ends at its first NUL, so an all-NUL field reads as empty, which marks a first
	// request rather than an answer.
	authInfo.resize(strnlen(authInfo.data(), 129));
	std::string challenge;
	std::string code;
	char appType;
	{
		std::lock_guard<std::mutex> guard(m_lock);
		challenge = m_challenge;
		code = m_authCode;
		appType = m_appType;
	}
	// Every well-formed request is recorded, whether it is a first request or an answer.
	TFrontAuthentication seen = {connection, package.header.RequestId, record, false};
	bool isAnswer = !authInfo.empty();
	if (isAnswer)
		seen.answerMatched = authInfo == ChallengeAnswer(challenge, code) && Get32(record, AUTH_IS_RESULT) == 0;
	{
		std::lock_guard<std::mutex> guard(m_lock);
		m_authentications.push_back(seen);
	}
	uint16_t series = package.header.SequenceSeries;
	// With a challenge set, a first request gets the challenge back with IsResult 0 and
	// application type '4'. With no challenge, or for an answer, the final reply has IsResult 1,
	// the scripted application type, and error 1 when the answer did not match.
	if (!isAnswer && !challenge.empty()) {
		// The challenge goes back with a request id of the front's own.
		SendOnSeries(connection, series, FTD_TID_RspAuthenticate, AuthenticationInfo(challenge, 0, '4'), 0x5151);
		return;
	}
	int errorId = isAnswer && !seen.answerMatched ? 1 : 0;
	SendOnSeries(connection, series, FTD_TID_RspAuthenticate,
		     AuthenticationInfo("", 1, appType) + RspInfo(errorId, errorId ? "bad answer" : ""),
		     package.header.RequestId);
}

void CFrontConversation::AnswerLogin(int connection, const TFrontPackage &package)
{
	std::vector<std::string> records = Records(package.body, 0x1002);
	// A login record that is not exactly 228 bytes gets no answer and is not recorded.
	if (records.empty() || records[0].size() != LOGIN_LENGTH)
		return;
	TFrontLogin login;
	login.connection = connection;
	login.requestId = package.header.RequestId;
	login.record = records[0];
	login.series = package.header.SequenceSeries;
	std::string key = SessionKey(connection);
	// The connection's handshake key, cut or NUL-padded to 16 bytes, deciphers the first 16
	// password bytes.
	login.passwordPlain = AesBlock(Text(key, 16), login.record.substr(LOGIN_PASSWORD, 16), false);
	// Each 6-byte 0x1001 record becomes a (series, number) pair, the layout Dissemination builds.
	for (const std::string &resume : Records(package.body, 0x1001))
		if (resume.size() == 6)
			login.resume.emplace_back(static_cast<int16_t>(Get16(resume, 0)), static_cast<int32_t>(Get32(resume, 2)));
	TLoginScript script;
	{
		std::lock_guard<std::mutex> guard(m_lock);
		// Recorded before the script is checked, so a login the script leaves unanswered still
		// counts for WaitForLogins.
		m_logins.push_back(login);
		script = m_login;
	}
	if (!script.answer)
		return;
	std::string body = RspUserLogin(script.tradingDay, script.sessionId);
	if (script.rspInfo)
		body += RspInfo(script.errorId, script.errorId ? "login refused" : "");
	if (script.queryFreq >= 0)
		body += QueryFreq(script.queryFreq);
	// Answered on series 0 with number 0, echoing the request id.
	m_front.SendPackage(connection, FTD_TID_RspUserLogin, body, 0, 0, package.header.RequestId);
}

void CFrontConversation::AnswerPasswordUpdate(int connection, const TFrontPackage &package)
{
	// Echoed as received: the client deciphers the passwords again before its callback.
	std::vector<std::string> records = Records(package.body, 0x0304);
	if (records.empty())
		return;
	// Sent on the request's series with that series' next number for the connection, with error 0.
	SendOnSeries(connection, package.header.SequenceSeries, FTD_TID_RspUserPasswordUpdate,
		     Record(0x0304, records[0]) + RspInfo(0, ""), package.header.RequestId);
}

std::string CFrontConversation::SessionKey(int connection)
{
	std::lock_guard<std::mutex> guard(m_lock);
	// Empty when no handshake was answered for that connection.
	return static_cast<size_t>(connection) < m_sessionKeys.size() ? m_sessionKeys[connection] : std::string();
}

int CFrontConversation::VerifiedKeys()
{
	std::lock_guard<std::mutex> guard(m_lock);
	return m_nVerified;
}

std::vector<TFrontLogin> CFrontConversation::Logins()
{
	std::lock_guard<std::mutex> guard(m_lock);
	return m_logins;
}

std::vector<TFrontAuthentication> CFrontConversation::Authentications()
{
	std::lock_guard<std::mutex> guard(m_lock);
	return m_authentications;
}

bool CFrontConversation::WaitForVerifiedKeys(int count, int timeoutMs)
{
	// These counters change inside the hook after the front records the package, so WaitUntil's
	// polling, not just its wake-up, is what sees them.
	return m_front.WaitUntil([&] { return VerifiedKeys() >= count; }, timeoutMs);
}

bool CFrontConversation::WaitForLogins(size_t count, int timeoutMs)
{
	return m_front.WaitUntil([&] { return Logins().size() >= count; }, timeoutMs);
}

bool CFrontConversation::WaitForAuthentications(size_t count, int timeoutMs)
{
	return m_front.WaitUntil([&] { return Authentications().size() >= count; }, timeoutMs);
}
