/*
 * Implements both directions of a protocol layer. On the way up, HandlePackage cuts frames out of
 * a lower layer's bytes, and Pop routes each frame to the first upper layer whose active id
 * matches, or else to the registered callback. On the way down, Push wraps the package in this
 * layer's send package, and Send adds the header through MakePackage and passes the result to
 * every lower layer in turn. Upper layers form a singly linked list chained through m_pNextUpper.
 * Lower layers sit in a vector, and attaching one also links this layer into that lower layer's
 * upper list.
 */
#include "channelprotocol/Protocol.h"

#include <algorithm>

#include "datastruct/Package.h"

CProtocol::CProtocol(CReactor *reactor, int headerSize, CPackage *recvPackage, CPackage *sendPackage)
	: CEventHandler(reactor), m_pRecvPackage(recvPackage), m_pSendPackage(sendPackage),
	  m_pUppers(nullptr), m_pNextUpper(nullptr), m_nHeaderRoom(headerSize), m_nActiveID(0),
	  m_pCallback(nullptr), m_pErrorHandler(nullptr)
{
}

CProtocol::~CProtocol()
{
	// DetachLower erases the front entry on each pass, so the loop ends. It also unlinks this
	// layer from each lower layer's upper list, so no lower layer keeps a pointer to it.
	while (!m_lowers.empty())
		DetachLower(m_lowers.front());
	if (m_pRecvPackage != nullptr)
		m_pRecvPackage->Release();
	if (m_pSendPackage != nullptr)
		m_pSendPackage->Release();
}

int CProtocol::HandlePackage(CPackage *lowerPackage, CProtocol *)
{
	int result = 0;
	while (lowerPackage->Length() > 0) {
		m_pRecvPackage->BufAddRef(lowerPackage);
		// Each pass sets the receive package on the lower package's remaining bytes and asks for a
		// frame length: -1 means the frame is incomplete and waits for more input; anything below
		// -1 means the frame is malformed.
		int n = m_pRecvPackage->ValidPackage();
		if (n == -1)
			break;
		if (n < -1) {
			OnRecvErrorPackage(lowerPackage);
			result = n;
			break;
		}
		// A negative routing result breaks out before the Pop below, so the frame stays in the
		// lower package and is offered again with the next input.
		result = Pop(m_pRecvPackage);
		if (result < 0)
			break;
		// The frame is consumed only after it was taken. Example: 30 buffered bytes holding frames
		// of 12 and 18 bytes take two passes, and the loop ends when Length reaches 0.
		lowerPackage->Pop(n);
		m_pRecvPackage->BufRelease();
	}
	return result;
}

void CProtocol::AttachLower(CProtocol *lower, unsigned int id)
{
	m_nActiveID = id;
	// Header room adds up down the stack: a layer built with 4 on a lower layer with room 8 needs
	// 12 bytes in front of a body.
	m_nHeaderRoom += lower->GetHeaderRoom();
	if (std::find(m_lowers.begin(), m_lowers.end(), lower) != m_lowers.end())
		return;
	m_lowers.push_back(lower);
	lower->AddUpper(this);
}

void CProtocol::DetachLower(CProtocol *lower)
{
	auto it = std::find(m_lowers.begin(), m_lowers.end(), lower);
	if (it == m_lowers.end())
		return;
	m_lowers.erase(it);
	lower->RemoveUpper(m_nActiveID);
}

void CProtocol::AddUpper(CProtocol *upper)
{
	// The new upper becomes the tail and must end the list. Walking through link pointers keeps
	// uppers in attach order, which decides who wins in Pop.
	upper->m_pNextUpper = nullptr;
	CProtocol **link = &m_pUppers;
	while (*link != nullptr)
		link = &(*link)->m_pNextUpper;
	*link = upper;
}

CProtocol *CProtocol::RemoveUpper(unsigned int id)
{
	// Holding the address of each link lets the head and inner nodes be unlinked the same way.
	// Only the first upper with the id is removed.
	for (CProtocol **link = &m_pUppers; *link != nullptr; link = &(*link)->m_pNextUpper) {
		CProtocol *upper = *link;
		if (upper->m_nActiveID == id) {
			*link = upper->m_pNextUpper;
			upper->m_pNextUpper = nullptr;
			return upper;
		}
	}
	return nullptr;
}

int CProtocol::Pop(CPackage *package)
{
	unsigned int id = static_cast<unsigned int>(package->GetActiveID());
	for (CProtocol *upper = m_pUppers; upper != nullptr; upper = upper->m_pNextUpper) {
		if (upper->m_nActiveID == id)
			return upper->HandlePackage(package, this);
	}
	// No upper claims the id: the callback decides, and without one the result is 0, so
	// HandlePackage consumes and drops the frame.
	if (m_pCallback != nullptr)
		return m_pCallback->HandlePackage(package, this);
	return 0;
}

int CProtocol::OnRecvErrorPackage(CPackage *)
{
	return 0;
}

int CProtocol::Push(CPackage *package, CProtocol *upper)
{
	if (m_pSendPackage == nullptr)
		return Send(package, upper);
	// This layer's header is built in its own send package over the caller's bytes. The view is
	// released once every lower layer has the frame.
	m_pSendPackage->BufAddRef(package);
	int result = Send(m_pSendPackage, upper);
	m_pSendPackage->BufRelease();
	return result;
}

int CProtocol::Send(CPackage *package, CProtocol *upper)
{
	int result = MakePackage(package, upper);
	if (result < 0)
		return result;
	for (CProtocol *lower : m_lowers) {
		// The first lower layer that fails stops the loop, and the layers after it do not get this
		// frame.
		result = lower->Push(package, this);
		if (result < 0)
			return result;
	}
	return 0;
}

int CProtocol::MakePackage(CPackage *package, CProtocol *)
{
	return package->MakePackage();
}

void CProtocol::ReportError(int eventId, unsigned int param)
{
	if (m_pErrorHandler != nullptr)
		m_pErrorHandler->SendEvent(eventId, param, this);
}
