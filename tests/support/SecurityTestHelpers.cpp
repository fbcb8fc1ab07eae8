/*
 * Test helpers that locate the committed keys under the source tree, read a PEM RSA key or a hex
 * file, swap an environment variable for a scope, and split text on "@".
 */
#include "SecurityTestHelpers.h"

#include <stdio.h>
#include <stdlib.h>

#include <fstream>

#include <openssl/pem.h>

#include "support/Hex.h"

std::string TestKeyPath(const char *name)
{
	return std::string(ORVEX_SOURCE_DIR) + "/tests/keys/" + name;
}

RSA *ReadPrivateKey(const std::string &path)
{
	FILE *fp = fopen(path.c_str(), "r");
	if (fp == nullptr)
		return nullptr;
	RSA *rsa = PEM_read_RSAPrivateKey(fp, nullptr, nullptr, nullptr);
	fclose(fp);
	return rsa;
}

std::vector<unsigned char> ReadHexFile(const std::string &path)
{
	std::ifstream in(path);
	std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
	return FromHex(text);
}

CScopedEnv::CScopedEnv(const char *name, const std::string &value) : m_name(name)
{
	const char *old = getenv(name);
	// Remembers whether the variable existed, so the destructor unsets it instead of setting it to
	// an empty value.
	m_hadValue = old != nullptr;
	if (old != nullptr)
		m_oldValue = old;
	setenv(name, value.c_str(), 1);
}

CScopedEnv::~CScopedEnv()
{
	if (m_hadValue)
		setenv(m_name.c_str(), m_oldValue.c_str(), 1);
	else
		unsetenv(m_name.c_str());
}

std::vector<std::string> SplitItems(const std::string &text)
{
	// Starts with one empty item, so "" gives one empty piece and "a@@b" gives "a", "" and "b".
	std::vector<std::string> items(1);
	for (char c : text) {
		if (c == '@')
			items.emplace_back();
		else
			items.back() += c;
	}
	return items;
}
