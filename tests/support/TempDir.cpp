/*
 * Makes a unique folder with mkdtemp, keeps its path with and without a trailing slash, and
 * removes the whole tree on destruction. The file helpers read and write whole files in binary.
 */
#include "support/TempDir.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

CTempDir::CTempDir()
{
	char pattern[] = "/tmp/orvex-test-XXXXXX";
	if (mkdtemp(pattern) == nullptr)
		throw std::runtime_error(std::string("mkdtemp: ") + strerror(errno));
	// mkdtemp fills in the XXXXXX in place, so pattern now holds the real path.
	m_path = pattern;
	m_prefix = m_path + "/";
}

CTempDir::~CTempDir()
{
	// A folder that cannot be removed is left behind rather than failing the next test.
	std::error_code ignored;
	std::filesystem::remove_all(m_path, ignored);
}

std::string CTempDir::Write(const std::string &name, const std::string &bytes, mode_t mode) const
{
	std::string path = m_prefix + name;
	WriteFileBytes(path, bytes);
	// chmod runs after the write, so the file gets the given mode whatever the umask applied on
	// creation, for example the default 0600.
	chmod(path.c_str(), mode);
	return path;
}

std::string ReadFileBytes(const std::string &path)
{
	std::ifstream in(path, std::ios::binary);
	return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::string &path, const std::string &bytes)
{
	std::ofstream out(path, std::ios::binary | std::ios::trunc);
	out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}
