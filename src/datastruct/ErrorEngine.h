// A table of error ids and their messages, and the last error reported: a component
// registers its errors once, reports one by id when it happens, and its caller asks for
// the last error afterwards. One thread at a time. Messages are not copied: they must
// outlive the engine.
#ifndef ORVEX_DATASTRUCT_ERRORENGINE_H
#define ORVEX_DATASTRUCT_ERRORENGINE_H

#include <map>

// One entry of an error table; an entry with id 0 ends a table.
struct TErrorType
{
	int errorID;
	char *errorMsg;
};

class CErrorEngine : public std::map<int, char *>
{
public:
	CErrorEngine();
	virtual ~CErrorEngine() {}

	// A duplicate id is a design error.
	void registerErrorType(int id, char *message);
	// Each entry in order, up to the first with id 0.
	void registerErrorType(TErrorType *table);
	// Null for an unknown id.
	char *getErrorMsg(int id);
	// An unknown id is a design error.
	void reportError(int id);
	// Replaces the last message; the last id stays.
	void reportError(const char *message);
	// Either argument may be null. Clears the last error afterwards (id 0, "正确").
	virtual void getLastError(int *id = nullptr, char **message = nullptr);
	virtual void getLastErrorWithoutClear(int *id = nullptr, char **message = nullptr);

private:
	int m_lastErrorID;
	char *m_lastErrorMsg;
};

#endif
