/*
 * Resolves a host text to one IPv4 address, through getaddrinfo restricted to AF_INET, or through
 * the g_pHostResolver test hook whenever it is set.
 */
#include "network/HostResolver.h"

#include <arpa/inet.h>
#include <ctype.h>
#include <errno.h>
#include <netdb.h>
#include <string.h>
#include <sys/socket.h>

#include "utility/TestHooks.h"

bool CHostResolver::Resolve(const char *host, struct in_addr *address)
{
	if (host == nullptr || *host == '\0')
		host = "127.0.0.1";
	if (isalpha(static_cast<unsigned char>(host[0]))) {
		if (g_pHostResolver != nullptr)
			return g_pHostResolver(host, address);
		struct addrinfo hints;
		memset(&hints, 0, sizeof(hints));
		hints.ai_family = AF_INET;
		hints.ai_socktype = SOCK_STREAM;
		struct addrinfo *result = nullptr;
		// The first address of the answer is taken; the AF_INET hint makes it a sockaddr_in.
		if (getaddrinfo(host, nullptr, &hints, &result) != 0 || result == nullptr)
			return false;
		*address = reinterpret_cast<struct sockaddr_in *>(result->ai_addr)->sin_addr;
		freeaddrinfo(result);
		return true;
	}
	// inet_pton, not inet_addr: the latter cannot tell a bad text from 255.255.255.255.
	return inet_pton(AF_INET, host, address) == 1;
}

bool CHostResolver::LookUpLast(const char *host, struct in_addr *address)
{
	if (g_pHostResolver != nullptr)
		return g_pHostResolver(host, address);
	struct addrinfo hints;
	memset(&hints, 0, sizeof(hints));
	hints.ai_family = AF_INET;
	hints.ai_socktype = SOCK_STREAM;
	struct addrinfo *result = nullptr;
	int rc = getaddrinfo(host, nullptr, &hints, &result);
	if (rc != 0 || result == nullptr) {
		// A failed lookup that left errno at 0 sets ENOENT, so a caller reading errno sees a
		// cause.
		if (rc != EAI_SYSTEM && errno == 0)
			errno = ENOENT;
		return false;
	}
	const struct addrinfo *last = result;
	// Keeps the last AF_INET entry of the list; with none, it stays on the first.
	for (const struct addrinfo *a = result; a != nullptr; a = a->ai_next)
		if (a->ai_family == AF_INET)
			last = a;
	*address = reinterpret_cast<const struct sockaddr_in *>(last->ai_addr)->sin_addr;
	freeaddrinfo(result);
	return true;
}
