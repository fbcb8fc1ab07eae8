/*
 * Default connects for transports without descriptor or two-location support; both return null.
 */
#include "network/ClientBase.h"

#include <unistd.h>

CClientBase::CClientBase() : m_errorMsg(nullptr)
{
}

CClientBase::~CClientBase()
{
}

CChannel *CClientBase::Connect(CServiceName *, int fd)
{
	if (fd >= 0)
		close(fd);
	return nullptr;
}

CChannel *CClientBase::Connect(CServiceName *, CServiceName *)
{
	return nullptr;
}
