// One package definition of the catalogue and the field uses it lists. The tables are
// constant data from load to unload and are read without locks from any thread.
#ifndef ORVEX_FTDDATA_PACKAGEDEFINE_H
#define ORVEX_FTDDATA_PACKAGEDEFINE_H

#include <stdint.h>

class CFieldDescribe;

// Occurrence ranges document the protocol and are enforced nowhere.
const int FTD_ANY_OCCURRENCES = 1000;

struct TFieldUse
{
	uint32_t nFieldID;                       // always its describer's field id
	const CFieldDescribe *pFieldDescribe;
	int nMinOccur;
	int nMaxOccur;                           // FTD_ANY_OCCURRENCES for any number
};

struct TPackageDefine
{
	uint32_t nTID;
	int nFieldUseCount;
	const TFieldUse *pFieldUse;
};

#endif
