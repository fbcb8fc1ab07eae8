// Splits one line of comma-separated text into tokens: a token may be double-quoted, and
// inside quotes a doubled quote stands for one. A line ends at its terminator or at its
// first CR or LF. One thread at a time; the line is the caller's and must outlive its
// parsing, and each token lives in the parser until the next one.
#ifndef ORVEX_UTILITY_CSVPARSER_H
#define ORVEX_UTILITY_CSVPARSER_H

// Longest token, in characters.
const int CSV_MAX_TOKEN_LENGTH = 8192;

class CCSVParser
{
public:
	// GetNextToken's outcomes.
	enum
	{
		CSV_TOKEN = 0,          // a token, and a separator after it
		CSV_END_OF_LINE = 1,    // a last token, or nothing left
		CSV_UNCLOSED_QUOTE = 2, // the line ended inside quotes
		CSV_JUNK = 3,           // neither a separator nor the line end after a token
	};

	// No line: tokens are empty with status 1.
	CCSVParser();
	explicit CCSVParser(const char *line);
	virtual ~CCSVParser() {}
	CCSVParser(const CCSVParser &) = delete;
	CCSVParser &operator=(const CCSVParser &) = delete;

	// Starts on a new line (null is an empty line); the separator stays.
	void Parse(const char *line);
	void SetSeparator(char separator);

	void NextChar();
	// Collects characters up to one of delimiters (a doubled quote is one literal quote
	// when the quote is a delimiter) into the token, at most CSV_MAX_TOKEN_LENGTH of them;
	// returns the length.
	int MakeWord(const char *delimiters);
	// The token, or null for a malformed one (status 2 or 3); the status says what
	// followed.
	char *GetNextToken();

	int GetStatus() const { return m_status; }

private:
	int m_status;
	const char *m_line;
	char m_token[CSV_MAX_TOKEN_LENGTH + 1];
	const char *m_cursor;
	char m_currentChar;
	char m_nextChar;
	char m_separator[2];
};

#endif
