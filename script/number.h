// Reading a number token.
#pragma once

// The value of the longest leading part of token that reads as a decimal number: an optional
// sign, digits with an optional fraction, an optional exponent. Hexadecimal forms and the words
// "inf" and "nan" are not numbers. A token without such a part gives 0. Values beyond the double
// range give a signed infinity, values below it a signed 0, as the standard reader does.
double ReadNumberToken(const char* token);
