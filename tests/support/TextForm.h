// A check of a text's form character by character, for tests that would otherwise compile
// a regular expression for one line. Any thread.
#ifndef ORVEX_TESTS_SUPPORT_TEXTFORM_H
#define ORVEX_TESTS_SUPPORT_TEXTFORM_H

#include <string.h>

#include <string>
#include <vector>

const char *const FORM_UPPER = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
const char *const FORM_LOWER = "abcdefghijklmnopqrstuvwxyz";
const char *const FORM_DIGIT = "0123456789";

// True when the text has one character for each set, each among the characters of its set.
inline bool HasForm(const std::string &text, const std::vector<const char *> &sets)
{
	if (text.size() != sets.size())
		return false;
	for (size_t i = 0; i < sets.size(); i++)
		if (text[i] == '\0' || strchr(sets[i], text[i]) == nullptr)
			return false;
	return true;
}

#endif
