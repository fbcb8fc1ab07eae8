// Standard output redirected to a file while the object lives, for tests that check what
// the library prints. gtest prints a failure's message to standard output too: when the test
// has failed by the time the capture ends, everything it caught is printed after all, so
// the message is not lost. Made, read and destroyed on the test's thread.
#ifndef ORVEX_TESTS_SUPPORT_STDOUTCAPTURE_H
#define ORVEX_TESTS_SUPPORT_STDOUTCAPTURE_H

#include <string>

class CStdoutCapture
{
public:
	CStdoutCapture();
	~CStdoutCapture();
	CStdoutCapture(const CStdoutCapture &) = delete;
	CStdoutCapture &operator=(const CStdoutCapture &) = delete;

	// Everything printed since the capture began.
	std::string Text();

private:
	int m_fd;    // the file, already unlinked
	int m_saved; // standard output as it was
};

#endif
