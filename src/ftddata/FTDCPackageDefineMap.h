// The catalogue's index from package type (TID) to package definition. Filled once during
// static initialisation, read-only afterwards; a TID entered twice finds its later
// definition. The map owns its nodes, never the definitions they point to.
#ifndef ORVEX_FTDDATA_FTDCPACKAGEDEFINEMAP_H
#define ORVEX_FTDDATA_FTDCPACKAGEDEFINEMAP_H

#include "datastruct/HashMap.h"

struct TPackageDefine;

class CFTDCPackageDefineMap : public CHashMap<unsigned int, const TPackageDefine *, HashInt>
{
};

#endif
