/*
 * Walks the line one character at a time through NextChar, which keeps the current and next
 * character and stops for good at NUL, CR or LF. GetNextToken either reads a quoted token with
 * MakeWord up to its closing quote or reads a plain token up to the separator, then judges what
 * follows it.
 */
#include "utility/CSVParser.h"

#include <string.h>

static const char EMPTY_LINE[] = "";

CCSVParser::CCSVParser()
	: m_status(CSV_END_OF_LINE), m_line(nullptr), m_cursor(EMPTY_LINE), m_currentChar(0),
	  m_nextChar(0), m_separator{',', '\0'}
{
	m_token[0] = '\0';
}

CCSVParser::CCSVParser(const char *line) : CCSVParser()
{
	Parse(line);
}

void CCSVParser::Parse(const char *line)
{
	m_line = line != nullptr ? line : EMPTY_LINE;
	m_cursor = m_line;
	m_status = CSV_TOKEN;
	m_token[0] = '\0';
	NextChar();
}

void CCSVParser::SetSeparator(char separator) { m_separator[0] = separator; }

void CCSVParser::NextChar()
{
	// At the line's end the cursor stays put, so every later call again gives 0 for both
	// characters.
	char c = *m_cursor;
	if (c == '\0' || c == '\r' || c == '\n') {
		m_currentChar = 0;
		m_nextChar = 0;
		return;
	}
	m_currentChar = c;
	m_cursor++;
	m_nextChar = *m_cursor;
}

int CCSVParser::MakeWord(const char *delimiters)
{
	int length = 0;
	while (m_currentChar != 0 && length < CSV_MAX_TOKEN_LENGTH) {
		if (strchr(delimiters, m_currentChar) != nullptr) {
			// Example: inside quotes, for a""b the first inner quote is followed by another, so
			// one is skipped and the other kept, giving a"b.
			if (m_currentChar != '"' || m_nextChar != '"')
				break;
			NextChar();
		}
		m_token[length++] = m_currentChar;
		NextChar();
	}
	m_token[length] = '\0';
	return length;
}

char *CCSVParser::GetNextToken()
{
	if (m_currentChar == '"') {
		NextChar();
		MakeWord("\"");
		if (m_currentChar != '"') {
			// The line ended inside the quotes, or the token is too long.
			m_status = m_currentChar == 0 ? CSV_UNCLOSED_QUOTE : CSV_JUNK;
			return nullptr;
		}
		NextChar();
	} else {
		MakeWord(m_separator);
	}
	if (m_currentChar != 0 && m_currentChar == m_separator[0]) {
		m_status = CSV_TOKEN;
		NextChar();
		return m_token;
	}
	if (m_currentChar != 0) {
		m_status = CSV_JUNK;
		return nullptr;
	}
	m_status = CSV_END_OF_LINE;
	return m_token;
}
