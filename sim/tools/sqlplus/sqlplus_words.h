#pragma once

// How the simulator's SQL*Plus reads the words of its command lines, for
// each file of its commands.

#include <string>
#include <vector>

namespace vnsim::tools {

std::string rtrim(std::string s);
// Words separated by blanks; a word in single or double quotes keeps its
// blanks and loses the quotes (a doubled quote stands for one).
std::vector<std::string> words(const std::string &s);
// The same words, each telling whether it was quoted.
struct Word {
    std::string text;
    bool quoted = false;
};
std::vector<Word> quotedWords(const std::string &s);
// SQL*Plus's abbreviations: at least `least` characters of `full`.
bool abbrev(const std::string &word, const char *least, const char *full);
bool isInteger(const std::string &s);
bool isNumberText(const std::string &s);

} // namespace vnsim::tools
