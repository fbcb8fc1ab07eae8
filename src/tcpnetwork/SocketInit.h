// Where a platform that needs its socket library started would do so; nothing on Linux.
#ifndef ORVEX_TCPNETWORK_SOCKETINIT_H
#define ORVEX_TCPNETWORK_SOCKETINIT_H

class CSocketInit
{
public:
	CSocketInit() {}
	~CSocketInit() {}
};

#endif
