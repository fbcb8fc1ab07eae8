// The version text as a program sees it: each shared library, loaded on its own, answers
// the build's version number, edition tag and date and time, the same text through its own
// statics and the internal interface's, and the same in both libraries.
#include <dlfcn.h>

#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "support/TextForm.h"
#include "utility/VersionReport.h"

namespace {

typedef const char *(*TGetApiVersion)();

class CLoadedLibrary
{
public:
	// Kept mapped after dlclose: the library's process-lifetime globals stay reachable for the
	// leak check.
	explicit CLoadedLibrary(const char *path) : m_handle(dlopen(path, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE)) {}
	~CLoadedLibrary()
	{
		if (m_handle != nullptr)
			dlclose(m_handle);
	}
	CLoadedLibrary(const CLoadedLibrary &) = delete;
	CLoadedLibrary &operator=(const CLoadedLibrary &) = delete;

	bool Loaded() const { return m_handle != nullptr; }
	// The text the named static returns, or "" when the library does not export it.
	std::string Call(const char *symbol) const
	{
		void *address = dlsym(m_handle, symbol);
		if (address == nullptr)
			return "";
		return reinterpret_cast<TGetApiVersion>(address)();
	}

private:
	void *m_handle;
};

const char kUserApiVersion[] = "_ZN17COrvexFtdcUserApi13GetApiVersionEv";
const char kTraderApiVersion[] = "_ZN19COrvexFtdcTraderApi13GetApiVersionEv";
const char kMdApiVersion[] = "_ZN15COrvexFtdcMdApi13GetApiVersionEv";

TEST(VersionText, BothLibrariesAnswerTheProjectVersionWithTheBuildDateAndTime)
{
	CLoadedLibrary trade(ORVEX_TRADE_LIBRARY);
	CLoadedLibrary quote(ORVEX_QUOTE_LIBRARY);
	ASSERT_TRUE(trade.Loaded()) << dlerror();
	ASSERT_TRUE(quote.Loaded()) << dlerror();

	std::string text = trade.Call(kTraderApiVersion);
	// __DATE__ pads a day below 10 with a space: "Dec  4 2026 09:30:01".
	const std::string prefix = std::string("ORVEX User API ") + ORVEX_PROJECT_VERSION + " release ";
	EXPECT_EQ(text.substr(0, prefix.size()), prefix);
	EXPECT_TRUE(HasForm(text.substr(std::min(prefix.size(), text.size())),
			    {FORM_UPPER, FORM_LOWER, FORM_LOWER, " ", " 123", FORM_DIGIT, " ", FORM_DIGIT, FORM_DIGIT,
			     FORM_DIGIT, FORM_DIGIT, " ", "012", FORM_DIGIT, ":", "012345", FORM_DIGIT, ":", "0123456",
			     FORM_DIGIT}))
		<< text;
	EXPECT_EQ(text, trade.Call(kUserApiVersion));
	EXPECT_EQ(text, quote.Call(kMdApiVersion));
	EXPECT_EQ(text, quote.Call(kUserApiVersion));
	// The utilities' version report publishes the same text.
	EXPECT_EQ(text, VERSION_TEXT);
}

}  // namespace
