#include "udpmdprotocol/UdpMDPackage.h"

#include <fenv.h>
#include <float.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <xmmintrin.h>

#include <charconv>

#include "ftddata/FtdData.h"

static const char LOGIN_PREFIX[] = "\x60" "0x00003000";
static const char RSP_LOGIN_PREFIX[] = "\x60" "0x00003001";
static const int LOGIN_PREFIX_LENGTH = 11;

static const unsigned char MARKET_DATA_MARKER = 0x60;
static const unsigned char FOR_QUOTE_RSP_MARKER = '#';
static const unsigned char FIELD_END = '^';
static const unsigned char RECORD_END = '~';
static const unsigned char UNSET_VALUE = 0xFF;

// Longest field text each reader keeps; a longer field is cut, never copied whole.
static const int NUMBER_TEXT_MAX = 63;
static const int STRING_TEXT_MAX = 511;

// True when the text, after an optional minus sign, starts with a digit or with a point and
// a digit, but not with "0x" (a hexadecimal number to strtod, a zero to from_chars): then
// from_chars reads it as strtod does. The rest (a space or '+' first, "inf", "nan", no
// number at all) only strtod reads as strtod does.
static bool IsPlainDecimal(const char *text, int length)
{
	int i = length > 0 && text[0] == '-' ? 1 : 0;
	if (i < length && text[i] >= '0' && text[i] <= '9')
		return !(text[i] == '0' && i + 1 < length && (text[i + 1] == 'x' || text[i + 1] == 'X'));
	return i + 1 < length && text[i] == '.' && text[i + 1] >= '0' && text[i + 1] <= '9';
}

// The text terminated in buffer (NUMBER_TEXT_MAX + 1 bytes), for the C library's readers.
static const char *Terminated(const char *text, int length, char *buffer)
{
	memcpy(buffer, text, static_cast<size_t>(length));
	buffer[length] = '\0';
	return buffer;
}

// strtoll's value (base 10) of the text, read in place by from_chars where that reads it
// the same way; an overflow (strtoll saturates, from_chars gives no value) goes to strtoll.
static int64_t ParseLong(const char *text, int length)
{
	long long value = 0;
	if (IsPlainDecimal(text, length)) {
		std::from_chars_result read = std::from_chars(text, text + length, value);
		if (read.ec == std::errc())
			return value;
	}
	char buffer[NUMBER_TEXT_MAX + 1];
	return strtoll(Terminated(text, length, buffer), nullptr, 10);
}

// A field of at most 18 digits, with or without a minus sign, ended by '^': its value (what
// strtoll reads) and the length read with the '^'. 0 and nothing read for any other field.
static int ReadShortIntegerField(const char *text, int length, int64_t *value)
{
	int first = length > 0 && text[0] == '-' ? 1 : 0;
	int i = first;
	uint64_t digits = 0;
	for (; i < length && i - first < 18 && text[i] >= '0' && text[i] <= '9'; i++)
		digits = digits * 10 + static_cast<uint64_t>(text[i] - '0');
	if (i == first || i >= length || static_cast<unsigned char>(text[i]) != FIELD_END)
		return 0;
	*value = first != 0 ? -static_cast<int64_t>(digits) : static_cast<int64_t>(digits);
	return i + 1;
}

// strtod rounds as the x87 control word says (what fegetround reads), a division of
// doubles as the SSE control word says: the readers below give strtod's bits only while
// both round to nearest.
static bool RoundsToNearest()
{
	return fegetround() == FE_TONEAREST && (_mm_getcsr() & _MM_ROUND_MASK) == _MM_ROUND_NEAREST;
}

