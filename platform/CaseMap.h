#pragma once

// Lower and upper case of one UTF-16 unit, as the system maps them: under the
// calling thread's locale on Linux (the entry loop runs under C.UTF-8), with
// the system's own Unicode tables on Windows, whose C library maps only A-Z
// in the C locale. A unit without a one-unit mapping is returned unchanged;
// surrogates always are.

char16_t LowerCaseUnit(char16_t unit);
char16_t UpperCaseUnit(char16_t unit);
