#include "network/ServiceName.h"

#include <stdlib.h>
#include <string.h>

#include "network/ReportLine.h"
#include "utility/Errors.h"

static const char s_empty[] = "";

// A port text counts its leading digits only ("99ab" is 99); anything outside 0..65535,
// including a sign, is refused rather than wrapped into another port.
static bool ReadPort(const char *text, int *port)
{
	*port = 0;
	if (text == nullptr || *text == '\0')
		return true;
	// A text starting with a sign is refused; any other non-digit start is accepted as port 0, as
	// is an empty text.
	if (*text < '0' || *text > '9')
		return *text != '-' && *text != '+';
	long value = 0;
	for (const char *p = text; *p >= '0' && *p <= '9'; p++) {
		value = value * 10 + (*p - '0');
		// The check runs on each digit, so "99999999999" is refused at 655350 and never overflows.
		if (value > 65535)
			return false;
	}
	*port = static_cast<int>(value);
	return true;
}

CServiceName::CServiceName(const char *location)
	: m_location(nullptr), m_work(nullptr), m_proxyWork(nullptr), m_masked(nullptr), m_size(0),
	  m_networkName(s_empty), m_host(s_empty), m_path(s_empty), m_port(0),
	  m_proxyType(s_empty), m_proxyUser(s_empty), m_proxyPassword(s_empty),
	  m_proxyHost(s_empty), m_proxyPort(0), m_valid(false)
{
	if (location == nullptr || *location == '\0')
		REPORT_DESIGN_ERROR("empty location for service name", __LINE__);
	// All three buffers share the location's size, since every field is a piece of one of them.
	m_size = static_cast<int>(strlen(location)) + 1;
	m_location = new char[m_size];
	m_work = new char[m_size];
	m_proxyWork = new char[m_size];
	memcpy(m_location, location, m_size);
	memcpy(m_work, location, m_size);
	m_proxyWork[0] = '\0';
	m_valid = Parse();
	BuildMasked();
}

CServiceName::~CServiceName()
{
	// The copies may hold a proxy password.
	explicit_bzero(m_location, m_size);
	explicit_bzero(m_work, m_size);
	explicit_bzero(m_proxyWork, m_size);
	delete[] m_location;
	delete[] m_work;
	delete[] m_proxyWork;
	delete[] m_masked;
}

void CServiceName::Fail(const char *msg, int line)
{
	PRINT_RUNTIME_REPORT(msg, line);
	// Every field is cleared, so a refused location exposes no partial parse.
	m_networkName = m_host = m_path = s_empty;
	m_proxyType = m_proxyUser = m_proxyPassword = m_proxyHost = s_empty;
	m_port = m_proxyPort = 0;
}

bool CServiceName::Parse()
{
	m_networkName = m_work;
	char *colon = strchr(m_work, ':');
	// Without ':' the whole text is the network name, with empty host and path and port 0, and it
	// is still valid.
	if (colon == nullptr)
		return true;
	*colon = '\0';
	if (colon[1] != '/' || colon[2] != '/') {
		Fail("Invalid location", __LINE__);
		return false;
	}
	char *host = colon + 3;
	char *p = host;
	while (*p != '\0' && *p != ':' && *p != '/')
		p++;
	const char *portText = s_empty;
	if (*p == ':') {
		*p++ = '\0';
		portText = p;
		while (*p != '\0' && *p != '/')
			p++;
	}
	if (*p == '/') {
		*p++ = '\0';
		m_path = p;
	}
	m_host = host;
	if (!ReadPort(portText, &m_port)) {
		Fail("Invalid location", __LINE__);
		return false;
	}

	// Names not starting with "socks" are done here; for the three socks names the path holds the
	// proxy.
	if (strncmp(m_networkName, "socks", 5) != 0)
		return true;
	if (strcmp(m_networkName, "socks4") != 0 && strcmp(m_networkName, "socks4a") != 0 &&
	    strcmp(m_networkName, "socks5") != 0) {
		Fail("Invalid proxy type", __LINE__);
		return false;
	}
	m_proxyType = m_networkName;
	// Example: path "u:p@proxy:1080" gives user "u", password "p", proxy host "proxy" and proxy
	// port 1080. Without '@' the whole path is the proxy address, and user and password stay
	// empty.
	strcpy(m_proxyWork, m_path);
	char *address = m_proxyWork;
	char *at = strchr(m_proxyWork, '@');
	if (at != nullptr) {
		*at = '\0';
		address = at + 1;
		m_proxyUser = m_proxyWork;
		char *sep = strchr(m_proxyWork, ':');
		if (sep != nullptr) {
			*sep = '\0';
			m_proxyPassword = sep + 1;
		}
	}
	m_proxyHost = address;
	char *q = address;
	while (*q != '\0' && *q != ':' && *q != '/')
		q++;
	if (*q == ':') {
		*q = '\0';
		if (!ReadPort(q + 1, &m_proxyPort)) {
			Fail("Invalid proxy", __LINE__);
			return false;
		}
	}
	// A proxy with no port, or with port 0, is refused.
	if (m_proxyPort == 0) {
		Fail("Invalid proxy", __LINE__);
		return false;
	}
	return true;
}

std::string CServiceName::MaskPassword(const char *location)
{
	// "scheme://dst/user:password@proxy": the password runs from the first ':' after the
	// path's start up to the first '@'. Masked for every socks-like text, parsed or not.
	std::string text(location);
	if (text.compare(0, 5, "socks") != 0)
		return text;
	size_t scheme = text.find("://");
	if (scheme == std::string::npos)
		return text;
	size_t slash = text.find('/', scheme + 3);
	if (slash == std::string::npos)
		return text;
	size_t at = text.find('@', slash);
	if (at == std::string::npos)
		return text;
	size_t sep = text.find(':', slash);
	if (sep == std::string::npos || sep > at)
		return text;
	std::string masked = text.substr(0, sep + 1) + "***" + text.substr(at);
	explicit_bzero(&text[0], text.size());
	return masked;
}

void CServiceName::BuildMasked()
{
	std::string masked = MaskPassword(m_location);
	// Allocated once, in the constructor, and freed by the destructor.
	m_masked = new char[masked.size() + 1];
	memcpy(m_masked, masked.c_str(), masked.size() + 1);
}