// The decimal text most prices are, at most 15 digits with or without a point and no
// exponent, read as digits / 10^decimals: both numbers exact as doubles, so the one
// rounding of the division (to nearest) gives the double nearest to the text. The length
// of the decimal read, or 0 and nothing read for any other text.
static int ReadShortDecimal(const char *text, int length, double *value)
{
	static const double POWERS_OF_TEN[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7,
						1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
	int i = length > 0 && text[0] == '-' ? 1 : 0;
	uint64_t digits = 0;
	int count = 0;
	int decimals = -1;
	for (; i < length; i++) {
		char c = text[i];
		if (c >= '0' && c <= '9') {
			if (++count > 15)
				return 0;
			digits = digits * 10 + static_cast<uint64_t>(c - '0');
			if (decimals >= 0)
				decimals++;
		} else if (c == '.' && decimals < 0) {
			decimals = 0;
		} else {
			break;
		}
	}
	if (count == 0 || (i < length && (text[i] == 'e' || text[i] == 'E')))
		return 0;
	double magnitude = static_cast<double>(digits) / POWERS_OF_TEN[decimals > 0 ? decimals : 0];
	*value = text[0] == '-' ? -magnitude : magnitude;
	return i;
}

// strtod's value of the text, to the bit. Rounding to nearest (toNearest: RoundsToNearest),
// each reader gives the double nearest to a decimal text; a value beyond the doubles' range
// (from_chars gives none) and any text under another mode go to strtod.
static double ParseDouble(const char *text, int length, bool toNearest)
{
	double value = 0.0;
	if (toNearest && IsPlainDecimal(text, length)) {
		if (ReadShortDecimal(text, length, &value) > 0)
			return value;
		std::from_chars_result read = std::from_chars(text, text + length, value);
		if (read.ec == std::errc())
			return value;
	}
	char buffer[NUMBER_TEXT_MAX + 1];
	return strtod(Terminated(text, length, buffer), nullptr);
}

CUdpMDPackage::CUdpMDPackage() : m_failed(false)
{
}

CUdpMDPackage::~CUdpMDPackage()
{
}

int CUdpMDPackage::GetActiveID()
{
	return 2;
}

int CUdpMDPackage::ValidPackage()
{
	return Length();
}

int CUdpMDPackage::MakePackage()
{
	return 0;
}

CUdpMDPackage *CUdpMDPackage::CreatePackage(int reserve)
{
	CUdpMDPackage *package = new CUdpMDPackage();
	package->ConstructAllocate(UDPMD_PACKAGE_SIZE, reserve);
	return package;
}

int CUdpMDPackage::GetTID()
{
	int length = Length();
	if (length >= LOGIN_PREFIX_LENGTH) {
		if (memcmp(m_head, LOGIN_PREFIX, LOGIN_PREFIX_LENGTH) == 0)
			return UDPMD_TID_LOGIN;
		if (memcmp(m_head, RSP_LOGIN_PREFIX, LOGIN_PREFIX_LENGTH) == 0)
			return UDPMD_TID_RSP_LOGIN;
	}
	if (length >= 1) {
		unsigned char marker = static_cast<unsigned char>(m_head[0]);
		if (marker == MARKET_DATA_MARKER)
			return UDPMD_TID_MARKET_DATA;
		if (marker == FOR_QUOTE_RSP_MARKER)
			return UDPMD_TID_FOR_QUOTE_RSP;
	}
	return 0;
}

unsigned int CUdpMDPackage::GetTCPSessionID()
{
	int length = Length();
	if (length < LOGIN_PREFIX_LENGTH || memcmp(m_head, LOGIN_PREFIX, LOGIN_PREFIX_LENGTH) != 0)
		return 0;
	// The window carries no terminator of its own: convert a bounded, terminated copy.
	char text[NUMBER_TEXT_MAX + 1];
	int n = length - LOGIN_PREFIX_LENGTH;
	if (n > NUMBER_TEXT_MAX)
		n = NUMBER_TEXT_MAX;
	memcpy(text, m_head + LOGIN_PREFIX_LENGTH, n);
	text[n] = '\0';
	return static_cast<unsigned int>(strtoll(text, nullptr, 10));
}

bool CUdpMDPackage::StartRecord()
{
	m_failed = false;
	if (m_buffer == nullptr)
		return Fail();
	m_head = m_tail = m_buffer->Data();
	return true;
}

bool CUdpMDPackage::Fail()
{
	m_failed = true;
	return false;
}

bool CUdpMDPackage::Append(const char *data, int length)
{
	if (m_failed || m_buffer == nullptr)
		return Fail();
	char *begin = m_buffer->Data();
	char *end = begin + m_buffer->Length();
	// One byte stays free for the NUL that follows every record.
	if (m_tail < begin || m_tail >= end || length > end - m_tail - 1)
		return Fail();
	memcpy(m_tail, data, length);
	m_tail += length;
	return true;
}

bool CUdpMDPackage::AppendString(const char *text, size_t maxLength)
{
	size_t length = strnlen(text, maxLength);
	// No escaping exists: a separator inside a text would shift every later field.
	if (memchr(text, FIELD_END, length) != nullptr || memchr(text, RECORD_END, length) != nullptr)
		return Fail();
	char end = static_cast<char>(FIELD_END);
	return Append(text, static_cast<int>(length)) && Append(&end, 1);
}

int CUdpMDPackage::EndRecord()
{
	char end = static_cast<char>(RECORD_END);
	Append(&end, 1);
	if (m_failed) {
		// Nothing of a failed record may go out by mistake.
		if (m_buffer != nullptr) {
			m_head = m_tail = m_buffer->Data();
			if (m_buffer->Length() > 0)
				*m_tail = '\0';
		}
		return -1;
	}
	*m_tail = '\0';
	return Length();
}

bool CUdpMDPackage::AppendLogin(const char *prefix, unsigned int id)
{
	if (!StartRecord())
		return false;
	char text[16];
	int n = snprintf(text, sizeof(text), "%d", static_cast<int>(id));
	Append(prefix, LOGIN_PREFIX_LENGTH);
	Append(text, n);
	return EndRecord() >= 0;
}

void CUdpMDPackage::makeUserLogin(const unsigned int &id)
{
	AppendLogin(LOGIN_PREFIX, id);
}

void CUdpMDPackage::makeRspUserLogin(const unsigned int &id)
{
	AppendLogin(RSP_LOGIN_PREFIX, id);
}

bool CUdpMDPackage::setLongField(const unsigned int &value)
{
	char text[16];
	int n = snprintf(text, sizeof(text), "%d^", static_cast<int>(value));
	return Append(text, n);
}

bool CUdpMDPackage::setDoubleField(const double &value)
{
	// Not below DBL_MAX, or NaN: the price is not set.
	if (!(value < DBL_MAX)) {
		const char unset[2] = {static_cast<char>(UNSET_VALUE), static_cast<char>(FIELD_END)};
		return Append(unset, 2);
	}
	// "%.3f" of a finite double takes at most 309 digits, sign, point and decimals.
	char text[400];
	int n = snprintf(text, sizeof(text), "%.3f^", value);
	if (n < 0 || n >= static_cast<int>(sizeof(text)))
		return Fail();
	return Append(text, n);
}

bool CUdpMDPackage::setStringField(const char *text)
{
	return AppendString(text, strlen(text));
}

// Record members may fill their arrays without a terminator; never read past them.
#define SET_MEMBER_STRING(member) AppendString((member), sizeof(member))

int CUdpMDPackage::makeMarketData(const unsigned int &sequenceNo, CFTDDepthMarketDataField *data)
{
	if (!StartRecord())
		return -1;
	char marker = static_cast<char>(MARKET_DATA_MARKER);
	Append(&marker, 1);
	setLongField(sequenceNo);
	SET_MEMBER_STRING(data->InstrumentID);
	setDoubleField(data->LastPrice);
	setDoubleField(data->PreSettlementPrice);
	setDoubleField(data->PreClosePrice);
	setDoubleField(data->PreOpenInterest);
	setDoubleField(data->OpenPrice);
	setDoubleField(data->HighestPrice);
	setDoubleField(data->LowestPrice);
	setLongField(static_cast<unsigned int>(data->Volume));
	setDoubleField(data->Turnover);
	setDoubleField(data->OpenInterest);
	setDoubleField(data->ClosePrice);
	setDoubleField(data->SettlementPrice);
	SET_MEMBER_STRING(data->UpdateTime);
	setLongField(static_cast<unsigned int>(data->UpdateMillisec));
	setDoubleField(data->BidPrice1);
	setLongField(static_cast<unsigned int>(data->BidVolume1));
	setDoubleField(data->AskPrice1);
	setLongField(static_cast<unsigned int>(data->AskVolume1));
	SET_MEMBER_STRING(data->ExchangeID);
	setDoubleField(data->UpperLimitPrice);
	setDoubleField(data->LowerLimitPrice);
	setDoubleField(data->PreDelta);
	setDoubleField(data->CurrDelta);
	SET_MEMBER_STRING(data->ActionDay);
	return EndRecord();
}

int CUdpMDPackage::makeForQuoteRsp(CFTDForQuoteRspField *data)
{
	if (!StartRecord())
		return -1;
	char marker = static_cast<char>(FOR_QUOTE_RSP_MARKER);
	Append(&marker, 1);
	SET_MEMBER_STRING(data->TradingDay);
	SET_MEMBER_STRING(data->InstrumentID);
	SET_MEMBER_STRING(data->ForQuoteSysID);
	SET_MEMBER_STRING(data->ForQuoteTime);
	SET_MEMBER_STRING(data->ActionDay);
	SET_MEMBER_STRING(data->ExchangeID);
	return EndRecord();
}

#undef SET_MEMBER_STRING

CUdpMDPackage::EFieldKind CUdpMDPackage::ScanField(int &cursor, bool numeric, const char **start,
						   int *length)
{
	int size = Length();
	if (cursor < 0 || cursor >= size)
		return FIELD_EMPTY;
	const unsigned char *p = reinterpret_cast<const unsigned char *>(m_head);
	if (numeric && p[cursor] == UNSET_VALUE) {
		cursor = cursor + 2 <= size ? cursor + 2 : size;
		return FIELD_UNSET;
	}
	for (int i = cursor; i < size; i++) {
		if (p[i] == FIELD_END) {
			*start = m_head + cursor;
			*length = i - cursor;
			cursor = i + 1;
			return FIELD_TEXT;
		}
		if (p[i] == RECORD_END || p[i] == '\0') {
			// The cursor stays on the end, so every later field reads as empty too.
			cursor = i;
			return FIELD_EMPTY;
		}
	}
	// No end marker inside the datagram (a cut record): the unfinished field is dropped.
	cursor = size;
	return FIELD_EMPTY;
}

std::string CUdpMDPackage::getFieldAsString(int &cursor)
{
	const char *start = nullptr;
	int length = 0;
	if (ScanField(cursor, false, &start, &length) != FIELD_TEXT)
		return std::string();
	return std::string(start, length < STRING_TEXT_MAX ? length : STRING_TEXT_MAX);
}

CUdpMDPackage::EFieldKind CUdpMDPackage::ScanNumber(int &cursor, const char **text, int *length)
{
	EFieldKind kind = ScanField(cursor, true, text, length);
	if (kind == FIELD_TEXT && *length > NUMBER_TEXT_MAX)
		*length = NUMBER_TEXT_MAX;
	return kind;
}

int64_t CUdpMDPackage::getFieldAsLong(int &cursor)
{
	// Most are a few digits and their '^': one pass reads them, as the full reading would.
	int64_t value = 0;
	if (cursor >= 0 && cursor < Length()) {
		int read = ReadShortIntegerField(m_head + cursor, Length() - cursor, &value);
		if (read > 0) {
			cursor += read;
			return value;
		}
	}
	const char *text = nullptr;
	int length = 0;
	switch (ScanNumber(cursor, &text, &length)) {
	case FIELD_UNSET:
		return INT64_MAX;
	case FIELD_EMPTY:
		return 0;
	case FIELD_TEXT:
		break;
	}
	return ParseLong(text, length);
}

double CUdpMDPackage::getFieldAsDouble(int &cursor)
{
	return ReadDoubleField(cursor, RoundsToNearest());
}

double CUdpMDPackage::ReadDoubleField(int &cursor, bool toNearest)
{
	// Most fields are a short decimal and its '^': one pass reads them. Such a text is a
	// plain decimal, so this is the value the full reading below would give.
	double value = 0.0;
	if (toNearest && cursor >= 0 && cursor < Length()) {
		int read = ReadShortDecimal(m_head + cursor, Length() - cursor, &value);
		if (read > 0 && cursor + read < Length() &&
		    static_cast<unsigned char>(m_head[cursor + read]) == FIELD_END) {
			cursor += read + 1;
			return value;
		}
	}
	const char *text = nullptr;
	int length = 0;
	switch (ScanNumber(cursor, &text, &length)) {
	case FIELD_UNSET:
		return DBL_MAX;
	case FIELD_EMPTY:
		return 0.0;
	case FIELD_TEXT:
		break;
	}
	return ParseDouble(text, length, toNearest);
}

void CUdpMDPackage::ReadString(int &cursor, char *member, int keep)
{
	const char *start = nullptr;
	int length = 0;
	int n = 0;
	if (ScanField(cursor, false, &start, &length) == FIELD_TEXT)
		n = length < keep ? length : keep;
	if (n > 0)
		memcpy(member, start, n);
	member[n] = '\0';
}

int CUdpMDPackage::ReadInt(int &cursor)
{
	// The low 32 bits, so that an unset integer reads as all bits set.
	return static_cast<int>(static_cast<uint32_t>(getFieldAsLong(cursor)));
}

double CUdpMDPackage::ReadDouble(int &cursor, bool toNearest)
{
	double value = ReadDoubleField(cursor, toNearest);
	if (value > -1e-9 && value < 1e-9)
		return 0.0;
	return value;
}

// A member of N bytes keeps N - 1 characters and its terminator.
#define READ_MEMBER_STRING(member) ReadString(cursor, (member), static_cast<int>(sizeof(member)) - 1)

int CUdpMDPackage::getMarketData(unsigned int &sequenceNo, CFTDDepthMarketDataField *data)
{
	// Asked once: the mode is the thread's, and no field of the record changes it.
	const bool toNearest = RoundsToNearest();
	int cursor = 1;
	sequenceNo = static_cast<unsigned int>(getFieldAsLong(cursor));
	READ_MEMBER_STRING(data->InstrumentID);
	data->LastPrice = ReadDouble(cursor, toNearest);
	data->PreSettlementPrice = ReadDouble(cursor, toNearest);
	data->PreClosePrice = ReadDouble(cursor, toNearest);
	data->PreOpenInterest = ReadDouble(cursor, toNearest);
	data->OpenPrice = ReadDouble(cursor, toNearest);
	data->HighestPrice = ReadDouble(cursor, toNearest);
	data->LowestPrice = ReadDouble(cursor, toNearest);
	data->Volume = ReadInt(cursor);
	data->Turnover = ReadDouble(cursor, toNearest);
	data->OpenInterest = ReadDouble(cursor, toNearest);
	data->ClosePrice = ReadDouble(cursor, toNearest);
	data->SettlementPrice = ReadDouble(cursor, toNearest);
	READ_MEMBER_STRING(data->UpdateTime);
	data->UpdateMillisec = ReadInt(cursor);
	data->BidPrice1 = ReadDouble(cursor, toNearest);
	data->BidVolume1 = ReadInt(cursor);
	data->AskPrice1 = ReadDouble(cursor, toNearest);
	data->AskVolume1 = ReadInt(cursor);
	READ_MEMBER_STRING(data->ExchangeID);
	data->UpperLimitPrice = ReadDouble(cursor, toNearest);
	data->LowerLimitPrice = ReadDouble(cursor, toNearest);
	data->PreDelta = ReadDouble(cursor, toNearest);
	data->CurrDelta = ReadDouble(cursor, toNearest);
	READ_MEMBER_STRING(data->ActionDay);
	return 0;
}

int CUdpMDPackage::getForQuoteRsp(CFTDForQuoteRspField *data)
{
	int cursor = 1;
	READ_MEMBER_STRING(data->TradingDay);
	READ_MEMBER_STRING(data->InstrumentID);
	READ_MEMBER_STRING(data->ForQuoteSysID);
	READ_MEMBER_STRING(data->ForQuoteTime);
	READ_MEMBER_STRING(data->ActionDay);
	READ_MEMBER_STRING(data->ExchangeID);
	return 0;
}

#undef READ_MEMBER_STRING
