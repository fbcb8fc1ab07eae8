// Where the end-to-end tests of the user API start: a fresh flow folder, the fake front with
// its whole conversation (handshake, authentication, login) and a callback object of the
// test's type, declared in that order, so that the API objects a test makes after them go
// first. Test thread; the front answers on a thread of its own.
#ifndef ORVEX_TESTS_SUPPORT_USERAPIFIXTURE_H
#define ORVEX_TESTS_SUPPORT_USERAPIFIXTURE_H

#include <gtest/gtest.h>

#include "support/FakeFront.h"
#include "support/FrontConversation.h"
#include "support/ManualClock.h"
#include "support/TempDir.h"
#include "support/UserApiUnderTest.h"

template <class TSpi>
class CUserApiFixture : public ::testing::Test
{
protected:
	// handClock: the front and everything the test makes run on m_handClock, which moves
	// only when the test moves it; otherwise the clock stays what it was.
	explicit CUserApiFixture(bool handClock = false)
		: m_handClockScope(handClock ? &m_handClock : CClock::GetDefault())
	{
	}

	CManualClock m_handClock{1000000};
	CClockScope m_handClockScope;
	CTempDir m_dir;
	CFakeFront m_front;
	CFrontConversation m_talk{m_front};
	TSpi m_spi;
};

#endif
