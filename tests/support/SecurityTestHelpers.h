// Helpers shared by the key, cipher and collection tests: the committed test keys and scoped
// environment variables. Test thread only.
#ifndef ORVEX_TESTS_SUPPORT_SECURITYTESTHELPERS_H
#define ORVEX_TESTS_SUPPORT_SECURITYTESTHELPERS_H

#include <string>
#include <vector>

#include <openssl/rsa.h>

std::string TestKeyPath(const char *name);

// The PEM private key at path (caller frees), or null.
RSA *ReadPrivateKey(const std::string &path);

// Bytes from a file of hexadecimal digits (such as tests/keys/collect_test_aes.hex).
std::vector<unsigned char> ReadHexFile(const std::string &path);

// Sets a variable for the life of the object, restoring the previous state after.
class CScopedEnv
{
public:
	CScopedEnv(const char *name, const std::string &value);
	~CScopedEnv();

private:
	std::string m_name;
	bool m_hadValue;
	std::string m_oldValue;
};

// The pieces of an "@" text, empty ones included.
std::vector<std::string> SplitItems(const std::string &text);

#endif
