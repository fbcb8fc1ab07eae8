/*
 * Support routines for the security tests: building paths to key files in the source tree, reading
 * PEM RSA keys and hex data, setting an environment variable for one scope, a temporary directory
 * that is removed with its files, counting this process's open descriptors, and splitting text at
 * '@'.
 */
#include "SecurityTestHelpers.h"

#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include <openssl/pem.h>

std::string TestKeyPath(const char *name)
{
	return std::string(ORVEX_SOURCE_DIR) + "/tests/keys/" + name;
}

RSA *ReadPrivateKey(const std::string &path)
{
	// Returns nullptr if the file cannot be opened or holds no readable RSA private key; otherwise
	// the caller owns the RSA and frees it with RSA_free.
	FILE *fp = fopen(path.c_str(), "r");
	if (fp == nullptr)
		return nullptr;
	RSA *rsa = PEM_read_RSAPrivateKey(fp, nullptr, nullptr, nullptr);
	fclose(fp);
	return rsa;
}

std::vector<unsigned char> FromHex(const std::string &hex)
{
	std::vector<unsigned char> bytes;
	std::string digits;
	// Any character that is not a hex digit is skipped, so "05 01 00" and "050100" give the same
	// bytes.
	for (char c : hex)
		if (isxdigit(static_cast<unsigned char>(c)))
			digits += c;
	// A lone last digit is dropped: "abc" gives only 0xab.
	for (size_t i = 0; i + 1 < digits.size(); i += 2)
		bytes.push_back(
			static_cast<unsigned char>(strtoul(digits.substr(i, 2).c_str(), nullptr, 16)));
	return bytes;
}

std::vector<unsigned char> ReadHexFile(const std::string &path)
{
	// A missing file reads as empty text and yields an empty vector.
	std::ifstream in(path);
	std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
	return FromHex(text);
}

CScopedEnv::CScopedEnv(const char *name, const std::string &value) : m_name(name)
{
	const char *old = getenv(name);
	m_hadValue = old != nullptr;
	// The old value is copied before setenv, which may replace the string that getenv returned.
	if (old != nullptr)
		m_oldValue = old;
	setenv(name, value.c_str(), 1);
}

CScopedEnv::~CScopedEnv()
{
	// Puts back the earlier value, or removes the variable when there was none.
	if (m_hadValue)
		setenv(m_name.c_str(), m_oldValue.c_str(), 1);
	else
		unsetenv(m_name.c_str());
}

CTempDir::CTempDir()
{
	char pattern[] = "/tmp/orvex-security-XXXXXX";
	const char *made = mkdtemp(pattern);
	m_path = made != nullptr ? made : "/tmp";
}

CTempDir::~CTempDir()
{
	DIR *dir = opendir(m_path.c_str());
	if (dir == nullptr)
		return;
	while (struct dirent *entry = readdir(dir)) {
		std::string name = entry->d_name;
		if (name != "." && name != "..")
			unlink((m_path + "/" + name).c_str());
	}
	closedir(dir);
	rmdir(m_path.c_str());
}

std::string CTempDir::Write(const char *name, const std::string &content, int mode) const
{
	std::string path = m_path + "/" + name;
	{
		// The stream closes at the end of this block, so the content is on disk before chmod runs.
		std::ofstream out(path, std::ios::binary | std::ios::trunc);
		out << content;
	}
	chmod(path.c_str(), mode);
	return path;
}

int CountOpenDescriptors()
{
	int count = 0;
	// Skips "." and ".."; the descriptor that opendir holds is counted as well, the same on every
	// call, so counts taken before and after a test compare. Returns -1 if /proc/self/fd cannot be
	// opened.
	DIR *dir = opendir("/proc/self/fd");
	if (dir == nullptr)
		return -1;
	while (struct dirent *entry = readdir(dir))
		if (entry->d_name[0] != '.')
			count++;
	closedir(dir);
	return count;
}

std::vector<std::string> SplitItems(const std::string &text)
{
	// Starts with one empty item, so "" gives {""} and "a@@b" gives "a", "" and "b".
	std::vector<std::string> items(1);
	for (char c : text) {
		if (c == '@')
			items.emplace_back();
		else
			items.back() += c;
	}
	return items;
}
