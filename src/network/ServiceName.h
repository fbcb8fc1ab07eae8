// A location text ("tcp://host:port/path", "socks5://dst:port/user:pass@proxy:port") parsed
// once at construction into its parts. Immutable afterwards and readable from any thread.
// A location that does not parse prints its report line and stays unusable (IsValid false,
// empty network name), so that no connection is tried; the process goes on.
#ifndef ORVEX_NETWORK_SERVICENAME_H
#define ORVEX_NETWORK_SERVICENAME_H

#include <string>

class CServiceName
{
public:
	// A location text with a proxy password replaced by "***", whether it parses or not;
	// for messages about a location that is not (or not yet) a CServiceName.
	static std::string MaskPassword(const char *location);

	explicit CServiceName(const char *location);
	virtual ~CServiceName();
	CServiceName(const CServiceName &) = delete;
	CServiceName &operator=(const CServiceName &) = delete;

	// The whole text, proxy password included: never print it, print GetMaskedLocation.
	const char *GetLocation() const { return m_location; }
	// The whole text with a proxy password replaced by "***"; for logs and messages.
	const char *GetMaskedLocation() const { return m_masked; }
	const char *GetNetworkName() const { return m_networkName; }
	const char *GetServerHost() const { return m_host; }
	int GetPort() const { return m_port; }
	const char *GetPath() const { return m_path; }
	const char *GetProxyType() const { return m_proxyType; }
	const char *GetProxyHost() const { return m_proxyHost; }
	int GetProxyPort() const { return m_proxyPort; }
	const char *GetProxyUser() const { return m_proxyUser; }
	const char *GetProxyPassword() const { return m_proxyPassword; }
	bool IsValid() const { return m_valid; }

private:
	bool Parse();
	void Fail(const char *msg, int line);
	void BuildMasked();

	char *m_location;
	char *m_work;
	char *m_proxyWork;
	char *m_masked;
	int m_size; // bytes of each copy, terminator included

	const char *m_networkName;
	const char *m_host;
	const char *m_path;
	int m_port;
	const char *m_proxyType;
	const char *m_proxyUser;
	const char *m_proxyPassword;
	const char *m_proxyHost;
	int m_proxyPort;
	bool m_valid;
};

#endif
