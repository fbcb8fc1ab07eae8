/*
 * Redirects descriptor 1 to an unlinked temporary file for the object's life. Text reads the file
 * back with pread from offset 0, and the destructor puts the saved descriptor back.
 */
#include "support/StdoutCapture.h"

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <stdexcept>

#include <gtest/gtest.h>

CStdoutCapture::CStdoutCapture()
{
	char pattern[] = "/tmp/orvex-stdout-XXXXXX";
	m_fd = mkstemp(pattern);
	if (m_fd < 0)
		throw std::runtime_error("mkstemp failed");
	unlink(pattern);
	// Flushes buffered output first, so that text printed before the capture does not land in the
	// file.
	fflush(stdout);
	m_saved = dup(1);
	dup2(m_fd, 1);
}

CStdoutCapture::~CStdoutCapture()
{
	std::string caught = Text();
	dup2(m_saved, 1);
	close(m_saved);
	close(m_fd);
	if (::testing::Test::HasFailure()) {
		fwrite(caught.data(), 1, caught.size(), stdout);
		fflush(stdout);
	}
}

std::string CStdoutCapture::Text()
{
	fflush(stdout);
	std::string text;
	char buffer[4096];
	ssize_t n;
	for (off_t at = 0; (n = pread(m_fd, buffer, sizeof(buffer), at)) > 0; at += n)
		text.append(buffer, static_cast<size_t>(n));
	return text;
}
