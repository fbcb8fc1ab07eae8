// A fresh directory under /tmp for one test, removed with everything in it afterwards.
#ifndef ORVEX_TESTS_FLOW_TEMPDIR_H
#define ORVEX_TESTS_FLOW_TEMPDIR_H

#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <string>

class TempDir
{
public:
	TempDir()
	{
		char pattern[] = "/tmp/orvex-flow-XXXXXX";
		char *made = mkdtemp(pattern);
		// mkdtemp fills in the XXXXXX of the buffer. On failure the path stays empty, and the
		// destructor then removes nothing.
		m_path = made != nullptr ? std::string(made) + "/" : std::string();
	}
	~TempDir()
	{
		if (!m_path.empty())
			(void)!system(("rm -rf '" + m_path + "'").c_str());
	}
	// Copies would each remove the same directory.
	TempDir(const TempDir &) = delete;
	TempDir &operator=(const TempDir &) = delete;

	// Ends with a slash, as a path prefix does.
	const std::string &Path() const { return m_path; }

private:
	std::string m_path;
};

inline std::string ReadFileBytes(const std::string &path)
{
	std::ifstream in(path, std::ios::binary);
	// Reads the whole file; a file that cannot be opened gives an empty string.
	return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFileBytes(const std::string &path, const std::string &bytes)
{
	std::ofstream out(path, std::ios::binary | std::ios::trunc);
	out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// "1C 8A 00" -> the bytes.
inline std::string Hex(const char *text)
{
	std::string bytes;
	unsigned value = 0;
	int digits = 0;
	for (const char *p = text; *p != '\0'; p++) {
		char c = *p;
		// Characters that are not hex digits are skipped, so digits pair up across them: "1C 8A"
		// gives the bytes 0x1C and 0x8A, and an odd last digit is dropped.
		int v = c >= '0' && c <= '9' ? c - '0' : (c >= 'A' && c <= 'F' ? c - 'A' + 10 : (c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1));
		if (v < 0)
			continue;
		value = value * 16 + static_cast<unsigned>(v);
		if (++digits == 2) {
			bytes.push_back(static_cast<char>(value));
			value = 0;
			digits = 0;
		}
	}
	return bytes;
}

#endif
