// Turns a location into a connected channel. Made by a network factory for one connect and
// deleted right after; may run on any thread (connecter threads). The channel it returns
// belongs to the caller.
#ifndef ORVEX_NETWORK_CLIENTBASE_H
#define ORVEX_NETWORK_CLIENTBASE_H

class CChannel;
class CServiceName;

class CClientBase
{
public:
	CClientBase();
	virtual ~CClientBase();
	CClientBase(const CClientBase &) = delete;
	CClientBase &operator=(const CClientBase &) = delete;

	// Null on failure, with the failure text set.
	virtual CChannel *Connect(CServiceName *name) = 0;
	// Wraps an already connected descriptor. The descriptor is the client's from here on:
	// on a null result it has been closed. The base closes it and returns null.
	virtual CChannel *Connect(CServiceName *name, int fd);
	virtual CChannel *Connect(CServiceName *name, CServiceName *name2);

	// Text of the last failure, null after a success.
	const char *GetErrorMsg() const { return m_errorMsg; }

protected:
	const char *m_errorMsg;
};

#endif
