/*
 * Writes the text to standard error unchanged, adding no newline.
 */
#include <cstdio>

#include "console.hpp"

void printForUser(const std::string& text) { std::fputs(text.c_str(), stderr); }
