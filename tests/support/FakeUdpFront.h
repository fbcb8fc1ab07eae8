// The UDP side of the fake front: a datagram socket on 127.0.0.1 at the port number of the
// fake TCP front, replying from that exact address (the client's channel takes nothing
// else). A thread of its own records every datagram with its sender's port and arrival time,
// and answers the UDP login ("`0x00003000<id>~" gets "`0x00003001<id>~") while answering
// is on.
// Every call is thread-safe; the destructor joins the thread and closes the socket.
#ifndef ORVEX_TESTS_SUPPORT_FAKEUDPFRONT_H
#define ORVEX_TESTS_SUPPORT_FAKEUDPFRONT_H

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct TUdpDatagram
{
	std::string bytes;
	int senderPort;
	std::chrono::steady_clock::time_point receivedAt;
};

class CFakeUdpFront
{
public:
	// Binds 127.0.0.1:port; IsOpen tells whether that worked.
	explicit CFakeUdpFront(int port);
	~CFakeUdpFront();
	CFakeUdpFront(const CFakeUdpFront &) = delete;
	CFakeUdpFront &operator=(const CFakeUdpFront &) = delete;

	bool IsOpen() const { return m_fd >= 0; }
	int GetPort() const { return m_port; }
	// "udpp://127.0.0.1:<port>"
	std::string GetLocation() const;

	void SetAnswerLogin(bool answer) { m_answerLogin = answer; }
	std::vector<TUdpDatagram> Received();
	// Datagrams equal to bytes received so far; the sender port of the last one (0: none).
	int Count(const std::string &bytes);
	// The first datagram equal to bytes received so far; false when none was.
	bool FindFirst(const std::string &bytes, TUdpDatagram *found);
	int LastSenderPort();
	// Sends from the front's address to 127.0.0.1:port (the last sender when port is 0).
	bool SendTo(const std::string &bytes, int port = 0);

	// Waits until every datagram already queued at the front has been recorded (a marker
	// sent to the front from another socket comes back in order; it is recorded too, and
	// starts with the byte 0x01); false on time-out.
	bool Flush(int timeoutMs = 5000);

	// The login datagram and its answer for a session id, as the wire has them.
	static std::string LoginBytes(int sessionId);
	static std::string LoginAnswerBytes(int sessionId);

private:
	void Run();

	int m_fd;
	int m_port;
	std::atomic<bool> m_answerLogin;
	std::atomic<bool> m_stop;
	std::mutex m_mutex;
	std::vector<TUdpDatagram> m_received;
	int m_nFlushes;
	std::thread m_thread;
};

#endif
