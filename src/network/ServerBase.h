// Accepts channels on a listening socket. Owned by the listen control that serves it on a
// reactor; used on that reactor's thread only.
#ifndef ORVEX_NETWORK_SERVERBASE_H
#define ORVEX_NETWORK_SERVERBASE_H

class CChannel;
class CServiceName;

class CServerBase
{
public:
	// The location is read while the server is built and not kept afterwards.
	explicit CServerBase(CServiceName *name) : m_pName(name) {}
	virtual ~CServerBase() {}
	CServerBase(const CServerBase &) = delete;
	CServerBase &operator=(const CServerBase &) = delete;

	// A new channel, or null when nothing was accepted; the argument is not used.
	virtual CChannel *Accept(int wait) = 0;
	virtual int GetId() = 0;

protected:
	CServiceName *m_pName;
};

#endif
