/*
 * Prints an FTDC package body field by field. It finds the package's definition by TID in
 * g_FTDCPackageDefineMap and walks the body's field records in order. Each record whose id the
 * definition lists is copied into an aligned scratch buffer and printed through FIELD_DEBUG.
 */
#include "ftddata/FTDCDebug.h"

#include "datastruct/FieldDebug.h"
#include "datastruct/FieldIterator.h"
#include "datastruct/FieldSet.h"
#include "ftddata/FtdPackageDefines.h"
#include "utility/Logger.h"

void FTDC_DEBUG_BODY(unsigned int tid, CFieldSet *body, CLogger *logger)
{
	logger->output("\tFTDC PACKAGE CONTENT START\n");
	const TPackageDefine *const *found = g_FTDCPackageDefineMap.Find(tid);
	if (found == nullptr) {
		logger->output("\tCan't find package define [0x%08x]\n", tid);
		// An unknown TID prints only this line and returns without the end line.
		return;
	}
	const TPackageDefine *define = *found;
	// Larger than any record of the dictionary, and aligned for its doubles.
	union {
		char bytes[10000];
		double alignment;
	} scratch;
	char *begin = body->Address();
	for (CFieldTypeIterator it(begin, begin + body->Length()); !it.IsEnd(); it.Next()) {
		for (int i = 0; i < define->nFieldUseCount; i++) {
			const TFieldUse &use = define->pFieldUse[i];
			// A record whose id the definition does not list is skipped without output; for a
			// listed id only the first matching use is printed.
			if (use.nFieldID != it.m_nFieldId)
				continue;
			it.Retrieve(use.pFieldDescribe, scratch.bytes);
			FIELD_DEBUG(scratch.bytes, use.pFieldDescribe, logger);
			break;
		}
	}
	logger->output("\tFTDC PACKAGE CONTENT END\n");
}
