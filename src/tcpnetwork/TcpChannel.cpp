#include "tcpnetwork/TcpChannel.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "utility/Errors.h"

CTcpChannel::CTcpChannel(int fd) : CChannel(CHANNEL_TYPE_STREAM, fd)
{
	m_remoteName[0] = '\0';
	int on = 1;
	while (ioctl(fd, FIONBIO, &on) < 0) {
		if (errno != EINTR)
			REPORT_RUNTIME_ERROR("Can not set FIONBIO\n", __LINE__);
	}
}

CTcpChannel::~CTcpChannel()
{
}

const char *CTcpChannel::GetRemoteName()
{
	// Once closed, the descriptor number may already belong to another socket: keep the
	// name found while connected.
	if (!IsConnected())
		return m_remoteName;
	struct sockaddr_in addr;
	socklen_t len = sizeof(addr);
	if (getpeername(m_id, reinterpret_cast<struct sockaddr *>(&addr), &len) != 0 ||
	    inet_ntop(AF_INET, &addr.sin_addr, m_remoteName, sizeof(m_remoteName)) == nullptr)
		m_remoteName[0] = '\0';
	return m_remoteName;
}

int CTcpChannel::ReadImp(int size, char *buffer)
{
	ssize_t n = recv(m_id, buffer, size, 0);
	if (n > 0)
		return static_cast<int>(n);
	if (n == 0)
		return -1;
	// An interrupted call (the library itself signals its threads) is not a failure.
	if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
		return 0;
	return -1;
}

int CTcpChannel::WriteImp(int length, char *data)
{
	// MSG_NOSIGNAL: a peer that has gone must end the session, not the process.
	ssize_t n = send(m_id, data, length, MSG_NOSIGNAL);
	if (n > 0)
		return static_cast<int>(n);
	if (n == 0)
		return -1;
	if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
		return 0;
	return -1;
}

bool CTcpChannel::AvailableImp()
{
	return true;
}

bool CTcpChannel::DisconnectImp()
{
	close(m_id);
	return false;
}

bool CTcpChannel::CheckConnectionImp()
{
	return true;
}
