// A name-server message: raw bytes without any header, every received byte string being
// one package. Used on the name-server session's reactor thread.
#ifndef ORVEX_NSPROTOCOL_NSPACKAGE_H
#define ORVEX_NSPROTOCOL_NSPACKAGE_H

#include "datastruct/Package.h"

class CNsPackage : public CPackage
{
public:
	CNsPackage();
	~CNsPackage() override;

	int GetActiveID() override;
	int ValidPackage() override;
	int MakePackage() override;
};

#endif
