/*
 * Checks the type-name rules of CBaseObject through a small subclass: isA answers for its own name
 * and hands others to the base, getType names it, and checkType throws a CDesignError carrying the
 * caller's file and line when the name does not match.
 */
#include <cstring>

#include <gtest/gtest.h>

#include "utility/BaseObject.h"
#include "utility/Errors.h"

namespace {

class CTestObject : public CBaseObject
{
public:
	// Exact comparison, so a prefix, an extension or a trailing space never matches.
	int isA(const char *name) override
	{
		return strcmp(name, "CTestObject") == 0 || CBaseObject::isA(name);
	}
	const char *getType() override { return "CTestObject"; }
	void output(CLogger *, int) override {}
};

TEST(BaseObject, IsAMatchesOwnAndBaseNamesExactly)
{
	CTestObject object;
	struct
	{
		const char *name;
		int expected;
	} cases[] = {
		{"CBaseObject", 1}, {"CTestObject", 1}, {"CBaseObjectX", 0},
		{"CBaseObjec", 0},  {"", 0},            {"CTestObject ", 0},
	};
	for (const auto &c : cases)
		EXPECT_EQ(object.isA(c.name), c.expected) << c.name;
	EXPECT_STREQ(object.getType(), "CTestObject");
}

TEST(BaseObject, CheckTypeThrowsInvalidObjectWithCallersFileAndLine)
{
	CTestObject object;
	EXPECT_NO_THROW(object.checkType("CTestObject", "x.cpp", 1));
	try {
		object.checkType("COther", "caller.cpp", 77);
		FAIL() << "no throw";
	} catch (CDesignError *error) {
		EXPECT_STREQ(error->GetMsg(), "Invalid Object");
		EXPECT_STREQ(error->GetFile(), "caller.cpp");
		EXPECT_EQ(error->GetLineNo(), 77);
		delete error;
	}
}

} // namespace
