// A fresh folder under /tmp for one test, removed with everything in it when the object
// goes, and the file helpers the tests use in it. Test thread; the folder belongs to the
// object.
#ifndef ORVEX_TESTS_SUPPORT_TEMPDIR_H
#define ORVEX_TESTS_SUPPORT_TEMPDIR_H

#include <sys/types.h>

#include <string>

class CTempDir
{
public:
	// Throws std::runtime_error when no folder can be made.
	CTempDir();
	~CTempDir();
	CTempDir(const CTempDir &) = delete;
	CTempDir &operator=(const CTempDir &) = delete;

	// The folder, without a trailing slash.
	const std::string &Path() const { return m_path; }
	// The folder with a trailing slash, as the libraries take a flow path.
	const std::string &Prefix() const { return m_prefix; }
	// Writes a file of the folder and returns its path.
	std::string Write(const std::string &name, const std::string &bytes, mode_t mode = 0600) const;

private:
	std::string m_path;
	std::string m_prefix;
};

// The whole file ("" when it cannot be read).
std::string ReadFileBytes(const std::string &path);
// Replaces the file's bytes.
void WriteFileBytes(const std::string &path, const std::string &bytes);

#endif
