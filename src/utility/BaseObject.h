// Root of the foundation's kit classes: a run-time class name that can be tested.
// Derived classes answer isA for their own name and then defer to their base.
#ifndef ORVEX_UTILITY_BASEOBJECT_H
#define ORVEX_UTILITY_BASEOBJECT_H

class CLogger;

class CBaseObject
{
public:
	virtual ~CBaseObject() {}

	// True when name is this object's class name or that of one of its bases (exact bytes).
	virtual int isA(const char *name);
	// Writes a description of the object to the logger with the given indentation.
	virtual void output(CLogger *logger, int indent) = 0;
	virtual const char *getType();

	// Throws a new CDesignError("Invalid Object", file, line) when isA(name) is false.
	void checkType(const char *name, const char *file, int line);
};

#endif
