#pragma once
#include <string>

// A new row key: a random UUID without braces (36 characters).
std::string newKey();
