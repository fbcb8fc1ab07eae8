// The user API object: the base's session, flows and store, with the plain request packers
// and the response dispatcher. The packers and the handlers are rows of the operation table
// (UserOperations.txt), generated into OrvexFtdcUserApiPackers.inc, OrvexFtdcUserApiHandlers.inc
// and OrvexFtdcUserApiOperations.cpp; the shapes they share are written here, their templates
// in OrvexFtdcUserApiImplTemplates.h. Packers run on any thread under the API lock;
// HandleResponse and the handlers run on the API reactor thread without it. Owns nothing
// beyond what the base owns.
#ifndef ORVEX_USERAPI_ORVEXFTDCUSERAPIIMPL_H
#define ORVEX_USERAPI_ORVEXFTDCUSERAPIIMPL_H

#include "userapi/OrvexFtdcUserApiImplBase.h"

class CFieldDescribe;

class COrvexFtdcUserApiImpl : public COrvexFtdcUserApiImplBase
{
public:
	using COrvexFtdcUserApiImplBase::COrvexFtdcUserApiImplBase;

	// The plain requests of the operation table, in slot order.
#include "userapi/OrvexFtdcUserApiPackers.inc"

	// Hands the package to the handler of its type; other types are dropped.
	void HandleResponse(CFTDCPackage *package, unsigned short series) override;

private:
	// The handler of each type the front sends, but the one below and the base's own.
#include "userapi/OrvexFtdcUserApiHandlers.inc"

	// A depth market-data return: refreshes the store, then calls the program with the
	// record as received.
	void OnRtnDepthMarketData(CFTDCPackage *package, unsigned short series);

	// The shapes of an answer: one callback per main record, reading the callback object
	// anew before each.
	template <class TRecord>
	void DeliverResponse(CFTDCPackage *package, const CFieldDescribe &describe,
	                     void (COrvexFtdcUserSpi::*callback)(TRecord *, COrvexFtdcRspInfoField *,
	                                                         int, bool));
	template <class TRecord>
	void DeliverReturn(CFTDCPackage *package, const CFieldDescribe &describe,
	                   void (COrvexFtdcUserSpi::*callback)(TRecord *));
	template <class TRecord>
	void DeliverErrorReturn(CFTDCPackage *package, const CFieldDescribe &describe,
	                        void (COrvexFtdcUserSpi::*callback)(TRecord *,
	                                                            COrvexFtdcRspInfoField *));
	// An answer of response information only: one callback, always the last.
	void DeliverError(CFTDCPackage *package,
	                  void (COrvexFtdcUserSpi::*callback)(COrvexFtdcRspInfoField *, int, bool));

	// The window of the package's field records.
	static char *Begin(CFTDCPackage *package)
	{
		return package->Address();
	}
	static char *End(CFTDCPackage *package)
	{
		return package->Address() + package->Length();
	}
};

#endif
