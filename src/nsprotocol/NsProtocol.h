// The name-server layer: no header, so what arrives goes up as it came and what is sent
// goes down unchanged. Attached to a name-server session's channel protocol; that
// session's reactor thread only. Owns its two packages.
#ifndef ORVEX_NSPROTOCOL_NSPROTOCOL_H
#define ORVEX_NSPROTOCOL_NSPROTOCOL_H

#include "channelprotocol/Protocol.h"

class CNsProtocol : public CProtocol
{
public:
	explicit CNsProtocol(CReactor *reactor);
	~CNsProtocol() override;
};

#endif
