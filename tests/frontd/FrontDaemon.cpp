// A small front for the demo, built from the tests' fake front: it listens on loopback,
// runs the handshake, authentication and login conversation, and answers the requests the
// examples send (settlement confirmation, instrument query, order, cancellation, logout,
// market-data subscription followed by a few ticks, order query). It writes its location to
// the file named on its command line and serves until SIGINT or SIGTERM. With --reconnect it
// ends the first trading session when its logout arrives and the first market-data session
// after two ticks, so that the examples show what they do at a reconnect. Not a test: a
// program.
#include <signal.h>
#include <stdio.h>
#include <string.h>

#include <atomic>
#include <string>

#include "ftddata/FtdData.h"
#include "support/RecordWire.h"
#include "support/FakeFront.h"
#include "support/FrontConversation.h"

namespace {

std::atomic<bool> g_stop(false);

void Stop(int)
{
	g_stop = true;
}

template <size_t N>
void Copy(char (&to)[N], const char *from)
{
	snprintf(to, N, "%s", from);
}

class CDemoFront
{
public:
	explicit CDemoFront(bool reconnect) : m_talk(m_front), m_reconnect(reconnect) { m_talk.SetChallenge("", "", '1'); }

	std::string Location() const { return m_front.GetLocation(); }

	void Serve()
	{
		size_t handled = 0;
		while (!g_stop)
		{
			m_front.WaitUntil([&] { return m_front.ReceivedCount() > handled || g_stop; }, 200);
			std::vector<TFrontPackage> received = m_front.Received();
			for (; handled < received.size(); ++handled)
				Answer(received[handled]);
		}
	}

private:
	void Answer(const TFrontPackage &p)
	{
		uint32_t id = p.header.RequestId;
		std::string ok = m_talk.RspInfo(0, "");
		switch (p.header.TransactionId)
		{
		case 0x4013:  // settlement confirmation
			m_talk.SendOnSeries(p.connection, 1, 0x4014, RecordWire(FirstRecord<CFTDSettlementInfoConfirmField>(p.body)) + ok, id);
			break;
		case 0x802E:  // instrument query
		{
			CFTDQryInstrumentField query = FirstRecord<CFTDQryInstrumentField>(p.body);
			CFTDInstrumentField instrument = {};
			Copy(instrument.InstrumentID, query.InstrumentID[0] ? query.InstrumentID : "rb2605");
			Copy(instrument.ExchangeID, "DEMO");
			instrument.PriceTick = 1;
			m_talk.SendOnSeries(p.connection, 4, 0x802F, RecordWire(instrument) + ok, id);
			break;
		}
		case 0x4000:  // order: accepted and resting
			SendOrder(p.connection, FirstRecord<CFTDInputOrderField>(p.body), 'R', "resting");
			break;
		case 0x4006:  // cancellation
		{
			CFTDInputOrderActionField action = FirstRecord<CFTDInputOrderActionField>(p.body);
			CFTDInputOrderField order = {};
			Copy(order.OrderRef, action.OrderRef);
			Copy(order.InstrumentID, action.InstrumentID);
			order.VolumeTotalOriginal = 1;
			SendOrder(p.connection, order, 'C', "cancelled");
			break;
		}
		case 0x8000:  // order query: the last order's state
		{
			std::string record = m_order.OrderRef[0] ? RecordWire(m_order) : std::string();
			m_talk.SendOnSeries(p.connection, 4, 0x8001, record + ok, id);
			break;
		}
		case 0x3002:  // logout
			if (m_reconnect && !m_droppedTrading)
			{
				m_droppedTrading = true;
				m_front.Drop(p.connection);
				break;
			}
			m_talk.SendOnSeries(p.connection, 0, 0x3003, RecordWire(FirstRecord<CFTDUserLogoutField>(p.body)) + ok, id);
			break;
		case 0x4401:  // market-data subscription, then a few ticks
			Subscribe(p);
			break;
		default:
			break;
		}
	}

	void SendOrder(int connection, const CFTDInputOrderField &input, char status, const char *message)
	{
		CFTDOrderField order = {};
		Copy(order.OrderRef, input.OrderRef);
		Copy(order.InstrumentID, input.InstrumentID);
		Copy(order.OrderSysID, "1");
		order.VolumeTotalOriginal = input.VolumeTotalOriginal;
		order.OrderStatus = status;
		Copy(order.StatusMsg, message);
		m_order = order;
		ResumePrivateFlow(connection);
		m_talk.SendOnSeries(connection, 2, 0xF001, RecordWire(order));
	}

	// The private flow goes on after what the client says it has counted.
	void ResumePrivateFlow(int connection)
	{
		if (connection < m_resumed)
			return;
		m_resumed = connection + 1;
		for (const TFrontLogin &login : m_talk.Logins())
			for (const auto &resume : login.resume)
				if (login.connection == connection && resume.first == 2 && resume.second >= 0)
					m_talk.SetNextNumber(connection, 2, static_cast<uint32_t>(resume.second) + 1);
	}

	void Subscribe(const TFrontPackage &p)
	{
		CFTDSpecificInstrumentField instrument = FirstRecord<CFTDSpecificInstrumentField>(p.body);
		m_talk.SendOnSeries(p.connection, 0, 0x4402, RecordWire(instrument) + m_talk.RspInfo(0, ""), p.header.RequestId);
		for (int i = 0; i < 5; ++i)
		{
			CFTDDepthMarketDataField tick = {};
			Copy(tick.InstrumentID, instrument.InstrumentID);
			Copy(tick.UpdateTime, "09:30:00");
			tick.UpdateMillisec = 200 * i;
			tick.LastPrice = 3500 + i;
			tick.Volume = 10 * (i + 1);
			tick.BidPrice1 = 3499 + i;
			tick.BidVolume1 = 5;
			tick.AskPrice1 = 3501 + i;
			tick.AskVolume1 = 7;
			m_talk.SendOnSeries(p.connection, 0, 0xF101, RecordWire(tick));
			if (i == 1 && m_reconnect && !m_droppedMarketData)
			{
				m_droppedMarketData = true;
				m_front.Drop(p.connection);
				return;
			}
		}
	}

	CFakeFront m_front;
	CFrontConversation m_talk;
	int m_resumed = 0;  // connections below this one have their private flow numbered
	bool m_reconnect;
	bool m_droppedTrading = false;
	bool m_droppedMarketData = false;
	CFTDOrderField m_order = {};  // the last order's state
};

}  // namespace

int main(int argc, char **argv)
{
	bool reconnect = argc == 3 && strcmp(argv[2], "--reconnect") == 0;
	if (argc != 2 && !reconnect)
	{
		fprintf(stderr, "usage: %s LOCATION_FILE [--reconnect]\n", argv[0]);
		return 2;
	}
	signal(SIGINT, Stop);
	signal(SIGTERM, Stop);
	CDemoFront front(reconnect);
	FILE *file = fopen(argv[1], "w");
	if (file == nullptr)
	{
		perror(argv[1]);
		return 1;
	}
	fprintf(file, "%s\n", front.Location().c_str());
	fclose(file);
	front.Serve();
	return 0;
}
