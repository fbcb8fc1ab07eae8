// The version text as a program sees it: each shared library, loaded on its own, answers
// the build's version number, edition tag and date and time, the same text through its own
// statics and the internal interface's, and the same in both libraries.
#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "support/LoadedLibrary.h"
#include "support/TextForm.h"
#include "utility/VersionReport.h"

namespace {

typedef const char *(*TGetApiVersion)();

// The text the library's named static returns, or "" when the library does not export it.
std::string Call(const CLoadedLibrary &library, const char *symbol)
{
	void *address = library.Find(symbol);
	if (address == nullptr)
		return "";
	return reinterpret_cast<TGetApiVersion>(address)();
}

const char kUserApiVersion[] = "_ZN17COrvexFtdcUserApi13GetApiVersionEv";
const char kTraderApiVersion[] = "_ZN19COrvexFtdcTraderApi13GetApiVersionEv";
const char kMdApiVersion[] = "_ZN15COrvexFtdcMdApi13GetApiVersionEv";

TEST(VersionText, BothLibrariesAnswerTheProjectVersionWithTheBuildDateAndTime)
{
	CLoadedLibrary trade(ORVEX_TRADE_LIBRARY);
	CLoadedLibrary quote(ORVEX_QUOTE_LIBRARY);
	ASSERT_TRUE(trade.Loaded()) << dlerror();
	ASSERT_TRUE(quote.Loaded()) << dlerror();

	std::string text = Call(trade, kTraderApiVersion);
	// __DATE__ pads a day below 10 with a space: "Dec  4 2026 09:30:01".
	const std::string prefix = std::string("ORVEX User API ") + ORVEX_PROJECT_VERSION + " release ";
	EXPECT_EQ(text.substr(0, prefix.size()), prefix);
	EXPECT_TRUE(HasForm(text.substr(std::min(prefix.size(), text.size())),
			    {FORM_UPPER, FORM_LOWER, FORM_LOWER, " ", " 123", FORM_DIGIT, " ", FORM_DIGIT, FORM_DIGIT,
			     FORM_DIGIT, FORM_DIGIT, " ", "012", FORM_DIGIT, ":", "012345", FORM_DIGIT, ":", "0123456",
			     FORM_DIGIT}))
		<< text;
	EXPECT_EQ(text, Call(trade, kUserApiVersion));
	EXPECT_EQ(text, Call(quote, kMdApiVersion));
	EXPECT_EQ(text, Call(quote, kUserApiVersion));
	// The utilities' version report publishes the same text.
	EXPECT_EQ(text, VERSION_TEXT);
}

}  // namespace
