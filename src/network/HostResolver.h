// Host-name lookups for every transport (TCP, TLS, SOCKS, UDP, the API's connect pass), all
// answered by the test hook when one is set. Blocking: connecter threads only. Stateless.
#ifndef ORVEX_NETWORK_HOSTRESOLVER_H
#define ORVEX_NETWORK_HOSTRESOLVER_H

#include <netinet/in.h>

class CHostResolver
{
public:
	// The IPv4 address of a location's host: "" is 127.0.0.1, a text starting with a
	// letter is looked up (first address), anything else must be a dotted address.
	static bool Resolve(const char *host, struct in_addr *address);

	// The last IPv4 address a lookup of host answers (any text is looked up); false with
	// errno set on failure.
	static bool LookUpLast(const char *host, struct in_addr *address);
};

#endif
